// Timed changes of a unit's look: fades, sinking and rising, freezing and
// thawing, the selection ring.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "game/script/Sequencer.h"
#include "game/timed/TimedMeshTransition.h"
#include "game/timed/test_game_fixtures.h"

namespace {

class CTallUnit : public CTestUnit {
public:
    using CTestUnit::CTestUnit;
    float get_height() const override { return 2.0f; }
};

std::string unitLookActionsSaved(const CTimedAction& action)
{
    std::ostringstream out;
    return action.writeLua(out) ? out.str() : "(not unitLookActionsSaved)";
}

TEST(MeshTransition, EachTypeDrivesTheUnitsLookOverItsTime)
{
    struct TLook {
        int state;
        float frozen;
        float groundFactor;
        float offset;
        int ring;
        uint32_t alpha;
    };
    const struct {
        int type;
        float value;
        TLook before;     // the unit when the action is attached
        TLook half;       // halfway through two seconds
        TLook after;      // once it has ended
        bool endsAtOnce;
    } cases[] = {
        // Fades of the model's alpha; its colour stays.
        {0, 0.0f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0, 0, 127}, {0, 0, 1, 0, 0, 255}, false},
        {1, 0.0f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0, 0, 127}, {0, 0, 1, 0, 0, 0}, false},
        // Sinking and rising by value x height.
        {2, 0.5f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, -0.5f, 0, 255}, {0, 0, 1, -1.0f, 0, 255}, false},
        {3, 0.5f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0.5f, 0, 255}, {0, 0, 1, 1.0f, 0, 255}, false},
        // Freezing into the frozen state; petrifying into the petrified one.
        {6, 1.0f, {2, 1, 1, 0, 0, 255}, {2, 0.5f, 1, 0, 0, 255}, {3, 0, 1, 0, 0, 255}, false},
        {6, 0.8f, {4, 1, 1, 0, 0, 255}, {4, 0.4f, 1, 0, 0, 255}, {6, 0, 1, 0, 0, 255}, false},
        // Carbonizing sinks the model with the frozen time.
        {6, 1.0f, {7, 1, 1, 0, 0, 255}, {7, 0.5f, 0.5f, 0, 0, 255}, {7, 0, 0, 0, 0, 255}, false},
        // Not in a freezing state: nothing changes and the action ends.
        {6, 1.0f, {0, 0.3f, 1, 0, 0, 255}, {0, 0.3f, 1, 0, 0, 255}, {0, 0.3f, 1, 0, 0, 255}, true},
        // Thawing back to normal at `value` per duration.
        {7, 1.0f, {1, 0, 1, 0, 0, 255}, {1, 0.5f, 1, 0, 0, 255}, {0, 1, 1, 0, 0, 255}, false},
        {7, 1.0f, {8, 0, 0, 0, 0, 255}, {8, 0.5f, 0.5f, 0, 0, 255}, {0, 1, 1, 0, 0, 255}, false},
        {7, 1.0f, {3, 0, 1, 0, 0, 255}, {3, 0, 1, 0, 0, 255}, {3, 0, 1, 0, 0, 255}, true},
        // Frozen time from the value up to 1.
        {8, 0.4f, {0, 0, 1, 0, 0, 255}, {0, 0.7f, 1, 0, 0, 255}, {0, 1, 1, 0, 0, 255}, false},
        // The selection ring, truncated, while it lasts.
        {9, 2.9f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0, 2, 255}, {0, 0, 1, 0, 0, 255}, false},
        // Unknown types end at once.
        {5, 1.0f, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0, 0, 255}, {0, 0, 1, 0, 0, 255}, true},
    };
    for (const auto& c : cases) {
        CTallUnit unit(4);
        unit.setVisualState(c.before.state);
        unit.setFrozenTime(c.before.frozen);
        unit.setGroundOffsetFactor(c.before.groundFactor);
        unit.setModelColour(0xFF336699u);
        CSequencer sequencer;
        auto* transition = new CTimedMeshTransition(&unit, c.type, c.value);
        sequencer.addAction(transition, 2.0f, 0.0f);
        const auto check = [&](const TLook& look, const char* when) {
            EXPECT_EQ(unit.getVisualState(), look.state) << "type " << c.type << " " << when;
            EXPECT_NEAR(unit.getFrozenTime(), look.frozen, 1e-5f) << "type " << c.type << " " << when;
            EXPECT_NEAR(unit.getGroundOffsetFactor(), look.groundFactor, 1e-5f) << "type " << c.type << " " << when;
            EXPECT_NEAR(unit.getHeightOffset(), look.offset, 1e-5f) << "type " << c.type << " " << when;
            EXPECT_EQ(unit.getSelectionIndicator(), look.ring) << "type " << c.type << " " << when;
            EXPECT_EQ(unit.getModelColour() >> 24, look.alpha) << "type " << c.type << " " << when;
            EXPECT_EQ(unit.getModelColour() & 0xFFFFFFu, 0x336699u);
        };
        sequencer.update(1.0f);
        EXPECT_EQ(sequencer.getActionCount(), c.endsAtOnce ? 0u : 1u) << "type " << c.type;
        check(c.half, "halfway");
        sequencer.update(1.0f);
        sequencer.update(0.1f);
        EXPECT_EQ(sequencer.getActionCount(), 0u);
        check(c.after, "after");
    }
}

// The indicator index a script gives is cut to a whole number in int's range.
TEST(MeshTransition, TheIndicatorIndexIsAWholeNumberWhateverTheScriptGave)
{
    const struct {
        float value;
        int indicator;
    } cases[] = {{2.9f, 2}, {-1.5f, -1}, {1e30f, std::numeric_limits<int>::max()}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        CTallUnit unit(7);
        CSequencer sequencer;
        sequencer.addAction(new CTimedMeshTransition(&unit, 9, c.value), 5.0f, 0.0f);
        sequencer.update(0.5f);
        EXPECT_EQ(unit.getSelectionIndicator(), c.indicator) << c.value;
    }
}

TEST(MeshTransition, LeavesWithItsUnitAndIsSavedAgainstIt)
{
    CTallUnit unit(7), other(8);
    CSequencer sequencer;
    sequencer.addAction(new CTimedMeshTransition(&unit, 9, 2.0f), 5.0f, 0.0f);
    sequencer.update(0.5f);
    EXPECT_EQ(unit.getSelectionIndicator(), 2);
    for (int code : {1, 5, 6})
        sequencer.removeActionsMatching(code, 7);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 8);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 7);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
    EXPECT_EQ(unit.getSelectionIndicator(), 0) << "ended on the way out";

    EXPECT_EQ(unitLookActionsSaved(CTimedMeshTransition(&other, 6, 0.75f)), "new_timed_mesh_transition( get_unit_by_id( 8 ), 6, 0.75 )");
    EXPECT_EQ(unitLookActionsSaved(CTimedMeshTransition(nullptr, 6, 0.75f)), "(not unitLookActionsSaved)");
}

} // namespace
