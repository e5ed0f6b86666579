/*
 * Translates compact FVF codes into explicit vertex element lists, and checks and stores such
 * lists as declaration objects. fvfToElements does the translation by walking the components in
 * their fixed memory order with a running offset; the size and declarator functions both build on
 * it. Declarations supplied as arrays go through readElements instead, and the object keeps the
 * list without its end element, adding that again when the list is handed out. declTypeSize serves
 * both paths, giving offsets in one and rejecting unknown types in the other.
 */
#include "platform/Direct3DVertexDeclaration9.h"

#include <algorithm>

namespace {

constexpr int kMaxBlendWeights = 4; // one FLOAT4 element
constexpr int kMaxTexcoordSets = 8;

D3DVERTEXELEMENT9 element(WORD offset, uint8_t type, uint8_t usage, uint8_t index)
{
    return {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

// The element type of the coordinate set's size bits.
uint8_t texcoordType(DWORD fvf, int set)
{
    // Each set has two bits from bit 16 up, so set 1 uses bits 18 and 19: three coordinates there
    // add 0x40000. Zero bits mean two coordinates, which the default case covers.
    switch ((fvf >> (set * 2 + 16)) & 3) {
    case D3DFVF_TEXTUREFORMAT1:
        return D3DDECLTYPE_FLOAT1;
    case D3DFVF_TEXTUREFORMAT3:
        return D3DDECLTYPE_FLOAT3;
    case D3DFVF_TEXTUREFORMAT4:
        return D3DDECLTYPE_FLOAT4;
    default:
        return D3DDECLTYPE_FLOAT2;
    }
}

// Appends the position and blend weights; false for an unknown position kind.
bool appendPosition(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& out, WORD& offset)
{
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    // Both four-float kinds must be handled before the range test below: XYZRHW (4) lies inside
    // that range and would pass as a plain three-float position, while XYZW (0x4002) lies above it
    // and would be refused.
    if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
        out.push_back(element(offset, D3DDECLTYPE_FLOAT4, position == D3DFVF_XYZRHW ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION, 0));
        offset += 16;
        return true;
    }
    if (position == 0)
        return true; // a stream of other components only (normals, colours)
    if (position < D3DFVF_XYZ || position > D3DFVF_XYZB5 || (position & 1))
        return false;
    out.push_back(element(offset, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0));
    offset += 12;
    // XYZB1 (6) carries one blend value, XYZB5 (14) five.
    const int betas = position == D3DFVF_XYZ ? 0 : int(position - D3DFVF_XYZRHW) / 2;
    if (betas == 0)
        return true;
    // With either flag the last blend value is four packed indices instead of a float. XYZB4 with
    // UBYTE4 has (12 - 4) / 2 = 4 values: three weights at offset 12 and the indices at 24, making
    // 28 bytes.
    const bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
    const int weights = lastIsIndices ? betas - 1 : betas;
    if (weights > kMaxBlendWeights)
        return false;
    if (weights > 0) {
        // Relies on FLOAT1 to FLOAT4 being consecutive, so three weights give FLOAT3.
        out.push_back(element(offset, uint8_t(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0));
        offset += WORD(4 * weights);
    }
    if (lastIsIndices) {
        const uint8_t type = fvf & D3DFVF_LASTBETA_UBYTE4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR;
        out.push_back(element(offset, type, D3DDECLUSAGE_BLENDINDICES, 0));
        offset += 4;
    }
    return true;
}

} // namespace

UINT declTypeSize(uint8_t type)
{
    // Indexed by the D3DDECLTYPE number, so the order must follow that enum. D3DDECLTYPE_UNUSED
    // (17) falls just past the end and yields 0.
    static const UINT sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof sizes / sizeof sizes[0] ? sizes[type] : 0;
}

bool fvfToElements(DWORD fvf, std::vector<D3DVERTEXELEMENT9>& elements)
{
    // The upper 16 bits are accepted whole because they hold the coordinate sizes, two bits for
    // each of eight sets.
    constexpr DWORD known = D3DFVF_POSITION_MASK | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                            D3DFVF_TEXCOUNT_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR | 0xFFFF0000u;
    const int sets = int((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if ((fvf & ~known) || sets > kMaxTexcoordSets)
        return false;
    // Built apart from the caller's vector, so a code refused halfway leaves that vector
    // untouched.
    std::vector<D3DVERTEXELEMENT9> out;
    WORD offset = 0;
    if (!appendPosition(fvf, out, offset))
        return false;
    auto append = [&](uint8_t type, uint8_t usage, uint8_t index) {
        out.push_back(element(offset, type, usage, index));
        offset = WORD(offset + declTypeSize(type));
    };
    // The order of these steps is the order of the data in memory; swapping two would give wrong
    // offsets. Position, normal and one pair of coordinates land at 0, 12 and 24, for a 32-byte
    // vertex.
    if (fvf & D3DFVF_NORMAL)
        append(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        append(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        append(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        append(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    for (int set = 0; set < sets; ++set)
        append(texcoordType(fvf, set), D3DDECLUSAGE_TEXCOORD, uint8_t(set));
    elements.insert(elements.end(), out.begin(), out.end());
    return true;
}

UINT D3DXGetFVFVertexSize(DWORD fvf)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!fvfToElements(fvf, elements))
        return 0;
    UINT size = 0;
    // Takes the furthest end of an element as the size. A code of 0 has no elements and so also
    // gives 0.
    for (const D3DVERTEXELEMENT9& e : elements)
        size = std::max(size, UINT(e.Offset) + declTypeSize(e.Type));
    return size;
}

HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE])
{
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!declaration || !fvfToElements(fvf, elements))
        return D3DERR_INVALIDCALL;
    // The array can't overflow: an FVF code yields at most 7 elements plus 8 coordinate sets, and
    // the end element makes 16 of the 65 places.
    std::copy(elements.begin(), elements.end(), declaration);
    declaration[elements.size()] = D3DDECL_END();
    return S_OK;
}

namespace platform {

// The flag is computed from layout, not from the moved-from parameter, so layout must stay
// declared before preTransformed in the class.
Direct3DVertexDeclaration9::Direct3DVertexDeclaration9(Direct3DDevice9& device, std::vector<D3DVERTEXELEMENT9> elements)
    : Direct3DResource9(device), layout(std::move(elements)),
      preTransformed(std::any_of(layout.begin(), layout.end(),
                                 [](const D3DVERTEXELEMENT9& e) { return e.Usage == D3DDECLUSAGE_POSITIONT; }))
{
}

Direct3DVertexDeclaration9::~Direct3DVertexDeclaration9()
{
    releaseFromDevice();
}

bool Direct3DVertexDeclaration9::readElements(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& layout)
{
    // The end element counts towards the limit, leaving room for 64 real ones. Pass an empty
    // layout: its contents take part in the duplicate and emptiness tests, and elements accepted
    // before a failure remain in it.
    for (int i = 0; i < MAX_FVF_DECL_SIZE; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        // Must come before the stream check, since the end marker's stream number 0xFF would fail
        // it. A list holding just the end element is refused.
        if (isDeclarationEnd(e))
            return !layout.empty();
        if (e.Stream >= kVertexStreamCount || declTypeSize(e.Type) == 0 || e.Usage > D3DDECLUSAGE_COLOR || e.UsageIndex >= 16)
            return false;
        // Usage and index together identify an element, so a repeat is refused even when it comes
        // from another stream.
        const bool duplicate = std::any_of(layout.begin(), layout.end(), [&e](const D3DVERTEXELEMENT9& other) {
            return other.Usage == e.Usage && other.UsageIndex == e.UsageIndex;
        });
        if (duplicate)
            return false;
        layout.push_back(e);
    }
    return false;
}

HRESULT Direct3DVertexDeclaration9::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT& count) const
{
    // The count is output only and doesn't limit the copy; ask with a null array first, then pass
    // one with at least that many places.
    count = UINT(layout.size() + 1);
    if (elements) {
        std::copy(layout.begin(), layout.end(), elements);
        elements[layout.size()] = D3DDECL_END();
    }
    return S_OK;
}

} // namespace platform
