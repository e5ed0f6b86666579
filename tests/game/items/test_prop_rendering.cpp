/*
 * Draws the same swords twice on the running game's device, once collected into batches and once
 * copy by copy, and compares the two pictures pixel by pixel. The fixture lends its camera to the
 * shared render context, turns the fog off and puts the old values back afterwards. Each draw
 * clears the picture, sets the collector flag, adds the copies and then renders what was
 * collected, so the flag alone decides which way they take.
 */
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Matrix.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The armies' props on the running game's device, looked at from in front
// over a white back buffer.
class PropRenderingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        ASSERT_EQ(harness.runFrames(1), 1);
        context = &harness.app().getRenderContext();
        device = context->device;
        ASSERT_NE(device, nullptr);
        // The old values are saved before anything is changed. The camera pointer matters most,
        // since the fixture's own camera is destroyed before the harness.
        previousCamera = context->camera;
        previousCollector = context->r_weapons_collector;
        previousFog = context->r_fog;
        context->r_fog = false;
        ASSERT_TRUE(props.loadFile("data/geometry/items/props.xml"));
        camera.lookAt({0.0f, 0.5f, -6.0f}, {0.0f, 0.5f, 0.0f});
        camera.apply(*context, true);
        context->camera = &camera;
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early; without a context nothing was borrowed and
        // nothing has to go back.
        if (!context)
            return;
        context->camera = previousCamera;
        context->r_weapons_collector = previousCollector;
        context->r_fog = previousFog;
    }

    // Swords in a fan of rows, turned each its own way.
    std::vector<TMatrix> swordPlaces(int count) const
    {
        std::vector<TMatrix> places;
        for (int i = 0; i < count; ++i) {
            TMatrix turn, move;
            turn.setRotationY(0.3f * float(i));
            // Ten swords fill a row, and the depth repeats every three. Number 14 stands at x -3 +
            // 0.6 * 4 = -0.6, y -0.8 + 0.9 = 0.1 and z 1.0.
            move.setTranslation(TPoint(-3.0f + 0.6f * float(i % 10), -0.8f + 0.9f * float(i / 10), 0.5f * float(i % 3)));
            places.push_back(turn * move);
        }
        return places;
    }
    std::vector<uint32_t> draw(CProp& prop, const std::vector<TMatrix>& places, bool collect, int& calls)
    {
        // Depth is cleared along with colour, or the first picture would hide parts of the second.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWhite, 1.0f, 0);
        context->r_weapons_collector = collect;
        for (const TMatrix& world : places)
            prop.addInstance(*context, 255, world, kWhite);
        // Collected copies are drawn only here; without the collector they were drawn as they were
        // added, and this returns 0.
        calls = props.render(*context);
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        return pixels;
    }

    // Declared first and therefore destroyed last, so the props and the camera go while the device
    // still exists.
    CAppHarness harness;
    TRenderContext* context = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    CCamera* previousCamera = nullptr;
    bool previousCollector = true;
    bool previousFog = false;
    CCamera camera;
    CPropManager props;
};

// Compares the three colour bytes and ignores the top one. A difference of up to 8 in each passes:
// 0x80 and 0x88 are near, 0x80 and 0x89 are not.
bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

} // namespace

TEST_F(PropRenderingTest, BatchedCopiesLookLikeCopiesDrawnOneByOne)
{
    CProp* sword = props.findProp("sword");
    ASSERT_NE(sword, nullptr);
    ASSERT_NE(sword->getMeshInstance(), nullptr) << "the sword's mesh is loaded";
    ASSERT_GT(sword->getCopiesPerDraw(), 0);
    // Ten copies more than one call can hold force a second, partly filled batch.
    const std::vector<TMatrix> places = swordPlaces(sword->getCopiesPerDraw() + 10);

    int batchedCalls = 0, singleCalls = 0;
    const std::vector<uint32_t> batched = draw(*sword, places, true, batchedCalls);
    EXPECT_EQ(batchedCalls, 2) << "one full batch and the rest";
    EXPECT_EQ(sword->getPendingInstances(), 0u) << "the copies are drawn once";
    const std::vector<uint32_t> single = draw(*sword, places, false, singleCalls);
    EXPECT_EQ(singleCalls, 0) << "nothing was left to batch";

    ASSERT_EQ(batched.size(), single.size());
    size_t inked = 0, different = 0;
    for (size_t i = 0; i < batched.size(); ++i) {
        // Each comparison adds 0 or 1. The picture drawn one by one serves as the reference for
        // what a sword covers.
        inked += (single[i] & 0xFFFFFFu) != (kWhite & 0xFFFFFFu);
        different += !near(batched[i], single[i]);
    }
    EXPECT_GT(inked, 500u) << "the swords cover part of the picture";
    // Multiplying avoids the rounding of a whole-number division: with 600 covered pixels at most
    // 5 may differ.
    EXPECT_LT(different * 100, inked) << "under one percent of the swords' pixels differ";
}
