#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Direct3DTypes.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {

class Direct3D9;
class Direct3DResource9;
class Direct3DTexture9;
class Direct3DSurface9;
class Direct3DVertexBuffer9;
class Direct3DIndexBuffer9;
class Direct3DVertexDeclaration9;
class Direct3DVertexShader9;
class Direct3DPixelShader9;
class Direct3DQuery9;
class Direct3DShader9;
class Direct3DPipeline;
class Direct3DTargets;

// The rendering device over an OpenGL 3.3 core context, with Direct3D 9's
// calls, states and conventions:
// - Screen coordinates start at the top left. Every render target (the back
//   buffer too) keeps its top row first in OpenGL memory, so rendered textures
//   sample like uploaded ones; Present shows the back buffer the right way up.
// - Pixel centres lie on integer coordinates, as in Direct3D 9: pre-transformed
//   vertices at (10, 20) hit the centre of pixel (10, 20), and transformed
//   geometry is offset by half a pixel accordingly.
// - Matrices are row-major with row vectors and clip depth 0..1; the layer
//   converts to OpenGL's depth range -1..1 in its vertex programs.
// - Front faces are clockwise on screen (D3DRS_CULLMODE D3DCULL_CCW, the
//   default, removes counter-clockwise ones).
// - The fixed-function pipeline (texture stages, texture factor, alpha test,
//   fog, pre-transformed vertices) is emulated by GLSL programs generated for
//   each combination of states and cached; lighting is not emulated (vertices
//   keep their colour, white when they have none).
// The device draws into a framebuffer object of its own (the back buffer) and
// copies it to the window at Present, so what was rendered can always be read.
// On a hosted window (createHostedWindow) the device draws with the host's
// context and copies into the host's framebuffer; the host shows it.
//
// Lost devices: simulateDeviceLoss makes Present and TestCooperativeLevel
// report a lost device until Reset. Nothing is lost in OpenGL; callers still
// release their default-pool resources before Reset as Direct3D requires, and
// the layer does not check that they did.
class Direct3DDevice9 {
public:
    static HRESULT create(Direct3D9& d3d, HWND window, DWORD behaviourFlags, D3DPRESENT_PARAMETERS& presentParams,
                          Direct3DDevice9** device);

    ULONG AddRef();
    ULONG Release();

    HRESULT TestCooperativeLevel();
    // Makes the back buffer again (size, format, samples, depth buffer). As in
    // Direct3D, every state returns to its default, every texture, stream,
    // declaration and shader is unset, and the render target and depth-stencil
    // surface return to the back buffer's; resources stay as they are.
    HRESULT Reset(D3DPRESENT_PARAMETERS& presentParams);
    HRESULT Present();
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    // The viewport must lie inside the current render target.
    HRESULT SetViewport(const D3DVIEWPORT9& viewport);
    HRESULT GetViewport(D3DVIEWPORT9& viewport) const;
    HRESULT GetDeviceCaps(D3DCAPS9& caps) const;
    HRESULT GetBackBufferDesc(D3DSURFACE_DESC& desc) const;
    HRESULT GetDisplayMode(D3DDISPLAYMODE& mode) const;
    void SetCursorPosition(int x, int y, DWORD flags);
    // OpenGL does not tell free video memory: a fixed budget minus the bytes
    // of the textures in use.
    UINT GetAvailableTextureMem() const;

