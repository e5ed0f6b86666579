/*
 * Wraps Direct3D 9 state changes and draws from caller memory in small functions that share one
 * device pointer. initRenderHelpers stores the device, creates the debug font and sets the default
 * states; until then, and after releaseRenderHelpers, the setters and draws that use the shared
 * pointer do nothing. States persist on the device after a call, so callers depend on what was set
 * before. Some draws change the texture stages for themselves and afterwards set the modulate
 * defaults, not the caller's former values.
 */
#include "engine/render/RenderHelpers.h"

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/render/Texture.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFont.h"

namespace {

// The face the debug text was designed for. A copy of it in the game's data
// is used when present; otherwise the device layer draws its default face.
constexpr const char* kDebugFontFace = "sahara-normal";
constexpr const char* kDebugFontFile = "data/fonts/sahara-normal.ttf";
constexpr INT kDebugFontHeight = 14;
constexpr BYTE kAntialiasedQuality = 4;
constexpr int kOpaqueAlpha = 255;

// Borrowed: no reference is taken or released here, so the device must outlive its use by these
// helpers.
platform::Direct3DDevice9* helperDevice = nullptr;
// Owned: holds the reference from D3DXCreateFontIndirect until releaseDebugFont gives it back.
// Null when there is no device or creation failed.
platform::D3DXFont* debugFont = nullptr;
int sceneCounter = 0;

// Without a device the value is dropped, not remembered for a later one.
void setRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (helperDevice)
        helperDevice->SetRenderState(state, value);
}

void setStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (helperDevice)
        helperDevice->SetTextureStageState(stage, type, value);
}

void setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (helperDevice)
        helperDevice->SetSamplerState(sampler, type, value);
}

void releaseDebugFont()
{
    if (debugFont)
        debugFont->Release();
    // Clearing the pointer lets initRenderHelpers and releaseRenderHelpers call this repeatedly
    // without a second Release.
    debugFont = nullptr;
}

platform::D3DXFONT_DESC debugFontDescription()
{
    platform::D3DXFONT_DESC description;
    description.Height = kDebugFontHeight;
    description.Width = 0;
    description.Weight = 0;
    description.MipLevels = 0;
    description.Italic = true;
    description.CharSet = 0;
    description.OutputPrecision = 0;
    description.Quality = kAntialiasedQuality;
    description.PitchAndFamily = 0;
    // FaceName carries either a resolved file path or a plain face name, so the device layer has
    // to accept both.
    description.FaceName = fileExists(kDebugFontFile) ? resolvePath(kDebugFontFile) : kDebugFontFace;
    return description;
}

// Stage 0 of the untextured draws takes no texture.
void emptyStageZero()
{
    if (helperDevice)
        helperDevice->SetTexture(0, nullptr);
}

// Sets the vertex format and draws `count` primitives.
template <class Vertex>
void drawUserPrimitives(D3DPRIMITIVETYPE type, const Vertex* vertices, int count)
{
    // `count` is in primitives, not vertices: two triangles need 4 vertices as a strip and 6 as a
    // list. The caller must supply that many.
    if (!helperDevice || !vertices || count < 1)
        return;
    helperDevice->SetFVF(Vertex::FVF);
    // The draw reads straight from the caller's memory. Direct3D 9 leaves stream 0 without a
    // source afterwards, so a later vertex-buffer draw must bind its buffer again.
    helperDevice->DrawPrimitiveUP(type, UINT(count), vertices, sizeof(Vertex));
}

// With a texture it goes on stage 0; without one stage 0 is emptied.
void drawScreenTriangles(D3DPRIMITIVETYPE type, const TScreenVertex* vertices, CTexture* texture, int count)
{
    // Checked before the texture is touched, so a call without a device or primitives leaves stage
    // 0 as it was.
    if (!helperDevice || count < 1)
        return;
    if (texture)
        texture->set(0);
    else
        emptyStageZero();
    drawUserPrimitives(type, vertices, count);
}

} // namespace

// Only forgets the pointers: the font is not released here. A live font has to go through
// releaseRenderHelpers first, which in turn leaves the scene counter alone.
void clearRenderHelpers()
{
    debugFont = nullptr;
    helperDevice = nullptr;
    sceneCounter = 0;
}

