// The demo level's armies march in the real program: some seconds after the
// start every squadron walks off the field by the windmill in its ranks,
// round the village's fences and along the road, never through a fence.
// Frames along the way are written under screenshots/ for a look.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"

namespace {

bool isPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

TPoint centreOf(const CSquadron& squadron)
{
    TPoint sum;
    for (const CUnitInstance* unit : squadron.getUnits())
        sum = sum + unit->get_position();
    return sum * (1.0f / float(squadron.getUnits().size()));
}

// The fences' outlines (logic.xml), x and z.
struct TFence {
    float minX, maxX, minZ, maxZ;
    bool holds(const TPoint& p) const { return p.x > minX && p.x < maxX && p.z > minZ && p.z < maxZ; }
};
const TFence kFences[] = {{-72, -6, 19, 21.5f}, {6, 72, 19, 21.5f}, {-72, 72, -21.5f, -19}};

TEST(DemoLevelMarch, TheArmiesMarchRoundTheVillageAlongTheRoadInTheirRanks)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    for (int frame = 0; frame < 600 && !isPlaying(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(isPlaying());
    harness.setFrameStep(1.0 / 20.0);
    TRenderContext& context = harness.app().getRenderContext();
    CArmyManager& army = *CGame::instance()->getArmyManager();
    const CSquadron& guard = *army.findSquadron("tarnwick_guard");
    const CSquadron& raiders = *army.findSquadron("raider_spears");
    const TPoint guardStart = centreOf(guard);
    const TPoint raidersStart = centreOf(raiders);

    const float start = context.gameTime;
    int shots = 0;
    bool throughFence = false;
    while (context.gameTime - start < 75.0f) {
        harness.runFrames(1);
        for (const CUnitInstance* unit : army.getLivingUnits())
            for (const TFence& fence : kFences)
                throughFence = throughFence || fence.holds(unit->get_position());
        if (context.gameTime - start > 12.0f * float(shots + 1)) {
            ++shots;
            const TPoint centre = centreOf(guard);
            CGame::instance()->runScriptf("get_camera():look_at( TPoint( %g, %g, %g ), TPoint( %g, %g, %g ), 0 )",
                                          centre.x - 25.0, centre.y + 45.0, centre.z + 25.0, centre.x, centre.y,
                                          centre.z);
            harness.runFrames(1);
            captureScreenshot(harness, "demo_march_" + std::to_string(shots));
        }
    }
    EXPECT_FALSE(throughFence) << "no unit walks through a fence";
    const TPoint guardNow = centreOf(guard);
    EXPECT_GT(guardNow.x, guardStart.x + 100.0f) << "the garrison marched east, past the village";
    EXPECT_GT(centreOf(raiders).distancexz(raidersStart), 40.0f) << "the raiders marched off";
    EXPECT_LT(centreOf(raiders).x, -80.0f) << "west, round the village's end";
    // In their ranks: the squadron keeps together.
    for (const CUnitInstance* unit : guard.getUnits())
        EXPECT_LT(unit->get_position().distancexz(guardNow), 12.0f);
    harness.close();
}

} // namespace
