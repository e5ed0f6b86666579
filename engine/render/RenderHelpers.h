#pragma once
#include "engine/math/Point.h"
#include "platform/Direct3DTypes.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {
class Direct3DDevice9;
class D3DXFont;
} // namespace platform
class CTexture;
struct TRenderContext;

// Small fixed sequences of device calls that drawing code uses instead of the
// device itself, and draws of small vertex arrays from the caller's memory.
// They act on the one device kept here from `initRenderHelpers` until
// `releaseRenderHelpers`; without a device they do nothing. None reads back
// or remembers state: a caller that changes a state restores it with the
// matching function (`disableAlphaBlend` after `enableAdditiveBlend`).
// Callers that drew with shaders unset them first: these set no shader.

// A 3D point with its colour: XYZ | DIFFUSE, 16 bytes.
struct TColouredVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    TPoint position;
    D3DCOLOR colour = 0;

    TColouredVertex() = default;
    TColouredVertex(const TPoint& position, D3DCOLOR colour) : position(position), colour(colour) {}
};

// A pre-transformed point (pixels from the top left, z 0..1, rhw) with its
// colour and one texture coordinate pair: XYZRHW | DIFFUSE | TEX1, 28 bytes.
struct TScreenVertex {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
    D3DCOLOR colour = 0;
    float u = 0.0f, v = 0.0f;
};

// A 3D point with its colour and one texture coordinate pair:
// XYZ | DIFFUSE | TEX1, 24 bytes.
struct TQuadVertex {
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    TPoint position;
    D3DCOLOR colour = 0;
    float u = 0.0f, v = 0.0f;
};

static_assert(sizeof(TColouredVertex) == 16 && sizeof(TScreenVertex) == 28 && sizeof(TQuadVertex) == 24,
              "the device reads these records with the strides of their formats");

// Life cycle. `initRenderHelpers` runs when the device is created and after
// every reset: it (re)creates the debug font and sets the engine's default
// states. A font that cannot be made is reported; text then draws nothing.
// `releaseRenderHelpers` releases the font and forgets the device;
// `clearRenderHelpers` forgets both and the scene counter, releasing nothing.
void clearRenderHelpers();
void initRenderHelpers(platform::Direct3DDevice9* device);
void releaseRenderHelpers();
platform::Direct3DDevice9* getRenderHelpersDevice();
// Null while no font could be made.
platform::D3DXFont* getDebugFont();
// Device scenes ended since the helpers were cleared.
int getSceneCounter();
void advanceSceneCounter();

// Texture stages.
// Stage 0 colour = texture x diffuse, stage 1 off, texture factor white.
void setModulateTextureStages();
// Stage 0 alpha = texture alpha x diffuse alpha.
void setModulateAlpha();

// Alpha test and blending.
// Passes pixels whose alpha is greater than the reference.
void enableAlphaTest(int reference);
void disableAlphaTest();
void enableAlphaBlend();
void enableAdditiveBlend();
// Blending on, but the source replaces the target.
void enableOpaqueBlend();
void disableAlphaBlend();
// Alpha test and blending off; stage 0 alpha from the texture, stage 1 alpha off.
void disableAlphaStates();
// Alpha test on, function greater; the reference is scaled by the colour's
// alpha unless that is opaque (alpha 128 turns 200 into 100).
void setAlphaTest(D3DCOLOR colour, int reference);
// A translucent colour becomes the texture factor, scales the texture's alpha
// and switches blending on; in every case the alpha test follows the colour.
void setBlendColour(D3DCOLOR colour, int reference);

// Fill, stencil, depth and colour writes.
void setWireframeFill();
void setSolidFill();
void enableStencil();
void disableStencil();
void setStencilOps(D3DSTENCILOP fail, D3DSTENCILOP depthFail, D3DSTENCILOP pass);
// The mask limits both the test and the writes.
void setStencilFunc(D3DCMPFUNC function, DWORD reference, DWORD mask);
void enableZBuffer();
void disableZBuffer();
void enableZWrite();
void disableZWrite();
void setZFuncLessEqual();
void setZFuncLess();
void setZFuncEqual();
void setColorWriteMask(bool red, bool green, bool blue, bool alpha);
void setColorWriteRGB();

// Culling. The engine's r_face_culling switch decides whether back faces are
// culled at all; without an engine render context it reads as on, its default.
bool isFaceCullingEnabled();
void disableCulling();
// Counter-clockwise (or clockwise) faces culled when the switch is on, else none.
void setCullCCW();
void setCullCW();
// Back to counter-clockwise culling after double-sided drawing, when the
// switch is on; otherwise nothing changes.
void restoreFaceCulling();

// Exponential-squared vertex fog in the colour (its alpha ignored).
void enableFog(D3DCOLOR colour, float start, float end, float density);
void disableFog();

// Samplers.
void setLinearFilter(DWORD stage);
void setPointFilter(DWORD stage);
void setMipFilterPoint(DWORD stage);
void disableMipFilter(DWORD stage);
// The bias is handed to the device as given (the bits of a float).
void setMipLodBias(DWORD stage, DWORD bias);
void setWrapAddressing(DWORD stage);
void setClampAddressing(DWORD stage);

// Render modes, kept in the context: 0 solid 3D, 1 3D without depth writes,
// 2 screen-space 2D with alpha blending. Another mode is stored only.
void setRenderMode(TRenderContext& context, int mode);

// Clears the whole target to the colour and depth to 1.0.
void clearTargetAndDepth(D3DCOLOR colour);
// Clears depth to 1.0 only.
void clearDepth();

// Draws from the caller's memory; counts are primitives. A count below 1
// draws nothing.
// With a texture it goes on stage 0; without one stage 0 keeps its texture.
void drawTriangleStrip(const TQuadVertex* vertices, CTexture* texture, int count);
// With a texture it goes on stage 0; without one stage 0 is emptied.
void drawScreenTriangleStrip(const TScreenVertex* vertices, CTexture* texture, int count);
// Separate triangles, three vertices each; texture as drawScreenTriangleStrip.
void drawScreenTriangleList(const TScreenVertex* vertices, CTexture* texture, int count);
// Separate triangles, three 16-bit indices each into the `vertexCount`
// vertices; texture as drawScreenTriangleStrip.
void drawScreenIndexedTriangles(const TScreenVertex* vertices, int vertexCount, const uint16_t* indices, CTexture* texture,
                                int count);
// Separate lines in the vertices' own colours, two vertices each, untextured;
// leaves the stages as `setModulateTextureStages` sets them.
void drawScreenLineList(const TScreenVertex* vertices, int count);
// Untextured XYZ | DIFFUSE vertices `stride` bytes apart (-1 for 16); leaves
// the stages as `setModulateTextureStages` sets them.
void drawColouredTriangleStrip(const void* vertices, int count, int stride = -1);
// The rest draw without a texture on stage 0.
void drawLineList(const TColouredVertex* vertices, int count);
void drawLineStrip(const TColouredVertex* vertices, int count);
void drawPoints(const TColouredVertex* vertices, int count, float pointSize);
void drawScreenPoints(const TScreenVertex* vertices, int count, float pointSize);

// One vertex-shader constant register from four floats.
void setVertexShaderVector(platform::Direct3DDevice9& device, UINT index, float x, float y, float z, float w);

// Releases a device object held by a raw pointer and forgets it.
template <typename T> void releaseDeviceObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
