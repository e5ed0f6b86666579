/*
 * Draws into textures on a test device and reads the pixels back to prove that rendering lands
 * where it should. A target is made by create, opened by beginScene, drawn into, closed by
 * endScene, and then read through a system memory copy or drawn onto the back buffer. Calls that
 * break that order are tested as well, and they answer D3DERR_INVALIDCALL. Other cases cover the
 * choice of size, a device reset, the managed copy and a target that stands for the back buffer
 * itself.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/RenderTarget.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kRenderTargetClearColour = 0xFF000080;
constexpr D3DCOLOR kRenderTargetRed = 0xFFFF0000;
constexpr D3DCOLOR kRenderTargetGreen = 0xFF00FF00;

class RenderTargetTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        useVertexColours();
    }

    // A pixel of what was drawn into the render texture.
    uint32_t texturePixel(const CRenderTexture& target, int x, int y)
    {
        // GetRenderTargetData needs a system memory surface of the same size and format as its
        // source, hence the target's own size and the A8R8G8B8 that its texture has.
        platform::Direct3DSurface9* memory = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(UINT(target.getWidth()), UINT(target.getHeight()), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &memory),
                  S_OK);
        EXPECT_EQ(device->GetRenderTargetData(target.getSurface(), memory), S_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Pitch counts bytes and may exceed width * 4, so the row is found on a byte pointer and x
        // is applied after the cast to whole pixels.
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
        memory->UnlockRect();
        memory->Release();
        return pixel;
    }

    // Draws a texture over the whole back buffer, its colours as they are.
    void drawTextured(const std::function<void()>& bind)
    {
        // The stage passes the texel alone, so the quad's white plays no part. The viewport has to
        // cover the back buffer beforehand, as nothing here sets it.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        bind();
        drawScreenRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
        device->SetTexture(0, nullptr);
        useVertexColours();
    }
};

struct SizeCase {
    int requestedWidth, requestedHeight;
    int width, height;
};

class RenderTextureSizes : public RenderTargetTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RenderTextureSizes, FollowTheRequestOrTheBackBuffer)
{
    CRenderTexture target(GetParam().requestedWidth, GetParam().requestedHeight);
    ASSERT_TRUE(target.create(context));
    EXPECT_EQ(target.getWidth(), GetParam().width);
    EXPECT_EQ(target.getHeight(), GetParam().height);
    ASSERT_NE(target.getTexture(), nullptr);
    EXPECT_EQ(target.getTexture()->width(), UINT(GetParam().width));
    EXPECT_EQ(target.getTexture()->format(), D3DFMT_A8R8G8B8);
}

// A requested width of -1 takes both sides from the back buffer, so the 100 in the second case is
// ignored. In the last case each side is raised by itself: 0 becomes 512 and 600 becomes 1024.
INSTANTIATE_TEST_SUITE_P(Requests, RenderTextureSizes,
                         ::testing::Values(SizeCase{-1, -1, 64, 48}, SizeCase{-1, 100, 64, 48}, SizeCase{32, 16, 32, 16},
                                           // A refused size is tried again with both sides at the next power
                                           // of two from 512.
                                           SizeCase{0, 0, 512, 512}, SizeCase{0, 600, 512, 1024}));

TEST(RenderTextureRetry, TakesTheNextPowerOfTwoFrom512AndGivesUpFrom4096)
{
    // The result is the first power of two above the size, so 512 gives 1024 and not 512. From
    // 4096 on it is 0, which means no further try.
    const std::pair<int, int> cases[] = {{0, 512},     {1, 512},     {511, 512},   {512, 1024}, {800, 1024},
                                         {1024, 2048}, {2047, 2048}, {4095, 4096}, {4096, 0},   {10000, 0}};
    for (const auto& [size, retry] : cases)
        EXPECT_EQ(CRenderTexture::retrySize(size), retry) << size;
}

// A card whose textures are at most 2048 pixels wide and high.
class SmallTextureCardTest : public RenderTargetTest {
protected:
    void describe(D3DCAPS9& caps) override { caps.MaxTextureWidth = caps.MaxTextureHeight = 2048; }
};

TEST_F(SmallTextureCardTest, ASizeRefusedTwiceLeavesNoTexture)
{
    // 3000 x 100 exceeds the card's 2048, and so does its retry, 4096 x 512. For a side of 4096
    // the retry size is already 0.
    for (const auto& [width, height] : {std::pair<int, int>{3000, 100}, std::pair<int, int>{4096, 64}}) {
        CRenderTexture target(width, height);
        EXPECT_FALSE(target.create(context));
        EXPECT_EQ(target.getTexture(), nullptr);
        EXPECT_EQ(target.getSurface(), nullptr);
        EXPECT_EQ(target.beginScene(), D3DERR_INVALIDCALL);
        EXPECT_FALSE(target.isInScene());
    }
}

TEST_F(RenderTargetTest, RendersIntoTheTextureAndGivesTheBackBufferBack)
{
    CRenderTexture target(32, 32);
    ASSERT_TRUE(target.create(context));
    clear(kRenderTargetClearColour);
    // Off-centre and smaller than the back buffer, so that a viewport merely set to full size by
    // endScene would not pass for the restored one.
    D3DVIEWPORT9 corner{8, 8, 40, 30, 0.0f, 1.0f};
    device->SetViewport(corner);

    ASSERT_EQ(target.beginScene(), S_OK);
    D3DVIEWPORT9 inside;
    device->GetViewport(inside);
    EXPECT_EQ(inside.Width, 32u) << "the scene covers the whole texture";
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kRenderTargetGreen, 1.0f, 0);
    drawScreenRect(0, 0, 16, 16, kRenderTargetRed);
    ASSERT_EQ(target.endScene(), S_OK);

    D3DVIEWPORT9 after;
    device->GetViewport(after);
    EXPECT_EQ(after.X, corner.X);
    EXPECT_EQ(after.Width, corner.Width);
    EXPECT_EQ(after.Height, corner.Height);
    EXPECT_TRUE(near(pixelAt(20, 20), kRenderTargetClearColour)) << "nothing reached the back buffer";
    EXPECT_TRUE(near(texturePixel(target, 4, 4), kRenderTargetRed));
    EXPECT_TRUE(near(texturePixel(target, 24, 24), kRenderTargetGreen));

    // endScene brought the corner viewport back, so the full one is set before the textured draw.
    // The 32 x 32 texture is stretched to 64 x 48: pixel (8, 6) shows texel (4, 4), red, and (48,
    // 36) shows (24, 24), green.
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    drawTextured([&] { target.setTexture(0); });
    EXPECT_TRUE(near(pixelAt(8, 6), kRenderTargetRed));
    EXPECT_TRUE(near(pixelAt(48, 36), kRenderTargetGreen));
}

TEST_F(RenderTargetTest, DrawingIntoTheTextureUsesTheDepthOfTheScene)
{
    CRenderTexture target(-1, -1);
    ASSERT_TRUE(target.create(context));
    clear(kRenderTargetClearColour);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    drawScreenRect(0, 0, 32, kHeight, kRenderTargetRed, 0.2f);

    ASSERT_EQ(target.beginScene(), S_OK);
    // Clears colour alone, so the depth 0.2 that the red quad left in columns 0 to 31 survives.
    // The green quad's 0.5 fails LESSEQUAL there and passes in the right half.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kRenderTargetClearColour, 1.0f, 0);
    drawScreenRect(0, 0, kWidth, kHeight, kRenderTargetGreen, 0.5f);
    ASSERT_EQ(target.endScene(), S_OK);

    EXPECT_TRUE(near(texturePixel(target, 16, 24), kRenderTargetClearColour)) << "hidden behind the nearer quad of the scene";
    EXPECT_TRUE(near(texturePixel(target, 48, 24), kRenderTargetGreen));
}

TEST_F(RenderTargetTest, ScenesDoNotNest)
{
    CRenderTexture target(16, 16);
    ASSERT_TRUE(target.create(context));
    EXPECT_EQ(target.endScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(target.beginScene(), S_OK);
    // The refused second begin must leave the open scene as it was, so that the endScene below
    // still succeeds.
    EXPECT_EQ(target.beginScene(), D3DERR_INVALIDCALL);
    EXPECT_TRUE(target.isInScene());
    EXPECT_EQ(target.endScene(), S_OK);
    platform::Direct3DSurface9* current = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &current), S_OK);
    EXPECT_NE(current, target.getSurface()) << "the back buffer is the target again";
    current->Release();
}

TEST_F(RenderTargetTest, IsMadeAgainAfterADeviceReset)
{
    CRenderTexture target(-1, -1);
    ASSERT_TRUE(target.create(context));
    ASSERT_EQ(target.beginScene(), S_OK);
    // Render target textures live in the default pool, and Reset fails while such resources exist,
    // so release comes first, even with a scene open. The same object is then created anew.
    target.release();
    EXPECT_FALSE(target.isInScene()) << "releasing ends the scene";
    EXPECT_EQ(target.getTexture(), nullptr);
    device->simulateDeviceLoss();
    ASSERT_EQ(device->Reset(params), S_OK);
    useVertexColours();
    ASSERT_TRUE(target.create(context));
    ASSERT_EQ(target.beginScene(), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kRenderTargetGreen, 1.0f, 0);
    ASSERT_EQ(target.endScene(), S_OK);
    EXPECT_TRUE(near(texturePixel(target, 10, 10), kRenderTargetGreen));
}

TEST_F(RenderTargetTest, AManagedCopyKeepsThePictureWithAFullMipChain)
{
    CRenderTexture target(32, 16);
    ASSERT_TRUE(target.create(context));
    ASSERT_EQ(target.beginScene(), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kRenderTargetGreen, 1.0f, 0);
    drawScreenRect(0, 0, 16, 16, kRenderTargetRed);
    ASSERT_EQ(target.endScene(), S_OK);

    CTextureManager textures;
    textures.setRenderContext(&context);
    std::unique_ptr<CTexture> copy(target.makeManagedCopy(textures, "TMPBillboard"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isLoaded());
    platform::Direct3DTexture9* texture = copy->getD3DTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->pool(), D3DPOOL_MANAGED);
    // The levels are 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1: the shorter side stays at 1
    // while the longer one goes on halving.
    EXPECT_EQ(texture->GetLevelCount(), 6u) << "32 x 16 down to 1 x 1";
    // With the render texture gone, the picture drawn below has to come from the copy's own
    // pixels. Its 16 red columns of 32 stretch to columns 0 to 31 of the back buffer.
    target.release();
    clear(kRenderTargetClearColour);
    drawTextured([&] { copy->set(0); });
    EXPECT_TRUE(near(pixelAt(8, 24), kRenderTargetRed, 4));
    EXPECT_TRUE(near(pixelAt(56, 24), kRenderTargetGreen, 4));
}

TEST_F(RenderTargetTest, AReleasedTargetMakesNoCopy)
{
    CRenderTexture target(8, 8);
    ASSERT_TRUE(target.create(context));
    target.release();
    CTextureManager textures;
    EXPECT_EQ(target.makeManagedCopy(textures, ""), nullptr);
}

TEST_F(RenderTargetTest, TheBackBufferTargetIsTheDeviceScene)
{
    CBackBufferTarget target;
    EXPECT_EQ(target.beginScene(), D3DERR_INVALIDCALL) << "not created yet";
    ASSERT_TRUE(target.create(context));
    EXPECT_EQ(target.getWidth(), kWidth);
    EXPECT_EQ(target.getHeight(), kHeight);
    EXPECT_EQ(target.beginScene(), S_OK);
    // The device refuses a second BeginScene while one is open, which shows that the target opened
    // the device's own scene and did not just set a flag.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL) << "the device's scene runs";
    EXPECT_EQ(target.endScene(), S_OK);
    EXPECT_EQ(target.endScene(), D3DERR_INVALIDCALL);
}

} // namespace
