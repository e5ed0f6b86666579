// The player's target selection: a short press picks the nearest enemy in
// view, a longer hold the one nearest the line of sight; the release makes
// the candidate the target. Times are the game clock the test drives.

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/army/CombatFixture.h"
#include "game/army/TargetSelector.h"

namespace {

// The player stands at (50, 50) facing +z, and so does the camera behind
// him. Of the red enemies, one stands near and a little aside, one far on
// the line of sight, one behind the camera.
class TargetSelectorTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        player = &place(blue, 50.0f, 50.0f);
        nearAside = &place(red, 52.0f, 56.0f);
        farAhead = &place(red, 50.0f, 65.0f);
        behind = &place(red, 50.0f, 35.0f);
        camera.setProjection(1.0f, 1.33f, 0.5f, 500.0f);
        camera.lookAt(TPoint(50.0f, 3.0f, 40.0f), TPoint(50.0f, 0.0f, 60.0f));
        // Applying the camera builds its frustum; the harness's own camera
        // stays the context's.
        TRenderContext& context = *CEngine::instance()->getRenderContext();
        CCamera* current = context.camera;
        camera.apply(context, false);
        context.camera = current;
        setTime(5.0f);
    }

    void setTime(float seconds) { CEngine::instance()->getRenderContext()->gameTime = seconds; }
    // The control's state at the time: down now, and whether it was before.
    void at(float seconds, bool down, bool wasDown)
    {
        setTime(seconds);
        selector.update(*player, down, wasDown, camera);
    }

    CCamera camera;
    CTargetSelector selector;
    CUnitInstance* player = nullptr;
    CUnitInstance* nearAside = nullptr;
    CUnitInstance* farAhead = nullptr;
    CUnitInstance* behind = nullptr;
};

} // namespace

TEST_F(TargetSelectorTest, AShortHoldFavoursTheNearestALongOneTheLineOfSight)
{
    EXPECT_EQ(selector.pickTarget(*player, 0.0f, camera), nearAside);
    EXPECT_EQ(selector.pickTarget(*player, 0.3f, camera), farAhead);

    at(5.0f, true, false);
    EXPECT_EQ(selector.getCandidate(), nullptr) << "the press alone picks nothing";
    at(5.05f, true, true);
    EXPECT_EQ(selector.getCandidate(), nearAside);
    EXPECT_EQ(nearAside->getSelectionIndicator(), CTargetSelector::kCandidateHighlight);
    at(5.4f, true, true);
    EXPECT_EQ(selector.getCandidate(), farAhead);
    EXPECT_EQ(nearAside->getSelectionIndicator(), 0) << "the old candidate loses its highlight";
    at(5.45f, false, true);
    EXPECT_EQ(selector.getTarget(), farAhead);
    EXPECT_EQ(selector.getCandidate(), nullptr);
    EXPECT_EQ(farAhead->getSelectionIndicator(), CTargetSelector::kTargetHighlight);
    EXPECT_EQ(behind->getSelectionIndicator(), 0) << "an enemy out of view is never a candidate";
}

TEST_F(TargetSelectorTest, PressingWithATargetDropsItAndWaitsBeforePicking)
{
    at(5.0f, true, false);
    at(5.1f, true, true);
    at(5.2f, false, true);
    ASSERT_EQ(selector.getTarget(), nearAside);

    at(6.0f, true, false);
    EXPECT_EQ(selector.getTarget(), nullptr);
    EXPECT_EQ(nearAside->getSelectionIndicator(), 0);
    at(6.5f, true, true);
    EXPECT_EQ(selector.getCandidate(), nullptr) << "within the hold delay";
    at(6.55f, false, true);
    EXPECT_EQ(selector.getTarget(), nullptr) << "a quick tap only clears the target";

    at(7.0f, true, false);
    at(7.7f, true, true);
    EXPECT_EQ(selector.getCandidate(), farAhead) << "no target before the press: no delay, and a long hold";
}

TEST_F(TargetSelectorTest, ATargetThatRunsOffOrDiesIsDropped)
{
    at(5.0f, true, false);
    at(5.1f, true, true);
    at(5.2f, false, true);
    ASSERT_EQ(selector.getTarget(), nearAside);
    nearAside->set_position(TPoint(50.0f, 0.0f, 50.0f + 26.0f));
    at(5.3f, false, false);
    EXPECT_EQ(selector.getTarget(), nearAside) << "still within the radius times 1.33333";
    nearAside->set_position(TPoint(50.0f, 0.0f, 50.0f + 27.0f));
    at(5.4f, false, false);
    EXPECT_EQ(selector.getTarget(), nullptr);
    EXPECT_EQ(nearAside->getSelectionIndicator(), 0);

    at(6.0f, true, false);
    at(6.5f, true, true);
    at(6.6f, false, true);
    ASSERT_EQ(selector.getTarget(), farAhead);
    farAhead->set_visible_to_enemies(false);
    at(6.7f, false, false);
    EXPECT_EQ(selector.getTarget(), nullptr) << "hidden from its enemies";
}