    // Resources. A failure leaves *out untouched; D3DERR_INVALIDCALL for bad
    // arguments (no out pointer, zero sizes, unknown formats or usages).
    // `levels` 0 makes a full chain down to 1 x 1.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, Direct3DTexture9** texture);
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, Direct3DVertexBuffer9** buffer);
    // `format` D3DFMT_INDEX16 or D3DFMT_INDEX32.
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, Direct3DIndexBuffer9** buffer);
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool lockable,
                               Direct3DSurface9** surface);
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                      bool discard, Direct3DSurface9** surface);
    // A surface in memory (pool SYSTEMMEM or SCRATCH), for GetRenderTargetData
    // and UpdateSurface.
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, Direct3DSurface9** surface);
    // `elements` closed by D3DDECL_END().
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, Direct3DVertexDeclaration9** declaration);
    // GLSL source text (see Direct3DShader9.h for the conventions). A source
    // that does not compile answers D3DXERR_INVALIDDATA with the compiler's
    // log in `log` (when given) and through the message handler.
    HRESULT CreateVertexShader(const std::string& source, Direct3DVertexShader9** shader, std::string* log = nullptr);
    HRESULT CreatePixelShader(const std::string& source, Direct3DPixelShader9** shader, std::string* log = nullptr);
    // Only occlusion queries exist. With `query` null it answers whether the
    // kind is offered, making nothing (the capability test).
    HRESULT CreateQuery(D3DQUERYTYPE type, Direct3DQuery9** query);

    // Render targets. Only target 0 exists. Setting a target sets the viewport
    // to the whole target, as Direct3D does. Get* add a reference.
    HRESULT GetRenderTarget(DWORD index, Direct3DSurface9** surface);
    HRESULT SetRenderTarget(DWORD index, Direct3DSurface9* surface);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, Direct3DSurface9** surface);
    // D3DERR_NOTFOUND when no depth-stencil surface is set.
    HRESULT GetDepthStencilSurface(Direct3DSurface9** surface);
    // Null draws without depth and stencil.
    HRESULT SetDepthStencilSurface(Direct3DSurface9* surface);
    // Copies (and scales with the filter, POINT or LINEAR) between render
    // buffers and texture levels; depth-stencil surfaces only whole, to one
    // of the same size. Null rectangles mean whole surfaces.
    HRESULT StretchRect(Direct3DSurface9* source, const RECT* sourceRect, Direct3DSurface9* destination, const RECT* destinationRect,
                        D3DTEXTUREFILTERTYPE filter);
    // Copies a render target (render buffer or texture level) into a memory
    // surface of the same size and format.
    HRESULT GetRenderTargetData(Direct3DSurface9* renderTarget, Direct3DSurface9* destination);
    // Copies a memory surface or a texture level (or part of it), typically
    // of a system-memory texture, into a texture level of the same format.
    HRESULT UpdateSurface(Direct3DSurface9* source, const RECT* sourceRect, Direct3DSurface9* destination, const POINT* destinationPoint);

    // States; unknown state numbers and stages answer D3DERR_INVALIDCALL.
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD& value) const;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD& value) const;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD& value) const;
    // The device holds a reference on every texture, buffer, declaration and
    // shader it has set, until it is replaced.
    HRESULT SetTexture(DWORD stage, Direct3DTexture9* texture);
    HRESULT GetTexture(DWORD stage, Direct3DTexture9** texture);
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix);
    // The same from the rows of a row-major matrix (the engine's TMatrix::m).
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const float (&rows)[4][4]);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX& matrix) const;
    HRESULT SetScissorRect(const RECT& rect);
    HRESULT GetScissorRect(RECT& rect) const;

    // Geometry.
    HRESULT SetStreamSource(UINT stream, Direct3DVertexBuffer9* buffer, UINT offsetBytes, UINT stride);
    HRESULT SetIndices(Direct3DIndexBuffer9* buffer);
    // Selects the declaration of the FVF code (and drops a set declaration).
    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD& fvf) const;
    HRESULT SetVertexDeclaration(Direct3DVertexDeclaration9* declaration);
    // The declaration set with SetVertexDeclaration (null after SetFVF).
    HRESULT GetVertexDeclaration(Direct3DVertexDeclaration9** declaration);
    // Null returns to the fixed-function half.
    HRESULT SetVertexShader(Direct3DVertexShader9* shader);
    HRESULT SetPixelShader(Direct3DPixelShader9* shader);
    HRESULT GetVertexShader(Direct3DVertexShader9** shader);
    HRESULT GetPixelShader(Direct3DPixelShader9** shader);
    // `count` registers of four floats from `start`.
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count);
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count);

    // Draws. Counts are primitives; ranges outside the bound buffers, a draw
    // without a vertex layout, and index values outside the given vertices of
    // the user-memory draws answer D3DERR_INVALIDCALL and draw nothing. The
    // user-memory draws leave stream 0 (and the indices) unset, as Direct3D does.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount);
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount);
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount, const void* indices,
                                   D3DFORMAT indexFormat, const void* vertices, UINT stride);

    // The back buffer as 32-bit A8R8G8B8 pixels, top row first (X8R8G8B8
    // reads with alpha 255).
    bool readBackBuffer(std::vector<uint32_t>& pixels, UINT& width, UINT& height);
    // Makes the device report a lost device until it is reset, as a display
    // change would: the next Present fails with D3DERR_DEVICELOST.
    void simulateDeviceLoss();
    UINT presentCount() const { return presents; }

    // Bytes in use, as Direct3D sizes them: textures (all levels), vertex
    // buffers and index buffers.
    UINT64 textureBytes() const { return textureByteCount; }
    UINT64 vertexBufferBytes() const { return vertexBufferByteCount; }
    UINT64 indexBufferBytes() const { return indexBufferByteCount; }
    // Draw calls that reached OpenGL since the device was created.
    UINT64 drawCallCount() const { return drawCalls; }
    // Where the layer reports what it cannot do (compile logs, unreadable font
    // files, refused framebuffers). Without a handler the texts go to stderr.
    void setMessageHandler(std::function<void(const std::string&)> handler);
    void report(const std::string& message) const;

    // Layer use: the resources' registry, counters and context.
    bool makeCurrent() const;
    void addResource(Direct3DResource9* resource) { resources.insert(resource); }
    void removeResource(Direct3DResource9* resource);
    UINT64& textureByteCounter() { return textureByteCount; }
    UINT64& vertexBufferByteCounter() { return vertexBufferByteCount; }
    UINT64& indexBufferByteCounter() { return indexBufferByteCount; }
    bool hasOpenQuery() const { return openQuery; }
    void setOpenQuery(bool open) { openQuery = open; }
    // A surface, a shader or a buffer object is going away: drop what was
    // built on it.
    void forgetSurface(const Direct3DSurface9* surface);
    void forgetShader(unsigned shader);
    void forgetBuffer();
    // Draws the gathered user-memory draws now (before a resource changes
    // what they read or write).
    void flushGatheredDraws();

