// The demo level's volley in the real program: at its second the raiders'
// spearmen are struck through the Lua hit functions; every sixth man falls
// and lies as a corpse, the others stagger, and the fallen vanish into
// Valhalla when their time is up. Frames are written under screenshots/ for
// a look.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"

namespace {

bool demoStruckSquadronIsPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

int secondsOfDemo()
{
    return std::stoi(CGame::instance()->getScripter()->evaluate("return demo.seconds", "test"));
}

// Pixels that differ between two frames inside the screen box around the
// units' feet and heads.
int changedAround(const std::vector<CUnitInstance*>& units, const CCamera& camera, const TFrame& before,
                  const TFrame& after)
{
    int left = int(before.width), top = int(before.height), right = -1, bottom = -1;
    for (const CUnitInstance* unit : units) {
        for (const TPoint& point : {unit->get_position(), unit->get_position() + TPoint(0.0f, unit->get_height(), 0.0f)}) {
            const TPoint projected = camera.getViewProjection().transformCoord(point);
            const int x = int(float(before.width) * (projected.x + 1.0f) * 0.5f);
            const int y = int(float(before.height) * (1.0f - projected.y) * 0.5f);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    int changed = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, int(before.height) - 1); ++y)
        for (int x = std::max(left, 0); x <= std::min(right, int(before.width) - 1); ++x) {
            const size_t at = size_t(y) * before.width + size_t(x);
            changed += (before.pixels[at] & 0xFFFFFFu) != (after.pixels[at] & 0xFFFFFFu);
        }
    return changed;
}

TEST(DemoLevelVolley, StruckSpearmenFallLieAsCorpsesAndVanishIntoValhalla)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    for (int frame = 0; frame < 600 && !demoStruckSquadronIsPlaying(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(demoStruckSquadronIsPlaying());
    TRenderContext& context = harness.app().getRenderContext();
    context.r_particles = false;
    CArmyManager& army = *CGame::instance()->getArmyManager();
    const CSquadron* spears = army.findSquadron("raider_spears");
    ASSERT_NE(spears, nullptr);
    const std::vector<CUnitInstance*> spearmen = spears->getUnits();
    ASSERT_EQ(spearmen.size(), 18u);
    const float fullLife = spearmen.front()->getCore()->getDefaultStats().life;

    harness.setFrameStep(0.1);
    for (int frame = 0; frame < 200 && secondsOfDemo() < 8; ++frame)
        harness.runFrames(1);
    ASSERT_EQ(secondsOfDemo(), 8) << "the volley's second";
    // From here on no squadron strikes a blow: what is watched is the
    // volley's dead, not the melee of the lines that meet soon after.
    for (CUnitInstance* unit : army.getUnits())
        if (unit && unit->getSquadron())
            unit->getSquadron()->canFight = false;
    // Nor does the lines' scene take the camera away from them.
    ASSERT_TRUE(CGame::instance()->getScripter()->runString("demo.scene_shown = true", "test"));
    // Close to the spearmen, facing them from the garrison's side.
    ASSERT_TRUE(CGame::instance()->getScripter()->runString(
        "get_camera():look_at( TPoint( -64, 40, 43 ), TPoint( -54, 35, 51 ), 0 )", "test"));
    harness.runFrames(2);
    captureScreenshot(harness, "demo_volley_struck");
    std::vector<CUnitInstance*> fallen, wounded;
    for (CUnitInstance* unit : spearmen)
        (unit->has_died() ? fallen : wounded).push_back(unit);
    ASSERT_EQ(fallen.size(), 3u) << "every sixth man falls";
    for (const CUnitInstance* unit : fallen) {
        EXPECT_EQ(unit->getLife(), 0.0f);
        ASSERT_NE(unit->getKiller(), nullptr);
        EXPECT_EQ(unit->getKiller()->getSquadron()->get_name(), "tarnwick_bows") << "the archer who shot him";
    }
    for (const CUnitInstance* unit : wounded)
        EXPECT_LT(unit->getLife(), fullLife) << "the others are wounded";
    EXPECT_EQ(spears->get_alive_units_count(), 15);

    harness.runFrames(50);
    const TFrame corpses = captureScreenshot(harness, "demo_volley_corpses");
    for (const CUnitInstance* unit : fallen) {
        EXPECT_TRUE(unit->has_died() && !unit->isDying()) << "the death animation is over";
        EXPECT_FALSE(unit->is_in_valhalla());
    }

    const float toValhalla = fallen.front()->getCore()->timeToSetInValhalla;
    harness.runFrames(int(toValhalla / 0.1f) + 10);
    const TFrame gone = captureScreenshot(harness, "demo_volley_valhalla");
    for (const CUnitInstance* unit : fallen)
        EXPECT_TRUE(unit->is_in_valhalla());
    for (const CUnitInstance* unit : wounded)
        EXPECT_FALSE(unit->has_died());
    EXPECT_GT(changedAround(fallen, *context.camera, corpses, gone), 10 * int(fallen.size()))
        << "the corpses are no longer drawn";
    harness.close();
}

} // namespace
