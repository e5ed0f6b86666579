/*
 * Draws blob shadows through CShadowBatch onto a white ground and compares pixels read back with
 * values computed from the shadow texture itself. Each frame follows the same path: startFrame
 * sets the camera and render states and clears the picture and statistics, addShadow queues quads,
 * and render draws and empties the queue. Further tests cover the shadow switch, timing, the
 * texture's load count and a device reset. The last test needs no device and checks the shape of
 * the texture file.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cameras/Camera.h"
#include "engine/math/Matrix.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TGAImage.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kGround = 0xFFFFFFFFu;
const char kShadowFile[] = "data/textures/shadow.tga";

// Blob shadows on a white ground seen from above through a real camera, drawn
// with the game's shadow texture.
class ShadowBatchTest : public ShaderDeviceFixture {
protected:
    // The order matters: the batch takes the shader manager by reference and the texture by
    // pointer, so both are ready before it. The image is loaded a second time on its own because
    // darkenedGround needs its alpha values on the CPU.
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        shaders = std::make_unique<CShaderManager>();
        shaders->readHardwareFeatures(context);
        ASSERT_TRUE(shaders->loadVertexShaderFVF("Billboards3D", D3DFVF_XYZB1 | D3DFVF_TEX1, "billboards3D.vsh"));
        shadowTexture = std::make_unique<CTexture>(kShadowFile, "shadow");
        ASSERT_TRUE(shadowTexture->LoadTextures(context));
        ASSERT_TRUE(shadowImage.load(kShadowFile));
        shadows = std::make_unique<CShadowBatch>(*shaders);
        shadows->setTexture(shadowTexture.get());
        // Half the picture height is 2 units at the ground, 10 units below.
        camera.setProjection(2.0f * std::atan(0.2f), float(kWidth) / float(kHeight), 1.0f, 100.0f);
        // The eye stands slightly off the vertical, so the view direction is not exactly straight
        // down.
        camera.lookAt(TPoint(0, 10, -0.01f), TPoint(0, 0, 0));
        startFrame();
        warnings.clear();
    }
    void TearDown() override
    {
        // Teardown runs against the order of setup: the texture is unbound, then the batch goes
        // while the texture and shader manager it uses still exist, and the device fixture goes
        // last.
        device->SetTexture(0, nullptr);
        shadows.reset();
        shadowTexture.reset();
        CShaderManager::unsetShaders();
        shaders.reset();
        ShaderDeviceFixture::TearDown();
    }

    // Has to precede each frame a test measures. It resets the counters, so a later check counts
    // only that frame's draws, and it wipes the shadows of the frame before.
    void startFrame()
    {
        camera.apply(context, false);
        setRenderMode(context, 0);
        setModulateTextureStages();
        clear(kGround);
        context.stats[0].reset();
    }

    // A shadow as the level environment queues it: a quad on the ground of
    // the given length (along x) and width (along z).
    static TBillboard shadowAt(float x, float z, float opacity, float length = 2.0f, float width = 2.0f)
    {
        TBillboard shadow;
        // Lifted 0.06 above the ground plane. The position is the quad's centre and the axes are
        // full lengths: at x = -1.2 with length 2 the quad reaches from -2.2 to -0.2.
        shadow.position = TPoint(x, 0.06f, z);
        shadow.colour = TColor(1, 1, 1, opacity);
        shadow.firstAxis = TPoint(length, 0, 0);
        shadow.secondAxis = TPoint(0, 0, width);
        return shadow;
    }

    // Where a ground point lands on screen.
    std::pair<int, int> pixelOf(const TPoint& point) const
    {
        // Maps -1..1 to pixels, with y turned over because screen rows count downwards. A point
        // projected to (0, 0) lands at half the width and half the height.
        const TPoint clip = camera.getViewProjection().transformCoord(point);
        return {int(std::lround((clip.x + 1.0f) * 0.5f * kWidth)), int(std::lround((1.0f - clip.y) * 0.5f * kHeight))};
    }
    uint32_t groundPixel(const std::vector<uint32_t>& pixels, float x, float z) const
    {
        const auto [column, row] = pixelOf(TPoint(x, 0, z));
        // A point outside the picture to the right or left could read a pixel of a neighbouring
        // row; at() throws only when the index leaves the whole buffer.
        return pixels.at(size_t(row) * kWidth + size_t(column));
    }
    // The ground under a shadow's centre: white darkened by the texture's
    // alpha there times the shadow's opacity.
    uint32_t darkenedGround(float opacity) const
    {
        // Four bytes per pixel with alpha as the fourth, hence the + 3.
        const size_t middle = size_t(shadowImage.height / 2) * size_t(shadowImage.width) + size_t(shadowImage.width / 2);
        const uint8_t alpha = shadowImage.getPixels()[middle * 4 + 3];
        // With alpha 255 and opacity 0.5 this is 255 x 0.5 = 127.5, rounded to 128, so the
        // expected pixel is 0xFF808080. At opacity 1 the same alpha gives black.
        const auto grey = uint32_t(std::lround(255.0f * (1.0f - float(alpha) / 255.0f * opacity)));
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    int counter(int index) const { return context.stats[0].counters[index]; }

    std::unique_ptr<CShaderManager> shaders;
    std::unique_ptr<CTexture> shadowTexture;
    std::unique_ptr<CShadowBatch> shadows;
    CTGAImage shadowImage;
    CCamera camera;
};

TEST_F(ShadowBatchTest, QueuedShadowsAreDrawnOnceInOnePassAndTheQueueEmptied)
{
    // The two quads cover x from -2.2 to -0.2 and from 0.2 to 2.2, so they do not overlap and each
    // pixel is darkened by one shadow at most. Different opacities show that each keeps its own
    // within the single draw call.
    shadows->addShadow(shadowAt(-1.2f, 0, 0.5f));
    shadows->addShadow(shadowAt(1.2f, 0, 1.0f));
    shadows->render(context);
    EXPECT_TRUE(shadows->getQueue().empty());
    std::vector<uint32_t> pixels = readBack();
    EXPECT_TRUE(near(groundPixel(pixels, -1.2f, 0), darkenedGround(0.5f), 8));
    EXPECT_TRUE(near(groundPixel(pixels, 1.2f, 0), darkenedGround(1.0f), 8));
    EXPECT_TRUE(near(groundPixel(pixels, -1.2f - 0.95f, 0.95f), kGround, 8)) << "the blob fades out before the quad's corner";
    // Both quads end at z = 1, so z = 1.6 lies clear of them.
    EXPECT_TRUE(near(groundPixel(pixels, 0, 1.6f), kGround, 1)) << "nothing outside the shadows";
    EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 1);
    EXPECT_EQ(counter(CBillboardBatch::kBillboardsCounter), 2);

    // The next frame queued nothing: nothing is drawn again.
    startFrame();
    shadows->render(context);
    pixels = readBack();
    EXPECT_TRUE(near(groundPixel(pixels, 1.2f, 0), kGround, 1));
    EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 0);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(ShadowBatchTest, WithShadowsSwitchedOffTheQueueIsDroppedUndrawn)
{
    context.r_shadows = false;
    shadows->addShadow(shadowAt(-1.2f, 0, 1.0f));
    shadows->render(context);
    EXPECT_TRUE(shadows->getQueue().empty()) << "the queue does not grow from frame to frame";
    EXPECT_TRUE(near(groundPixel(readBack(), -1.2f, 0), kGround, 1));
    EXPECT_EQ(counter(CBillboardBatch::kBillboardsCounter), 0);

    context.r_shadows = true;
    startFrame();
    // Queued on the other side from the dropped shadow, so a leftover from the switched-off frame
    // would show as a dark spot at x = -1.2.
    shadows->addShadow(shadowAt(1.2f, 0, 1.0f));
    shadows->render(context);
    const std::vector<uint32_t> pixels = readBack();
    EXPECT_TRUE(near(groundPixel(pixels, 1.2f, 0), darkenedGround(1.0f), 8)) << "this frame's shadow";
    EXPECT_TRUE(near(groundPixel(pixels, -1.2f, 0), kGround, 1)) << "not the one queued while switched off";
}

TEST_F(ShadowBatchTest, DrawingTimeAddsUpInTheFrameStatistics)
{
    // A reference into the live statistics, so each later read sees the current sum. No startFrame
    // comes between the renders, as it would reset the statistics.
    double& shadowTime = context.stats[0].timings[CShadowBatch::kShadowsTiming];
    shadows->render(context);
    EXPECT_EQ(shadowTime, 0.0) << "an empty queue takes no time";
    shadows->addShadow(shadowAt(0, 0, 1.0f));
    shadows->render(context);
    const double once = shadowTime;
    EXPECT_GT(once, 0.0);
    shadows->addShadow(shadowAt(0, 0, 1.0f));
    shadows->render(context);
    EXPECT_GT(shadowTime, once);
}

TEST_F(ShadowBatchTest, TheShadowTextureIsBoundOnTheBatchStageAndGivenBackAtTheEnd)
{
    shadows->addShadow(shadowAt(0, 0, 1.0f));
    shadows->render(context);
    platform::Direct3DTexture9* bound = nullptr;
    // GetTexture adds a reference to the surface it returns, which is why the test releases it
    // after comparing.
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, shadowTexture->getD3DTexture());
    if (bound)
        bound->Release();

    ASSERT_TRUE(shadowTexture->LoadTextures(context));
    // SetUp loaded the texture once and this is the second load, so a count of 2 means the batch
    // added none of its own: it took over the first. The extra load keeps the texture alive to be
    // counted after the batch is gone.
    ASSERT_EQ(shadowTexture->getReferenceCount(), 2);
    shadows.reset();
    EXPECT_EQ(shadowTexture->getReferenceCount(), 1) << "the batch's own load reference";
}

TEST_F(ShadowBatchTest, DrawsAgainAfterADeviceReset)
{
    shadows->addShadow(shadowAt(0, 0, 1.0f));
    shadows->render(context);
    ASSERT_TRUE(shadows->getBatch().hasDeviceBuffer());
    // A Direct3D 9 Reset fails while default-pool resources exist, so the batch lets go of its
    // device buffer before the reset and restore creates it again after.
    shadows->invalidate();
    EXPECT_FALSE(shadows->getBatch().hasDeviceBuffer());

    device->simulateDeviceLoss();
    ASSERT_EQ(device->Reset(params), S_OK);
    ASSERT_TRUE(shadows->restore(context));
    EXPECT_TRUE(shadows->getBatch().hasDeviceBuffer());
    // Reset returns the device to its default states, so the render states have to be set again
    // before drawing.
    startFrame();
    shadows->addShadow(shadowAt(0, 0, 1.0f));
    shadows->render(context);
    EXPECT_TRUE(near(groundPixel(readBack(), 0, 0), darkenedGround(1.0f), 8));
}

TEST(ShadowTexture, IsASoftRoundBlackBlob)
{
    CTGAImage image;
    ASSERT_TRUE(image.load(kShadowFile));
    ASSERT_EQ(image.bitsPerPixel, 32);
    ASSERT_EQ(image.width, image.height);
    const int size = image.width;
    auto pixel = [&](int x, int y) { return image.getPixels() + (size_t(y) * size_t(size) + size_t(x)) * 4; };
    auto alpha = [&](int x, int y) { return int(pixel(x, y)[3]); };
    // Or-ing the three colour bytes gives zero only when each of them is zero.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            ASSERT_EQ(pixel(x, y)[0] | pixel(x, y)[1] | pixel(x, y)[2], 0) << "black at " << x << ", " << y;
    EXPECT_EQ(alpha(size / 2, size / 2), 255);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size / 2}, std::pair{size / 2, size - 1}})
        EXPECT_EQ(alpha(x, y), 0) << "transparent at the rim " << x << ", " << y;
    // Round: the same alpha at the same distance in every direction; soft:
    // falling steadily from the centre.
    for (int offset = 1; offset < size / 2; ++offset) {
        const int centre = size / 2;
        EXPECT_EQ(alpha(centre + offset, centre), alpha(centre, centre + offset));
        // With an even size the middle lies between two pixels, hence the extra 1: for size 64 and
        // offset 1, columns 33 and 30 are mirror images.
        EXPECT_EQ(alpha(centre - 1 - offset, centre), alpha(centre + offset, centre));
        EXPECT_LE(alpha(centre + offset, centre), alpha(centre + offset - 1, centre));
        // Each step outwards may lose at most 15 of 255, so the fade has to spread over many
        // pixels.
        EXPECT_LT(alpha(centre + offset - 1, centre) - alpha(centre + offset, centre), 16) << "no hard edge";
    }
}

} // namespace
