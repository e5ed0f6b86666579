// The demo level's armies in the real program: two sides in their colours,
// four squadrons standing beside the windmill in the view of the opening
// camera, drawn where they stand; the level's first lines in the message log
// and the guard's name floating over it. Frames are written under
// screenshots/ for a look.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"
#include "ui/Screen.h"

namespace {

// Where a squadron stands on the screen: the box of its units' feet and
// heads, in pixels.
struct TScreenBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;

    void add(const TPoint& projected, const TFrame& frame)
    {
        const int x = int(float(frame.width) * (projected.x + 1.0f) * 0.5f);
        const int y = int(float(frame.height) * (1.0f - projected.y) * 0.5f);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    bool inside(const TFrame& frame) const
    {
        return left >= 0 && top >= 0 && right < int(frame.width) && bottom < int(frame.height) && left < right;
    }
};

TScreenBox screenBoxOf(const CSquadron& squadron, const CCamera& camera, const TFrame& frame)
{
    TScreenBox box;
    for (const CUnitInstance* unit : squadron.getUnits()) {
        const TPoint feet = unit->get_position();
        box.add(camera.getViewProjection().transformCoord(feet), frame);
        box.add(camera.getViewProjection().transformCoord(feet + TPoint(0.0f, unit->get_height(), 0.0f)), frame);
    }
    return box;
}

template <typename Count>
int countInBox(const TFrame& frame, const TScreenBox& box, Count count)
{
    int counted = 0;
    for (int y = std::max(box.top, 0); y <= std::min(box.bottom, int(frame.height) - 1); ++y)
        for (int x = std::max(box.left, 0); x <= std::min(box.right, int(frame.width) - 1); ++x)
            counted += count(frame.pixels[size_t(y) * frame.width + size_t(x)], size_t(y) * frame.width + size_t(x));
    return counted;
}

int channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

bool isPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

TEST(DemoLevelArmies, TwoSidesStandInTheOpeningViewAndAreDrawnWhereTheyStand)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    CWarningRecorder warnings;
    for (int frame = 0; frame < 600 && !isPlaying(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(isPlaying());
    // The camera stays the opening's: the captain is not handed to the player.
    CGame::instance()->runScriptf("HERO_SECOND = -1");
    harness.runFrames(30);
    const CPlayingState* playing = dynamic_cast<const CPlayingState*>(CGame::instance()->getStateStack().top());
    ASSERT_NE(playing, nullptr);
    const auto& lines = playing->getMessageLog().getLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tarnwick's garrison holds the field by the windmill."),
              lines.end())
        << "the level's first lines";
    // Past the fade from black and the loading picture's fade.
    harness.runFrames(270);
    TRenderContext& context = harness.app().getRenderContext();
    context.r_particles = false;
    // The game screen's panels cover the right of the view: the frames show
    // the field alone.
    ASSERT_NE(playing->getGameScreen(), nullptr);
    playing->getGameScreen()->getRoot()->setVisible(false);
    CArmyManager& army = *CGame::instance()->getArmyManager();

    ASSERT_EQ(army.getSides().size(), 2u);
    EXPECT_EQ(army.getSide(0).name, "Tarnwick");
    EXPECT_EQ(army.getSide(0).getColour(), 0xFF1F3FBFu) << "the templates' blue";
    EXPECT_EQ(army.getSide(1).name, "Raiders");
    EXPECT_EQ(army.getSide(1).getColour(), 0xFFBF1F1Fu) << "the templates' red";
    // 62 on foot (the raiders' two mages among them), the garrison's captain
    // and two wizards, and four riders, who sat on the raiders' two horses as
    // the level started.
    EXPECT_EQ(army.getLivingUnits().size(), 69u);
    ASSERT_EQ(army.getLivingVehicles().size(), 2u);
    for (const CUnitInstance* horse : army.getLivingVehicles())
        for (int seat = 0; seat < 2; ++seat)
            EXPECT_NE(static_cast<const CVehicleInstance*>(horse)->get_unit_in_link(seat), nullptr) << seat;
    std::ostringstream sequencer;
    CGame::instance()->getSequencer()->writeStatus(sequencer);
    EXPECT_NE(sequencer.str().find("new_timed_3d_message( \"Tarnwick Guard\""), std::string::npos)
        << "the guard's floating name";

    harness.runFrames(1);
    const TFrame withUnits = captureScreenshot(harness, "demo_armies");
    context.r_unit_draw_boxes = true;
    harness.runFrames(1);
    const TFrame withBoxes = captureScreenshot(harness, "demo_armies_boxes");
    context.r_unit_draw_boxes = false;
    // A quick save holds the armies: loaded back, every unit stands again
    // with its id, core, place and facing.
    std::ostringstream armiesBefore;
    army.writeArmies(armiesBefore);
    std::stringstream saved;
    ASSERT_TRUE(CGame::instance()->writeGameStatus(saved, true));
    ASSERT_TRUE(CGame::instance()->loadGameStatus(saved));
    std::ostringstream armiesAfter;
    army.writeArmies(armiesAfter);
    EXPECT_EQ(armiesAfter.str(), armiesBefore.str());
    EXPECT_EQ(army.getLivingUnits().size(), 69u);
    // Out of play, the units are no longer drawn.
    for (CUnitInstance* unit : army.getUnits())
        army.moveToValhalla(unit);
    harness.runFrames(1);
    const TFrame without = captureScreenshot(harness, "demo_armies_gone");

    const CCamera& camera = *context.camera;
    ASSERT_EQ(army.getSquadrons().size(), 9u);
    for (const auto& [name, squadron] : army.getSquadrons()) {
        SCOPED_TRACE(name);
        const TScreenBox box = screenBoxOf(*squadron, camera, withUnits);
        ASSERT_TRUE(box.inside(withUnits)) << "in the opening camera's view";
        const int area = (box.right - box.left + 1) * (box.bottom - box.top + 1);
        const int drawn = countInBox(withUnits, box, [&](uint32_t pixel, size_t at) {
            return (pixel & 0xFFFFFFu) != (without.pixels[at] & 0xFFFFFFu);
        });
        // Bowmen stand in open order, far from the camera: an eighth of their
        // box is still many figures, and a squadron not drawn changes none.
        EXPECT_GT(drawn, area / 8) << "the units cover their ground";
        // The boxes in the side's colour shift the squadron's pixels to it.
        const bool blue = squadron->side == 0;
        const int towardSide = countInBox(withBoxes, box, [&](uint32_t pixel, size_t at) {
            const uint32_t before = withUnits.pixels[at];
            const int gained = blue ? channel(pixel, 0) - channel(before, 0) : channel(pixel, 16) - channel(before, 16);
            const int other = blue ? channel(pixel, 16) - channel(before, 16) : channel(pixel, 0) - channel(before, 0);
            return gained > other + 8;
        });
        EXPECT_GT(towardSide, area / 5) << "the squadron's ground takes its side's colour";
    }
    EXPECT_FALSE(warnings.any("CArmyManager")) << warnings.warnings().front();
    harness.close();
}

} // namespace
