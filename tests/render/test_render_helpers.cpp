/*
 * Tests the helpers that set Direct3D states and draw simple shapes, in two ways: by reading the
 * states back from the device, and by drawing and reading pixels from the frame. The helpers share
 * a device, a debug font and a scene counter, which initRenderHelpers sets up,
 * releaseRenderHelpers gives back and clearRenderHelpers merely forgets. The fixture has already
 * initialised them when a test starts, so many tests first set a state to a wrong value and then
 * check that the helper corrects it. States last from one drawing to the next within a test, so
 * the order of calls matters throughout. Face culling also depends on a switch in the engine's
 * context, which useEngine makes reachable.
 */
#include "engine/render/RenderHelpers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "engine/render/DebugDraw.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DFont.h"
#include "render/test_debug_draw_fixture.h"

namespace {

// The colours are ARGB with full alpha, so a pixel drawn without blending can be compared exactly.
constexpr D3DCOLOR kRenderHelpersRed = 0xFFFF0000u;
constexpr D3DCOLOR kRenderHelpersGreen = 0xFF00FF00u;
constexpr D3DCOLOR kRenderHelpersBlue = 0xFF0000FFu;
constexpr D3DCOLOR kRenderHelpersWhite = 0xFFFFFFFFu;

// The position is in pixels, not clip space, so the view and projection transforms do not matter
// to these vertices.
TScreenVertex screenVertex(float x, float y, float z, D3DCOLOR colour, float u = 0.0f, float v = 0.0f)
{
    TScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Channels red, green and blue within a tolerance; alpha ignored.
bool rgbNear(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    // The shifts 0, 8 and 16 visit blue, green and red. The channels become int before the
    // subtraction, since an unsigned difference would wrap around.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

class RenderHelpersTest : public RenderDeviceTest {
protected:
    // A pre-transformed rectangle, front-facing (clockwise on screen), drawn
    // without a texture.
    void drawRect(float left, float top, float right, float bottom, D3DCOLOR colour, float z = 0.0f)
    {
        // Strip order is top left, top right, bottom left, bottom right. This makes two triangles
        // that share the diagonal from top right to bottom left.
        const TScreenVertex quad[4] = {screenVertex(left, top, z, colour), screenVertex(right, top, z, colour),
                                       screenVertex(left, bottom, z, colour), screenVertex(right, bottom, z, colour)};
        // The null texture also empties stage 0, so a test that wants a texture must bind it after
        // calling this.
        drawScreenTriangleStrip(quad, nullptr, 2);
    }
    void drawWholeScreen(D3DCOLOR colour, float z = 0.0f) { drawRect(0, 0, float(screenWidth), float(screenHeight), colour, z); }

    // Opaque vertex colours straight to the target: no blending, no alpha
    // test, no culling, no depth.
    void plainDrawing()
    {
        // Each state is set afresh, so the cases of a loop can call this to undo what the one
        // before left behind.
        setModulateTextureStages();
        setModulateAlpha();
        disableAlphaBlend();
        disableAlphaTest();
        disableCulling();
        disableZBuffer();
    }

    uint32_t centre() { return pixelAt(screenWidth / 2, screenHeight / 2); }
};

TEST_F(RenderHelpersTest, InitialisationSetsTheEngineDefaultsAndMakesTheDebugFont)
{
    // Spoils the states the fixture's own initialisation has set, so the expectations below can be
    // met only by the call under test.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);

    initRenderHelpers(device);

    EXPECT_EQ(getRenderHelpersDevice(), device);
    ASSERT_NE(getDebugFont(), nullptr);
    platform::D3DXFONT_DESC description;
    getDebugFont()->GetDesc(description);
    EXPECT_EQ(description.Height, 14);
    EXPECT_TRUE(description.Italic);
    // This is the plain face name, requested when the data folder holds no font file. With a file,
    // the path appears here instead.
    EXPECT_EQ(description.FaceName, "sahara-normal");
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(renderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(renderState(D3DRS_ZFUNC), DWORD(D3DCMP_LESS));
    // Red 1, green 2 and blue 4 make 7: the alpha channel of the target is left unwritten by
    // default.
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), 7u);
    EXPECT_EQ(renderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
    EXPECT_EQ(stageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(stageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(stageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
    EXPECT_EQ(stageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
}

TEST_F(RenderHelpersTest, InitialisingAgainReplacesTheFontAndReleasesTheOldOne)
{
    platform::D3DXFont* first = getDebugFont();
    ASSERT_NE(first, nullptr);
    // An extra reference keeps the first font alive after it is replaced, so its count can be
    // read.
    first->AddRef();
    initRenderHelpers(device);
    EXPECT_NE(getDebugFont(), nullptr);
    // Release returns the references left. Zero means this test held the last one and the helpers
    // had let go of theirs.
    EXPECT_EQ(first->Release(), 0u) << "the helpers still held the first font";
}

TEST_F(RenderHelpersTest, ReleaseDropsTheFontAndForgetsTheDevice)
{
    platform::D3DXFont* font = getDebugFont();
    ASSERT_NE(font, nullptr);
    // As in the test above, the extra reference lets the final Release show whether the helpers
    // gave up their own.
    font->AddRef();
    releaseRenderHelpers();
    EXPECT_EQ(getDebugFont(), nullptr);
    EXPECT_EQ(getRenderHelpersDevice(), nullptr);
    EXPECT_EQ(font->Release(), 0u);
}

TEST_F(RenderHelpersTest, ClearForgetsEverythingWithoutReleasing)
{
    platform::D3DXFont* font = getDebugFont();
    ASSERT_NE(font, nullptr);
    advanceSceneCounter();
    advanceSceneCounter();
    EXPECT_EQ(getSceneCounter(), 2);
    // Forgets the pointers and the counter without touching reference counts, so whoever calls it
    // must still hold the font to release it.
    clearRenderHelpers();
    EXPECT_EQ(getDebugFont(), nullptr);
    EXPECT_EQ(getRenderHelpersDevice(), nullptr);
    EXPECT_EQ(getSceneCounter(), 0);
    // The count is the reference the helpers took when they made the font plus the new one.
    EXPECT_EQ(font->AddRef(), 2u) << "clearing must not release the font";
    // The first call undoes the AddRef, the second gives back the reference that the helpers
    // forgot.
    font->Release();
    font->Release();
}

TEST_F(RenderHelpersTest, WithoutADeviceNothingIsTouched)
{
    // The fixture keeps its own device pointer, so states and pixels can still be read after the
    // helpers have lost theirs.
    releaseRenderHelpers();
    const DWORD fill = renderState(D3DRS_FILLMODE);
    setWireframeFill();
    enableFog(kRenderHelpersRed, 1.0f, 2.0f, 0.5f);
    setRenderMode(context, 2);
    clearTargetAndDepth(kRenderHelpersRed);
    const TColouredVertex line[2] = {{TPoint(-1, 0, 0), kRenderHelpersWhite}, {TPoint(1, 0, 0), kRenderHelpersWhite}};
    drawLineList(line, 1);
    // Vertices are null with a count of 2, so the call must stop at the missing device before it
    // reads them.
    drawScreenTriangleStrip(nullptr, nullptr, 2);
    EXPECT_EQ(renderState(D3DRS_FILLMODE), fill);
    EXPECT_EQ(renderState(D3DRS_FOGENABLE), DWORD(FALSE));
    EXPECT_EQ(countDrawn(frame(), 0, 0, screenWidth, screenHeight), 0);
    EXPECT_EQ(drawText(0, 0, kRenderHelpersWhite, "%s", "text"), 0);
    // setRenderMode records the mode in the context even when it cannot set a single state.
    EXPECT_EQ(context.renderMode, 2) << "the mode is the context's even without a device";
}

TEST_F(RenderHelpersTest, ClearingTargetAndDepthGivesOpaqueBlackAtFarDepth)
{
    plainDrawing();
    enableZBuffer();
    enableZWrite();
    setZFuncLess();
    drawWholeScreen(kRenderHelpersRed, 0.5f);
    clearTargetAndDepth(0xFF000000u);
    EXPECT_EQ(centre(), 0xFF000000u);
    // With the "less" test, 0.99 passes against a depth of 1.0 but would fail against the red
    // quad's 0.5.
    drawWholeScreen(kRenderHelpersGreen, 0.99f);
    EXPECT_EQ(centre(), kRenderHelpersGreen) << "depth was not cleared to 1.0";
}

TEST_F(RenderHelpersTest, ClearingDepthKeepsTheColour)
{
    plainDrawing();
    enableZBuffer();
    enableZWrite();
    setZFuncLess();
    drawWholeScreen(kRenderHelpersRed, 0.2f);
    clearDepth();
    EXPECT_EQ(centre(), kRenderHelpersRed);
    // A depth of 0.9 passes only if the 0.2 of the red quad is gone, while the line above shows
    // that its colour stayed.
    drawWholeScreen(kRenderHelpersGreen, 0.9f);
    EXPECT_EQ(centre(), kRenderHelpersGreen);
}

TEST_F(RenderHelpersTest, DepthFunctionsAndDepthWrites)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        float secondDepth;
        D3DCOLOR expected;
    };
    const Case cases[] = {
        {"less refuses the same depth", setZFuncLess, 0.5f, kRenderHelpersRed},
        {"less-or-equal takes the same depth", setZFuncLessEqual, 0.5f, kRenderHelpersGreen},
        {"equal takes the same depth", setZFuncEqual, 0.5f, kRenderHelpersGreen},
        {"equal refuses a nearer depth", setZFuncEqual, 0.25f, kRenderHelpersRed},
        {"no depth buffer draws behind", [] { disableZBuffer(); }, 0.75f, kRenderHelpersGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plainDrawing();
        clearTargetAndDepth(kBackground);
        enableZBuffer();
        enableZWrite();
        // The previous case may have left another depth function, and the red quad needs "less" to
        // lay down its 0.5.
        setZFuncLess();
        drawWholeScreen(kRenderHelpersRed, 0.5f);
        // Applied after the red quad, so that it affects the second quad alone.
        c.setUp();
        drawWholeScreen(kRenderHelpersGreen, c.secondDepth);
        EXPECT_EQ(centre(), c.expected);
    }
}

TEST_F(RenderHelpersTest, DisabledDepthWritesLeaveTheDepthBufferAlone)
{
    plainDrawing();
    enableZBuffer();
    enableZWrite();
    setZFuncLess();
    drawWholeScreen(kRenderHelpersRed, 0.5f);
    disableZWrite();
    drawWholeScreen(kRenderHelpersGreen, 0.25f);
    EXPECT_EQ(centre(), kRenderHelpersGreen);
    // The buffer should still hold 0.5 from the red quad, so 0.4 passes. Had the green quad
    // written 0.25, blue would be refused.
    drawWholeScreen(kRenderHelpersBlue, 0.4f);
    EXPECT_EQ(centre(), kRenderHelpersBlue) << "the green quad wrote its depth";
    enableZWrite();
    EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), DWORD(TRUE));
}

TEST_F(RenderHelpersTest, BlendModesCombineSourceAndTarget)
{
    struct Case {
        const char* name;
        void (*enable)();
        // The source counts for about half. Alpha blending gives red 255 * 0.502 + 64 * 0.498 =
        // 160 (0xA0) and green 64 * 0.498 = 32 (0x20). Additive keeps the target whole: 128 + 64 =
        // 192 (0xC0), with green still 0x40. The opaque mode and no blending both ignore the
        // source alpha.
        uint32_t expected;
    };
    // Target 0x404040, source red at alpha 128 (0.502).
    const Case cases[] = {
        {"alpha", enableAlphaBlend, 0xA02020u},
        {"additive", enableAdditiveBlend, 0xC04040u},
        {"opaque", enableOpaqueBlend, 0xFF0000u},
        {"none", disableAlphaBlend, 0xFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plainDrawing();
        // Blending reads the target, so every case has to start from the same grey.
        clearTargetAndDepth(0xFF404040u);
        c.enable();
        drawWholeScreen(0x80FF0000u);
        EXPECT_TRUE(rgbNear(centre(), c.expected)) << std::hex << centre();
    }
    disableAlphaBlend();
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
}

TEST_F(RenderHelpersTest, AlphaTestPassesOnlyAlphaAboveTheReference)
{
    plainDrawing();
    // The comparison is strictly greater: alpha 0x80 passes against 0x7F, but not against 0x80
    // further down.
    enableAlphaTest(0x7F);
    drawWholeScreen(0x80FF0000u);
    EXPECT_TRUE(rgbNear(centre(), kRenderHelpersRed));
    enableAlphaTest(0x80);
    drawWholeScreen(0x8000FF00u);
    EXPECT_TRUE(rgbNear(centre(), kRenderHelpersRed)) << "alpha equal to the reference passed";
    disableAlphaTest();
    drawWholeScreen(0x8000FF00u);
    EXPECT_TRUE(rgbNear(centre(), kRenderHelpersGreen));
}

TEST_F(RenderHelpersTest, AlphaTestReferenceFollowsTheColourAlpha)
{
    // The reference is scaled by the colour's alpha and rounded down: 128 * 200 / 255 = 100.4
    // gives 100, and 254 * 127 / 255 = 126.5 gives 126. Without this, a faded texture would fall
    // below a fixed reference and vanish.
    const struct {
        D3DCOLOR colour;
        int reference;
        DWORD expected;
    } cases[] = {{0x80FFFFFFu, 200, 100}, {0xFFFFFFFFu, 200, 200}, {0x00FFFFFFu, 200, 0}, {0xFE000000u, 127, 126}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        // Turned off first, so finding the test enabled afterwards is due to setAlphaTest.
        disableAlphaTest();
        setAlphaTest(c.colour, c.reference);
        EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
        EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
        EXPECT_EQ(renderState(D3DRS_ALPHAREF), c.expected);
    }
}

TEST_F(RenderHelpersTest, AnOpaqueBlendColourChangesOnlyTheAlphaTest)
{
    disableAlphaStates();
    // Remembers the current values, since the point is that an opaque colour leaves them alone
    // whatever they are.
    const DWORD factor = renderState(D3DRS_TEXTUREFACTOR);
    const DWORD alphaOp = stageState(0, D3DTSS_ALPHAOP);
    setBlendColour(0xFF336699u, 127);
    EXPECT_EQ(renderState(D3DRS_TEXTUREFACTOR), factor);
    EXPECT_EQ(stageState(0, D3DTSS_ALPHAOP), alphaOp);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 127u);
}

TEST_F(RenderHelpersTest, ATranslucentBlendColourFadesTheTexture)
{
    plainDrawing();
    clearTargetAndDepth(0xFF000000u);
    platform::Direct3DTexture9* texture = makeTexture(kRenderHelpersWhite);
    device->SetTexture(0, texture);
    // An alpha below 255 takes the other path: the colour goes into the texture factor, and stage
    // 0 takes its second alpha argument from there. White at alpha 128 over black then gives 0x80
    // in each channel.
    setBlendColour(0x80FFFFFFu, 0);
    EXPECT_EQ(renderState(D3DRS_TEXTUREFACTOR), 0x80FFFFFFu);
    EXPECT_EQ(stageState(0, D3DTSS_ALPHAARG2), D3DTA_TFACTOR);
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 0u);
    drawScreenQuad(0.0f, 0.0f, kRenderHelpersWhite);
    EXPECT_TRUE(rgbNear(centre(), 0x808080u)) << std::hex << centre();
    // The fade has to be undone explicitly, or later drawing would go on blending with the factor.
    disableAlphaStates();
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), DWORD(FALSE));
    EXPECT_EQ(stageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(stageState(1, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
    // Unbinds the texture before its reference is given back, so the stage is not left pointing at
    // it.
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(RenderHelpersTest, ColourWriteMaskKeepsTheMaskedChannels)
{
    plainDrawing();
    setColorWriteMask(true, false, true, false);
    // Red 1 and blue 4 make 5.
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), 5u);
    // The source has full green and zero alpha. The green of 00 and alpha of FF in the result are
    // therefore the background's, kept by the mask.
    drawWholeScreen(0x00FFFFFFu);
    EXPECT_EQ(centre(), 0xFFFF00FFu) << "green or alpha was written";
    setColorWriteRGB();
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), 7u);
}

TEST_F(RenderHelpersTest, StencilMasksLaterDrawing)
{
    plainDrawing();
    enableStencil();
    setStencilFunc(D3DCMP_ALWAYS, 1, 0xFF);
    // Marks every pixel the next quad covers with the reference value 1. The first two operations
    // apply when the stencil or the depth test fails.
    setStencilOps(D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_REPLACE);
    // Keeps the marking quad out of the colour target, so that it changes the stencil alone.
    setColorWriteMask(false, false, false, false);
    drawRect(0, 0, float(screenWidth / 2), float(screenHeight), kRenderHelpersWhite);
    setColorWriteRGB();
    // From here on, drawing passes only where the mark is 1, the left half. Keeping the value on
    // every outcome leaves the mask usable for further drawing.
    setStencilFunc(D3DCMP_EQUAL, 1, 0xFF);
    setStencilOps(D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    EXPECT_EQ(renderState(D3DRS_STENCILWRITEMASK), 0xFFu);
    drawWholeScreen(kRenderHelpersRed);
    EXPECT_EQ(pixelAt(8, 8), kRenderHelpersRed);
    EXPECT_EQ(pixelAt(screenWidth - 8, 8), kBackground);
    disableStencil();
    drawWholeScreen(kRenderHelpersGreen);
    // With the stencil off, the unmarked right half can be drawn again.
    EXPECT_EQ(pixelAt(screenWidth - 8, 8), kRenderHelpersGreen);
}

TEST_F(RenderHelpersTest, WireframeFillDrawsOnlyTheEdges)
{
    plainDrawing();
    setWireframeFill();
    // The shared diagonal runs from (56, 8) to (8, 40). It crosses x = 20 at y = 32 and x = 44 at
    // y = 16, well away from the two points checked below.
    drawRect(8, 8, 56, 40, kRenderHelpersWhite);
    // Away from the outline and from the diagonal between the two triangles.
    EXPECT_EQ(pixelAt(20, 16), kBackground);
    EXPECT_EQ(pixelAt(44, 34), kBackground);
    EXPECT_EQ(pixelAt(32, 8), kRenderHelpersWhite);
    setSolidFill();
    drawRect(8, 8, 56, 40, kRenderHelpersWhite);
    EXPECT_EQ(pixelAt(20, 16), kRenderHelpersWhite);
}

TEST_F(RenderHelpersTest, FogStatesAreExponentialSquaredVertexFog)
{
    enableFog(0x80FF0000u, 1500.0f, 5000.0f, 0.05f);
    EXPECT_EQ(renderState(D3DRS_FOGENABLE), DWORD(TRUE));
    // The alpha byte of the given colour, 0x80, is dropped.
    EXPECT_EQ(renderState(D3DRS_FOGCOLOR), 0x00FF0000u);
    // Direct3D stores these floats as raw bits in a DWORD, so they must be converted back before
    // comparing.
    EXPECT_EQ(stateValueToFloat(renderState(D3DRS_FOGSTART)), 1500.0f);
    EXPECT_EQ(stateValueToFloat(renderState(D3DRS_FOGEND)), 5000.0f);
    EXPECT_EQ(stateValueToFloat(renderState(D3DRS_FOGDENSITY)), 0.05f);
    EXPECT_EQ(renderState(D3DRS_FOGVERTEXMODE), DWORD(D3DFOG_EXP2));
    // The table mode has to be off, since Direct3D would otherwise compute fog per pixel instead
    // of per vertex.
    EXPECT_EQ(renderState(D3DRS_FOGTABLEMODE), DWORD(D3DFOG_NONE));
    disableFog();
    EXPECT_EQ(renderState(D3DRS_FOGENABLE), DWORD(FALSE));
}

TEST_F(RenderHelpersTest, SamplerFunctionsSetTheirStage)
{
    // A stage other than 0 is used so that a function ignoring its argument would be noticed, here
    // and in the last check on stage 0.
    const DWORD stage = 2;
    setPointFilter(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(samplerState(stage, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    setLinearFilter(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(samplerState(stage, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    setMipFilterPoint(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_POINT));
    disableMipFilter(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    // The bias is passed as the bit pattern of a float. A plain integer conversion would turn -0.5
    // into 0.
    setMipLodBias(stage, floatToStateValue(-0.5f));
    EXPECT_EQ(stateValueToFloat(samplerState(stage, D3DSAMP_MIPMAPLODBIAS)), -0.5f);
    setClampAddressing(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(samplerState(stage, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    setWrapAddressing(stage);
    EXPECT_EQ(samplerState(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(samplerState(stage, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(samplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP)) << "another stage changed";
}

TEST_F(RenderHelpersTest, FilteringAndAddressingShowInTheSampledPixels)
{
    plainDrawing();
    // Two texels, black then white, stretched over twice the screen width.
    platform::Direct3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
    // Both texels lie in the first and only row, so the row pitch is not needed.
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF000000u;
    static_cast<uint32_t*>(locked.pBits)[1] = kRenderHelpersWhite;
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    disableMipFilter(0);

    setPointFilter(0);
    setWrapAddressing(0);
    drawScreenQuad(2.0f, 0.0f, kRenderHelpersWhite); // u from 0 to about 2
    const std::vector<uint32_t> wrapped = frame();
    // Columns 8, 24 and 40 sample at about u = 0.25, 0.75 and 1.25. When wrapped, 1.25 reads as
    // 0.25 and is black again. When clamped, it stays on the white edge texel, which the next step
    // checks at the same column.
    EXPECT_TRUE(rgbNear(wrapped[24 * screenWidth + 8], 0));
    EXPECT_TRUE(rgbNear(wrapped[24 * screenWidth + 24], kRenderHelpersWhite));
    EXPECT_TRUE(rgbNear(wrapped[24 * screenWidth + 40], 0)) << "the texture did not repeat";

    setClampAddressing(0);
    drawScreenQuad(2.0f, 0.0f, kRenderHelpersWhite);
    EXPECT_TRUE(rgbNear(pixelAt(40, 24), kRenderHelpersWhite)) << "the edge texel was not repeated";

    setLinearFilter(0);
    drawScreenQuad(1.0f, 0.0f, kRenderHelpersWhite); // u from 0 to about 1: the middle blends both texels
    const uint32_t middle = pixelAt(screenWidth / 2, 24);
    // Halfway between black and white lies near 0x80. The wide limits allow for the exact sample
    // position but rule out either texel by itself.
    EXPECT_GT(middle & 0xFF, 0x40u);
    EXPECT_LT(middle & 0xFF, 0xC0u);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(RenderHelpersTest, ScreenStripsWithoutATextureEmptyStageZero)
{
    plainDrawing();
    platform::Direct3DTexture9* texture = makeTexture(kRenderHelpersGreen);
    device->SetTexture(0, texture);
    // Drawing with a null texture unbinds the green one, so the red vertex colour appears
    // unmodified.
    drawWholeScreen(kRenderHelpersRed);
    EXPECT_EQ(stageTexture(0), nullptr);
    EXPECT_EQ(centre(), kRenderHelpersRed);
    // Nothing needs unbinding here because the drawing has already emptied the stage.
    texture->Release();
}

TEST_F(RenderHelpersTest, TriangleStripsWithoutATextureKeepStageZero)
{
    plainDrawing();
    platform::Direct3DTexture9* texture = makeTexture(kRenderHelpersGreen);
    device->SetTexture(0, texture);
    D3DMATRIX identity{};
    // The matrix was zeroed above, so setting the diagonal completes it. With identity view and
    // projection, the corners at -1 and 1 span the whole target.
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_PROJECTION, identity);
    TQuadVertex quad[4];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = TPoint(corners[i][0], corners[i][1], 0.5f);
        quad[i].colour = kRenderHelpersWhite;
    }
    // A null texture has a different meaning here than for screen strips: whatever is on stage 0
    // stays and is used. Callers that want no texture must unbind it themselves.
    drawTriangleStrip(quad, nullptr, 2);
    EXPECT_EQ(stageTexture(0), texture);
    EXPECT_EQ(centre(), kRenderHelpersGreen);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(RenderHelpersTest, GivenTexturesGoOnStageZero)
{
    plainDrawing();
    // The raw texture is handed to the CTexture, and the test makes no Release call of its own for
    // it.
    CTexture texture(makeTexture(kRenderHelpersGreen));
    // Paints the target red and empties stage 0, so the green can come only from the texture given
    // to the next call.
    drawWholeScreen(kRenderHelpersRed);
    const TScreenVertex screenQuad[4] = {screenVertex(0, 0, 0, kRenderHelpersWhite), screenVertex(float(screenWidth), 0, 0, kRenderHelpersWhite),
                                         screenVertex(0, float(screenHeight), 0, kRenderHelpersWhite),
                                         screenVertex(float(screenWidth), float(screenHeight), 0, kRenderHelpersWhite)};
    drawScreenTriangleStrip(screenQuad, &texture, 2);
    EXPECT_EQ(stageTexture(0), texture.getD3DTexture());
    EXPECT_EQ(centre(), kRenderHelpersGreen);

    // Undoes the first half, as a texture still bound or pixels still green would hide a failure
    // of the second call.
    device->SetTexture(0, nullptr);
    clearTargetAndDepth(kBackground);
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_PROJECTION, identity);
    TQuadVertex quad[4];
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        quad[i].position = TPoint(corners[i][0], corners[i][1], 0.5f);
        quad[i].colour = kRenderHelpersWhite;
    }
    drawTriangleStrip(quad, &texture, 2);
    EXPECT_EQ(stageTexture(0), texture.getD3DTexture());
    EXPECT_EQ(centre(), kRenderHelpersGreen);
    device->SetTexture(0, nullptr);
}

TEST_F(RenderHelpersTest, ColouredStripsDrawVertexColoursAndRestoreModulation)
{
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // One float longer than position and colour need: 20 bytes instead of 16. Stepping by the
    // wrong size would read padding and colours as coordinates.
    struct PaddedVertex {
        float x, y, z;
        D3DCOLOR colour;
        float padding;
    };
    // A stride of -1 stands for the size of TColouredVertex, while any other layout must pass its
    // own size.
    for (int stride : {-1, int(sizeof(PaddedVertex))}) {
        SCOPED_TRACE(stride);
        plainDrawing();
        clearTargetAndDepth(kBackground);
        device->SetTransform(D3DTS_VIEW, identity);
        device->SetTransform(D3DTS_PROJECTION, identity);
        platform::Direct3DTexture9* texture = makeTexture(kRenderHelpersGreen);
        device->SetTexture(0, texture);
        // With a factor of 0, this argument would turn the strip black, so red proves that the
        // call sets up its own stages. It must also leave them at the modulation defaults checked
        // below.
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
        const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        if (stride < 0) {
            TColouredVertex strip[4];
            for (int i = 0; i < 4; ++i)
                strip[i] = TColouredVertex(TPoint(corners[i][0], corners[i][1], 0.5f), kRenderHelpersRed);
            drawColouredTriangleStrip(strip, 2, stride);
        } else {
            PaddedVertex strip[4];
            for (int i = 0; i < 4; ++i)
                strip[i] = {corners[i][0], corners[i][1], 0.5f, kRenderHelpersRed, 0.0f};
            drawColouredTriangleStrip(strip, 2, stride);
        }
        EXPECT_EQ(centre(), kRenderHelpersRed);
        EXPECT_EQ(stageTexture(0), nullptr);
        EXPECT_EQ(stageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(stageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
        EXPECT_EQ(stageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
        EXPECT_EQ(stageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
        EXPECT_EQ(renderState(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
        texture->Release();
    }
}

TEST_F(RenderHelpersTest, LinesAndPointsDrawUntextured)
{
    plainDrawing();
    platform::Direct3DTexture9* texture = makeTexture(kRenderHelpersGreen);
    device->SetTexture(0, texture);
    const D3DMATRIX identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_PROJECTION, identity);
    // y = 0 in clip space is the middle row.
    const TColouredVertex line[2] = {{TPoint(-1, 0, 0.5f), kRenderHelpersRed}, {TPoint(1, 0, 0.5f), kRenderHelpersRed}};
    drawLineList(line, 1);
    EXPECT_EQ(stageTexture(0), nullptr);
    std::vector<uint32_t> pixels = frame();
    EXPECT_TRUE(colourNear(pixels, 16, screenHeight / 2, kRenderHelpersRed));
    EXPECT_TRUE(colourNear(pixels, 48, screenHeight / 2, kRenderHelpersRed));

    // Binds the texture again, since the line list above emptied stage 0.
    device->SetTexture(0, texture);
    // Three points make two segments. Clip coordinates -0.5 and 0.5 fall on columns 16 and 48, and
    // y = 0.5 falls on row 12, so the vertical part crosses (16, 18) and the horizontal part (32,
    // 12).
    const TColouredVertex strip[3] = {{TPoint(-0.5f, -0.5f, 0.5f), kRenderHelpersBlue}, {TPoint(-0.5f, 0.5f, 0.5f), kRenderHelpersBlue}, {TPoint(0.5f, 0.5f, 0.5f), kRenderHelpersBlue}};
    drawLineStrip(strip, 2);
    pixels = frame();
    EXPECT_TRUE(colourNear(pixels, 16, 18, kRenderHelpersBlue)) << "first segment (vertical)";
    EXPECT_TRUE(colourNear(pixels, 32, 12, kRenderHelpersBlue)) << "second segment (horizontal)";

    const TColouredVertex point{TPoint(0.5f, -0.5f, 0.5f), kRenderHelpersWhite};
    drawPoints(&point, 1, 5.0f);
    EXPECT_EQ(stateValueToFloat(renderState(D3DRS_POINTSIZE)), 5.0f);
    // A point of size 5 covers 5 x 5 = 25 pixels around column 48, row 36. The counted box leaves
    // a margin around it and stays clear of the lines drawn before.
    EXPECT_EQ(countDrawn(frame(), 44, 30, 53, 39), 25);

    const TScreenVertex screenPoint = screenVertex(8, 40, 0, kRenderHelpersGreen);
    drawScreenPoints(&screenPoint, 1, 3.0f);
    // Size 3 gives 3 x 3 = 9 pixels, counted in a box that ends short of the vertical line at
    // column 16.
    EXPECT_EQ(countDrawn(frame(), 4, 36, 13, 45), 9);
    texture->Release();
}

TEST_F(RenderHelpersTest, NothingIsDrawnForCountsBelowOne)
{
    // The counts are signed, so zero and negative values both have to be turned away. The last two
    // calls pass null vertices as well, which must then not be read.
    plainDrawing();
    const TColouredVertex line[2] = {{TPoint(-1, 0, 0.5f), kRenderHelpersRed}, {TPoint(1, 0, 0.5f), kRenderHelpersRed}};
    drawLineList(line, 0);
    drawLineStrip(line, -3);
    drawPoints(line, -1, 4.0f);
    drawColouredTriangleStrip(line, -2);
    drawScreenTriangleStrip(nullptr, nullptr, 0);
    drawTriangleStrip(nullptr, nullptr, -1);
    EXPECT_EQ(countDrawn(frame(), 0, 0, screenWidth, screenHeight), 0);
}

TEST_F(RenderHelpersTest, CullingFollowsTheFaceCullingSwitch)
{
    // Puts the test's context behind the engine instance. Without it, the switch set below would
    // not be seen.
    useEngine();
    struct Case {
        bool switchOn;
        void (*apply)();
        D3DCULL expected;
    };
    // With the switch on, each function sets its own mode and restoring means counter-clockwise.
    // With it off, all three give no culling. disableCulling turns culling off even when the
    // switch is on.
    const Case cases[] = {
        {true, setCullCCW, D3DCULL_CCW},   {true, setCullCW, D3DCULL_CW},       {true, restoreFaceCulling, D3DCULL_CCW},
        {false, setCullCCW, D3DCULL_NONE}, {false, setCullCW, D3DCULL_NONE},     {false, restoreFaceCulling, D3DCULL_NONE},
        {true, disableCulling, D3DCULL_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch " << c.switchOn << " expecting " << c.expected);
        context.r_face_culling = c.switchOn;
        // A known start, so a clockwise or counter-clockwise mode found afterwards was set by the
        // call.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        c.apply();
        EXPECT_EQ(isFaceCullingEnabled(), c.switchOn);
        EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(c.expected));
    }
}

TEST_F(RenderHelpersTest, CulledFacesAreNotDrawn)
{
    useEngine();
    plainDrawing();
    // Counter-clockwise on screen: a back face.
    const TScreenVertex backFacing[3] = {screenVertex(8, 8, 0, kRenderHelpersRed), screenVertex(8, 40, 0, kRenderHelpersRed), screenVertex(56, 8, 0, kRenderHelpersRed)};
    setCullCCW();
    drawScreenTriangleStrip(backFacing, nullptr, 1);
    // Screen strips go through culling like any other triangles, even though their vertices are
    // already transformed.
    EXPECT_EQ(countDrawn(frame(), 0, 0, screenWidth, screenHeight), 0);
    context.r_face_culling = false;
    // The switch is consulted when a culling function is called, so the call is repeated after
    // changing it.
    setCullCCW();
    drawScreenTriangleStrip(backFacing, nullptr, 1);
    EXPECT_EQ(pixelAt(16, 16), kRenderHelpersRed);
}

TEST_F(RenderHelpersTest, FaceCullingReadsAsOnWithoutAnEngine)
{
    // Confirms that no earlier test left an engine behind, since that engine's switch would decide
    // the result.
    ASSERT_EQ(CEngine::instance(), nullptr);
    EXPECT_TRUE(isFaceCullingEnabled());
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    setCullCW();
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
}

TEST_F(RenderHelpersTest, RenderModesSetTheirStates)
{
    useEngine();
    struct Case {
        int mode;
        // The address value is checked for both U and V, and all states belong to stage 0 where
        // they have a stage.
        DWORD zWrite, zEnable, blend, cull, address, alphaOp;
    };
    const Case cases[] = {
        {0, TRUE, D3DZB_TRUE, FALSE, D3DCULL_CCW, D3DTADDRESS_WRAP, D3DTOP_SELECTARG1},
        {1, FALSE, D3DZB_TRUE, FALSE, D3DCULL_NONE, D3DTADDRESS_WRAP, D3DTOP_SELECTARG1},
        {2, FALSE, D3DZB_FALSE, TRUE, D3DCULL_NONE, D3DTADDRESS_CLAMP, D3DTOP_MODULATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each mode is entered from the next one round (0 from 1, 1 from 2, 2 from 0), so states
        // shared with the starting mode cannot hide one that was not set.
        setRenderMode(context, (c.mode + 1) % 3); // start from another mode
        setRenderMode(context, c.mode);
        EXPECT_EQ(context.renderMode, c.mode);
        EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), c.zWrite);
        EXPECT_EQ(renderState(D3DRS_ZENABLE), c.zEnable);
        EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), c.blend);
        EXPECT_EQ(renderState(D3DRS_CULLMODE), c.cull);
        EXPECT_EQ(samplerState(0, D3DSAMP_ADDRESSU), c.address);
        EXPECT_EQ(samplerState(0, D3DSAMP_ADDRESSV), c.address);
        EXPECT_EQ(stageState(0, D3DTSS_ALPHAOP), c.alphaOp);
    }
    // An unknown mode is recorded in the context but leaves the depth write state as mode 2 set
    // it.
    const DWORD zWrite = renderState(D3DRS_ZWRITEENABLE);
    setRenderMode(context, 7);
    EXPECT_EQ(context.renderMode, 7);
    EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), zWrite);
}

TEST_F(RenderHelpersTest, SolidModeLeavesCullingOffWhenTheSwitchIsOff)
{
    useEngine();
    context.r_face_culling = false;
    // Goes through mode 2 first, so that mode 0 is a real change. Mode 0 then asks for culling
    // through the switch and does not set it directly.
    setRenderMode(context, 2);
    setRenderMode(context, 0);
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
}

// The debug font comes from the game's data when it holds the face.
class DebugFontFileTest : public RenderHelpersTest {
protected:
    // The base class makes its font before the folder changes, so each test must call
    // initRenderHelpers again to have the new data folder searched.
    void SetUp() override
    {
        RenderHelpersTest::SetUp();
        previousFolder = std::filesystem::current_path();
        // The process id keeps test programs that run at the same time out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("velmora_font_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "data" / "fonts");
        // The font is looked up by a path relative to the current folder, so moving there is what
        // brings the test's file into play.
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // Goes back first, as the folder should not be removed while it is still the current one.
        // Later tests also rely on the original folder for their own relative paths.
        std::filesystem::current_path(previousFolder);
        std::filesystem::remove_all(folder);
        RenderHelpersTest::TearDown();
    }

    std::filesystem::path previousFolder;
    std::filesystem::path folder;
};

TEST_F(DebugFontFileTest, AFontFileInTheDataIsUsed)
{
    // The contents can be any readable font: what matters is that a file stands under the name the
    // helpers look for.
    std::filesystem::copy_file(platform::kDefaultFontFile, "data/fonts/sahara-normal.ttf");
    initRenderHelpers(device);
    ASSERT_NE(getDebugFont(), nullptr);
    platform::D3DXFONT_DESC description;
    getDebugFont()->GetDesc(description);
    // A font loaded from a file reports its path as the face name, which tells it apart from the
    // fallback by plain name.
    EXPECT_EQ(description.FaceName, "data/fonts/sahara-normal.ttf");
}

TEST_F(DebugFontFileTest, AnUnreadableFontIsReportedAndTextIsSkipped)
{
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the helpers read it.
    std::ofstream("data/fonts/sahara-normal.ttf") << "not a font";
    CWarningLog warnings;
    // Gives the depth function a wrong value, to show that the default states are still set when
    // the font fails.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    initRenderHelpers(device);
    // The font made during SetUp must be gone too, not kept as a substitute.
    EXPECT_EQ(getDebugFont(), nullptr);
    EXPECT_TRUE(warnings.contains("initRenderHelpers: the debug font")) << (warnings.all().empty() ? "" : warnings.all()[0]);
    EXPECT_EQ(renderState(D3DRS_ZFUNC), DWORD(D3DCMP_LESS)) << "the default states were skipped";
    // Both text functions must cope with a missing font, since a bad font file should cost the
    // debug text and not the program.
    EXPECT_EQ(drawText(2, 2, kRenderHelpersWhite, "%s", "still running"), 0);
    drawText3D(TPoint(), context, kRenderHelpersWhite, "nothing");
    EXPECT_EQ(countDrawn(frame(), 0, 0, screenWidth, screenHeight), 0);
}

} // namespace
