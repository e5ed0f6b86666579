#pragma once
#include <vector>

#include "platform/Direct3DResource9.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {

// The layout of the vertices in the vertex streams: which element sits at
// which offset of which stream, and what it means (its usage). Shaders read
// the elements through the attribute names of Direct3DShader9.h.
class Direct3DVertexDeclaration9 : public Direct3DResource9 {
public:
    // The elements with the end element; `count` receives their number (end
    // included). With `elements` null only the count is given.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT& count) const;

    const std::vector<D3DVERTEXELEMENT9>& elements() const { return layout; }
    // A pre-transformed layout (POSITIONT): x, y in pixels, no transforms.
    bool isPreTransformed() const { return preTransformed; }

private:
    friend class Direct3DDevice9;
    Direct3DVertexDeclaration9(Direct3DDevice9& device, std::vector<D3DVERTEXELEMENT9> elements);
    ~Direct3DVertexDeclaration9() override;
    void freeDeviceObjects() override {}
    // Checks an element array (streams, types, usages, no duplicates, closed
    // by the end element within MAX_FVF_DECL_SIZE); false for a bad one.
    static bool readElements(const D3DVERTEXELEMENT9* elements, std::vector<D3DVERTEXELEMENT9>& layout);

    std::vector<D3DVERTEXELEMENT9> layout;
    bool preTransformed;
};

} // namespace platform
