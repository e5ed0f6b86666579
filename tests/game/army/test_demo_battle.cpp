// The demo level's battle in the real program: some seconds after the start
// both lines advance across the field by the windmill in their ranks, meet
// and fight, never walking through a fence. Frames along the way are
// written under screenshots/ for a look.
#include <algorithm>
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

// The mean position of the squadron's living units.
TPoint centreOf(const CSquadron& squadron)
{
    TPoint sum;
    int living = 0;
    for (const CUnitInstance* unit : squadron.getUnits())
        if (!unit->has_died()) {
            sum = sum + unit->get_position();
            ++living;
        }
    return living ? sum * (1.0f / float(living)) : sum;
}

// The fences' outlines (logic.xml), x and z.
struct TFence {
    float minX, maxX, minZ, maxZ;
    bool holds(const TPoint& p) const { return p.x > minX && p.x < maxX && p.z > minZ && p.z < maxZ; }
};
const TFence kFences[] = {{-72, -6, 19, 21.5f}, {6, 72, 19, 21.5f}, {-72, 72, -21.5f, -19}};

TEST(DemoLevelBattle, TheLinesAdvanceInTheirRanksMeetAndFight)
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
    const float apartAtStart = centreOf(guard).distancexz(centreOf(raiders));

    const float start = context.gameTime;
    int shots = 0;
    bool throughFence = false;
    size_t mostEngaged = 0;
    float closest = apartAtStart;
    while (context.gameTime - start < 40.0f) {
        harness.runFrames(1);
        size_t engaged = 0;
        for (const CUnitInstance* unit : army.getLivingUnits()) {
            for (const TFence& fence : kFences)
                throughFence = throughFence || fence.holds(unit->get_position());
            engaged += unit->getEnemy() != nullptr;
        }
        mostEngaged = std::max(mostEngaged, engaged);
        closest = std::min(closest, centreOf(guard).distancexz(centreOf(raiders)));
        if (context.gameTime - start > 10.0f * float(shots + 1)) {
            ++shots;
            const TPoint centre = (centreOf(guard) + centreOf(raiders)) * 0.5f;
            CGame::instance()->runScriptf("get_camera():look_at( TPoint( %g, %g, %g ), TPoint( %g, %g, %g ), 0 )",
                                          centre.x - 25.0, centre.y + 35.0, centre.z - 25.0, centre.x, centre.y,
                                          centre.z);
            harness.runFrames(1);
            captureScreenshot(harness, "demo_battle_" + std::to_string(shots));
        }
    }
    EXPECT_FALSE(throughFence) << "no unit walks through a fence";
    EXPECT_GT(apartAtStart, 25.0f) << "the lines start well apart";
    EXPECT_LT(closest, apartAtStart - 8.0f) << "the lines closed in";
    EXPECT_GT(mostEngaged, army.getLivingUnits().size() / 2) << "and most units fought an enemy";
    harness.close();
}

} // namespace