void initRenderHelpers(platform::Direct3DDevice9* device)
{
    // The old font was made with the previous device, so it goes before that device is replaced.
    // With a null device the helpers stay idle.
    releaseDebugFont();
    helperDevice = device;
    if (!device)
        return;
    const platform::D3DXFONT_DESC description = debugFontDescription();
    if (FAILED(platform::D3DXCreateFontIndirect(device, description, &debugFont))) {
        // A missing font is not fatal: getDebugFont then returns null, which its callers must
        // expect, and the default states below are still set.
        debugFont = nullptr;
        logWarning("initRenderHelpers: the debug font '%s' cannot be created; debug text is not drawn",
                   description.FaceName.c_str());
    }
    // The engine's default states do not depend on the font.
    setModulateTextureStages();
    if (isFaceCullingEnabled())
        setCullCCW();
    enableZBuffer();
    setZFuncLess();
    setColorWriteRGB();
}

void releaseRenderHelpers()
{
    releaseDebugFont();
    helperDevice = nullptr;
}

platform::Direct3DDevice9* getRenderHelpersDevice()
{
    return helperDevice;
}

platform::D3DXFont* getDebugFont()
{
    return debugFont;
}

int getSceneCounter()
{
    return sceneCounter;
}

void advanceSceneCounter()
{
    ++sceneCounter;
}

// Colour becomes texture times vertex diffuse, and disabling stage 1 ends the chain there. The
// texture factor returns to opaque white, undoing what setBlendColour stored. Alpha operations are
// not touched; setModulateAlpha sets those.
void setModulateTextureStages()
{
    setStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    setStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    setStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    setStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    setRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
}