private:
    // The pipeline draws the user-memory draws it gathered.
    friend class Direct3DPipeline;
    Direct3DDevice9(Direct3D9& d3d, HWND window);
    ~Direct3DDevice9();
    HRESULT applyPresentParams(D3DPRESENT_PARAMETERS& presentParams);
    bool createBackBuffer();
    void releaseBackBuffer();
    void detachResources(bool freeObjects);
    int sampleCount() const;
    void applyViewport();
    // The framebuffer to read the surface from (the back buffer resolved when
    // multisampled); 0 when OpenGL refuses it.
    unsigned readFramebufferOf(Direct3DSurface9& surface);
    // Reads the whole surface in the OpenGL client format and type given.
    bool readPixels(Direct3DSurface9& surface, unsigned format, unsigned type, void* pixels);
    HRESULT createShader(const std::string& source, bool vertex, Direct3DShader9** shader, std::string* log);
    bool beginDraw();

    enum class LossState { None, Lost, NotReset };

    Direct3D9& d3d;
    HWND deviceWindow;
    void* context = nullptr;
    ULONG references = 1;
    D3DPRESENT_PARAMETERS params;
    D3DVIEWPORT9 viewport;
    LossState loss = LossState::None;
    bool inScene = false;
    UINT presents = 0;
    Direct3DSurface9* backBuffer = nullptr;
    Direct3DSurface9* autoDepthStencil = nullptr;
    unsigned resolveFramebuffer = 0;
    unsigned resolveColorBuffer = 0;
    std::unique_ptr<Direct3DTargets> targets;
    std::unique_ptr<Direct3DPipeline> pipeline;
    std::unordered_set<Direct3DResource9*> resources;
    std::function<void(const std::string&)> messageHandler;
    UINT64 textureByteCount = 0;
    UINT64 vertexBufferByteCount = 0;
    UINT64 indexBufferByteCount = 0;
    UINT64 drawCalls = 0;
    bool openQuery = false;
};

} // namespace platform
