/*
 * Checks how a fixed-function vertex format code becomes a vertex declaration: the size of one
 * vertex, and the type and offset of its elements. A helper converts the code into a list of real
 * elements, which the tests then search or index. One test walks a table of blend-weight layouts,
 * the other takes a format without a position.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/Direct3DVertexFormat.h"

namespace {

std::vector<D3DVERTEXELEMENT9> declare(DWORD fvf)
{
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    EXPECT_EQ(D3DXDeclaratorFromFVF(fvf, declaration), S_OK) << fvf;
    std::vector<D3DVERTEXELEMENT9> elements;
    // The end marker is not copied, so the size of the result is the number of real elements.
    for (int i = 0; i < MAX_FVF_DECL_SIZE && !isDeclarationEnd(declaration[i]); ++i)
        elements.push_back(declaration[i]);
    return elements;
}

struct BlendCase {
    DWORD fvf;
    UINT size;        // bytes a vertex
    int weightsType;  // the blend-weight element's type, -1 for none
    WORD normalOffset;
};

TEST(VertexFormat, BlendValuesFollowThePositionKind)
{
    // Each blend value moves the normal on by 4 bytes: XYZB2 puts it at 12 + 8 = 20, and its own
    // 12 bytes end the vertex at 32.
    const BlendCase cases[] = {
        {D3DFVF_XYZ | D3DFVF_NORMAL, 24, -1, 12},
        {D3DFVF_XYZB1 | D3DFVF_NORMAL, 28, D3DDECLTYPE_FLOAT1, 16},
        {D3DFVF_XYZB2 | D3DFVF_NORMAL, 32, D3DDECLTYPE_FLOAT2, 20},
        // The last value holds the bone indices.
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 32, D3DDECLTYPE_FLOAT1, 20},
        {D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 44, D3DDECLTYPE_FLOAT4, 32},
    };
    for (const BlendCase& c : cases) {
        EXPECT_EQ(D3DXGetFVFVertexSize(c.fvf), c.size) << c.fvf;
        int weightsType = -1;
        WORD normalOffset = 0;
        for (const D3DVERTEXELEMENT9& element : declare(c.fvf)) {
            if (element.Usage == D3DDECLUSAGE_BLENDWEIGHT)
                weightsType = element.Type;
            if (element.Usage == D3DDECLUSAGE_NORMAL)
                normalOffset = element.Offset;
        }
        EXPECT_EQ(weightsType, c.weightsType) << c.fvf;
        EXPECT_EQ(normalOffset, c.normalOffset) << c.fvf;
    }
}

TEST(VertexFormat, AStreamMayHoldNoPosition)
{
    const auto elements = declare(D3DFVF_NORMAL | D3DFVF_TEX1);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(elements[0].Offset, 0);
    EXPECT_EQ(elements[1].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(elements[1].Offset, 12);
}

} // namespace