void setModulateAlpha()
{
    setStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    setStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    setStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void enableAlphaTest(int reference)
{
    setRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The comparison is strict, so a pixel whose alpha equals the reference is dropped; reference
    // 0 still removes fully transparent pixels.
    setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    setRenderState(D3DRS_ALPHAREF, DWORD(reference));
}

void disableAlphaTest()
{
    setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void enableAlphaBlend()
{
    setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    setRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void enableAdditiveBlend()
{
    setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    setRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    setRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// Blending stays enabled, but the factors one and zero make the source replace the target whatever
// its alpha.
void enableOpaqueBlend()
{
    setRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    setRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    setRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
}

void disableAlphaBlend()
{
    setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void disableAlphaStates()
{
    setRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    setRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Alpha now comes from the texture alone; vertex alpha has no effect until setModulateAlpha or
    // another stage change.
    setStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    setStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    setStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void setAlphaTest(D3DCOLOR colour, int reference)
{
    const int alpha = int(colour >> 24);
    setRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    setRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // The threshold shrinks with the colour's alpha, because setBlendColour multiplies texture
    // alpha by it and a fixed threshold would cut away fading pixels. Reference 128 at alpha 128
    // gives 16384 >> 8 = 64. Alpha 255 is taken separately, since the shift would turn 128 into
    // 127.
    setRenderState(D3DRS_ALPHAREF, DWORD(alpha == kOpaqueAlpha ? reference : (reference * alpha) >> 8));
}

void setBlendColour(D3DCOLOR colour, int reference)
{
    // An opaque colour changes neither the blending nor the stage states, so those must already
    // suit the draw. Only the alpha test is set in both cases.
    if (int(colour >> 24) < kOpaqueAlpha) {
        // Carries the colour's alpha to the stage through D3DTA_TFACTOR. It stays set until
        // another call overwrites it, such as setModulateTextureStages.
        setRenderState(D3DRS_TEXTUREFACTOR, colour);
        setStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        setStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        setStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        enableAlphaBlend();
    }
    setAlphaTest(colour, reference);
}

void setWireframeFill()
{
    setRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
}

void setSolidFill()
{
    setRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void enableStencil()
{
    setRenderState(D3DRS_STENCILENABLE, TRUE);
}

void disableStencil()
{
    setRenderState(D3DRS_STENCILENABLE, FALSE);
}

void setStencilOps(D3DSTENCILOP fail, D3DSTENCILOP depthFail, D3DSTENCILOP pass)
{
    setRenderState(D3DRS_STENCILFAIL, fail);
    setRenderState(D3DRS_STENCILZFAIL, depthFail);
    setRenderState(D3DRS_STENCILPASS, pass);
}

// One mask serves both sides: it limits the bits compared, in the reference and the stored value
// alike, and the bits a stencil operation may change.
void setStencilFunc(D3DCMPFUNC function, DWORD reference, DWORD mask)
{
    setRenderState(D3DRS_STENCILFUNC, function);
    setRenderState(D3DRS_STENCILREF, reference);
    setRenderState(D3DRS_STENCILMASK, mask);
    setRenderState(D3DRS_STENCILWRITEMASK, mask);
}

void enableZBuffer()
{
    setRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

// Direct3D 9 also writes no depth while this is off, whatever enableZWrite has set.
void disableZBuffer()
{
    setRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
}

void enableZWrite()
{
    setRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void disableZWrite()
{
    setRenderState(D3DRS_ZWRITEENABLE, FALSE);
}

// Lets a second pass over the same geometry draw at equal depth, which setZFuncLess, the default
// from initRenderHelpers, rejects.
void setZFuncLessEqual()
{
    setRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void setZFuncLess()
{
    setRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
}

void setZFuncEqual()
{
    setRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
}

// Sets the complete mask, so a channel passed as false is switched off even if an earlier call
// enabled it.
void setColorWriteMask(bool red, bool green, bool blue, bool alpha)
{
    DWORD mask = 0;
    if (red)
        mask |= D3DCOLORWRITEENABLE_RED;
    if (green)
        mask |= D3DCOLORWRITEENABLE_GREEN;
    if (blue)
        mask |= D3DCOLORWRITEENABLE_BLUE;
    if (alpha)
        mask |= D3DCOLORWRITEENABLE_ALPHA;
    setRenderState(D3DRS_COLORWRITEENABLE, mask);
}

void setColorWriteRGB()
{
    setColorWriteMask(true, true, true, false);
}

// Reads the setting on each call, so a change counts from the next culling call. Without an engine
// or a render context the default value of TRenderContext applies.
bool isFaceCullingEnabled()
{
    const CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->r_face_culling : TRenderContext().r_face_culling;
}

void disableCulling()
{
    setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

// When culling is switched off in the settings, this actively sets no culling instead of leaving
// the mode as it was.
void setCullCCW()
{
    setRenderState(D3DRS_CULLMODE, isFaceCullingEnabled() ? D3DCULL_CCW : D3DCULL_NONE);
}

void setCullCW()
{
    setRenderState(D3DRS_CULLMODE, isFaceCullingEnabled() ? D3DCULL_CW : D3DCULL_NONE);
}

// With the setting off this changes nothing, unlike setCullCCW, so whatever mode was last set
// remains.
void restoreFaceCulling()
{
    if (isFaceCullingEnabled())
        setCullCCW();
}

void enableFog(D3DCOLOR colour, float start, float end, float density)
{
    setRenderState(D3DRS_FOGENABLE, TRUE);
    // The top byte is masked off so that only red, green and blue reach the fog colour.
    setRenderState(D3DRS_FOGCOLOR, colour & 0x00FFFFFFu);
    // Render states are DWORDs, so floats are passed as converted values rather than cast to
    // integers.
    setRenderState(D3DRS_FOGSTART, floatToStateValue(start));
    setRenderState(D3DRS_FOGEND, floatToStateValue(end));
    setRenderState(D3DRS_FOGDENSITY, floatToStateValue(density));
    // Fog is computed per vertex. The squared exponential mode uses the density; start and end
    // matter only to linear fog.
    setRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
    setRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
}

void disableFog()
{
    setRenderState(D3DRS_FOGENABLE, FALSE);
}

void setLinearFilter(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    setSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
}

void setPointFilter(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    setSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
}

void setMipFilterPoint(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
}

void disableMipFilter(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Direct3D reads this state as the bit pattern of a float, so the caller passes a converted value,
// not a whole number of levels.
void setMipLodBias(DWORD stage, DWORD bias)
{
    setSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bias);
}

void setWrapAddressing(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    setSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void setClampAddressing(DWORD stage)
{
    setSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    setSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Switches between three state sets: 0 tests and writes depth without blending, 1 tests depth but
// does not write it, and 2 ignores depth and blends by alpha. Any other mode is recorded in the
// context, but the device states stay as they were.
void setRenderMode(TRenderContext& context, int mode)
{
    context.renderMode = mode;
    switch (mode) {
    case 0:
        enableZWrite();
        enableZBuffer();
        disableAlphaBlend();
        restoreFaceCulling();
        // Also turns the alpha test off and takes stage alpha from the texture, undoing the
        // modulated alpha of mode 2.
        disableAlphaStates();
        setWrapAddressing(0);
        break;
    case 1:
        disableZWrite();
        enableZBuffer();
        disableAlphaBlend();
        disableCulling();
        disableAlphaStates();
        setWrapAddressing(0);
        break;
    case 2:
        disableZWrite();
        disableZBuffer();
        enableAlphaBlend();
        disableCulling();
        // The alpha test is not touched in this mode, so it keeps its earlier setting.
        setModulateAlpha();
        setClampAddressing(0);
        break;
    default:
        break;
    }
}

void clearTargetAndDepth(D3DCOLOR colour)
{
    // Depth 1.0 is the far end, so anything nearer passes the less test afterwards. The stencil
    // buffer is not cleared.
    if (helperDevice)
        helperDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

void clearDepth()
{
    if (helperDevice)
        helperDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void drawTriangleStrip(const TQuadVertex* vertices, CTexture* texture, int count)
{
    if (!helperDevice || count < 1)
        return;
    // Without a texture, stage 0 keeps whatever was bound before; the screen variants empty it
    // instead.
    if (texture)
        texture->set(0);
    drawUserPrimitives(D3DPT_TRIANGLESTRIP, vertices, count);
}

void drawScreenTriangleStrip(const TScreenVertex* vertices, CTexture* texture, int count)
{
    drawScreenTriangles(D3DPT_TRIANGLESTRIP, vertices, texture, count);
}

void drawScreenTriangleList(const TScreenVertex* vertices, CTexture* texture, int count)
{
    drawScreenTriangles(D3DPT_TRIANGLELIST, vertices, texture, count);
}

void drawScreenIndexedTriangles(const TScreenVertex* vertices, int vertexCount, const uint16_t* indices, CTexture* texture,
                                int count)
{
    if (!helperDevice || !vertices || !indices || vertexCount < 1 || count < 1)
        return;
    if (texture)
        texture->set(0);
    else
        emptyStageZero();
    helperDevice->SetFVF(TScreenVertex::FVF);
    // Each triangle takes three 16-bit indices, so `indices` must hold 3 * count values, each
    // below vertexCount: two triangles sharing an edge need 6 indices but only 4 vertices.
    helperDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertexCount), UINT(count), indices, D3DFMT_INDEX16,
                                         vertices, sizeof(TScreenVertex));
}

void drawScreenLineList(const TScreenVertex* vertices, int count)
{
    if (!helperDevice || !vertices || count < 1)
        return;
    // The lines take colour and alpha from their vertices alone, so the stage must stop modulating
    // with a texture before the draw.
    setStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    setStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    setStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    setStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    emptyStageZero();
    drawUserPrimitives(D3DPT_LINELIST, vertices, count);
    // Returns stage 0 to the modulate defaults, which also resets the texture factor; a caller
    // with other stage settings has to set them again.
    setModulateTextureStages();
    setModulateAlpha();
}

void drawColouredTriangleStrip(const void* vertices, int count, int stride)
{
    if (!helperDevice || !vertices || count < 1)
        return;
    setStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    setStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    emptyStageZero();
    helperDevice->SetFVF(TColouredVertex::FVF);
    // A negative stride means tightly packed TColouredVertex data. A larger one steps over extra
    // data after each vertex, but every vertex must still begin with the TColouredVertex layout.
    helperDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(count), vertices, stride < 0 ? sizeof(TColouredVertex) : UINT(stride));
    setModulateTextureStages();
}

void drawLineList(const TColouredVertex* vertices, int count)
{
    // Stage 0 is emptied even when the draw is then refused for null vertices or a count below 1.
    // The stage's colour operations stay as the caller set them.
    emptyStageZero();
    drawUserPrimitives(D3DPT_LINELIST, vertices, count);
}

void drawLineStrip(const TColouredVertex* vertices, int count)
{
    emptyStageZero();
    drawUserPrimitives(D3DPT_LINESTRIP, vertices, count);
}

void drawPoints(const TColouredVertex* vertices, int count, float pointSize)
{
    emptyStageZero();
    // The size stays on the device after the draw and applies to later points too.
    setRenderState(D3DRS_POINTSIZE, floatToStateValue(pointSize));
    drawUserPrimitives(D3DPT_POINTLIST, vertices, count);
}

void drawScreenPoints(const TScreenVertex* vertices, int count, float pointSize)
{
    emptyStageZero();
    setRenderState(D3DRS_POINTSIZE, floatToStateValue(pointSize));
    drawUserPrimitives(D3DPT_POINTLIST, vertices, count);
}

// Fills one constant register, which is four floats. It uses the device passed in, so it works
// without initRenderHelpers.
void setVertexShaderVector(platform::Direct3DDevice9& device, UINT index, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    device.SetVertexShaderConstantF(index, values, 1);
}
