// Timed actions that a script keeps over a restart of the level and attaches
// afterwards: the units and squadrons they name are gone with the old level,
// so each action ends in its first update, and a tracker follows nothing.
// Run it on the sanitizer build too: before, each of them read the freed
// unit or squadron.
#include <string>

#include <gtest/gtest.h>

#include "scripting/DemoLevelSuite.h"

namespace {

class TimedActionLifetimes : public DemoLevelSuite {
protected:
    // Restarts the level and plays until it runs again.
    static void restartLevel()
    {
        ASSERT_TRUE(CGame::instance()->getScripter()->execute("reset_level()", "test"));
        harness->runFrames(1);
        ASSERT_TRUE(runUntilTop("playing", 40)) << topName();
        harness->runFrames(1);
    }

    // Whether the sequencer has deleted the kept action: a script's use of it
    // then meets the binding frame's error, not an owner.
    bool hasEnded(const std::string& kept)
    {
        const std::string error = eval("select(2, pcall(function() " + kept + ":attach(1) end))");
        return error.find("object no longer exists") != std::string::npos;
    }
};

TEST_F(TimedActionLifetimes, ActionsMadeBeforeARestartEndAtOnceAfterIt)
{
    const struct {
        const char* factory;
        bool endsAtOnce;  // else its tracker follows nothing while it runs its time
    } cases[] = {
        {"new_timed_change_director(u, 1)", true},
        {"new_timed_set_in_valhalla(u)", true},
        {"new_timed_unit_effect(u, 0, 0, 3, false)", true},
        {"new_timed_mesh_transition(u, 0, 1)", true},
        {"new_timed_squadron_modifier(1, s, 5, false)", true},
        {"new_timed_squadron_clear_enemy(s, enemy)", true},
        {"new_timed_attached_projectile(new_mesh_instance('rock'), u, 0)", true},
        {"new_timed_magic(2, TPoint(1, 0, 2), 40, u, 'burst', 'hit')", true},
        {"new_timed_particles('camp_fire', new_unit_tracker(u))", false},
        {"new_timed_particles('camp_fire', new_unit_bone_tracker(u, 0, 0.5))", false},
        {"new_timed_particles('camp_fire', new_unit_edge_tracker(u, 0, 0.5, true))", false},
    };
    std::string made = "u = get_unit('tarnwick_guard', 0) s = get_squadron('tarnwick_guard') "
                       "enemy = get_squadron('raider_spears') kept = {}\n";
    for (size_t index = 0; index < std::size(cases); ++index)
        made += "kept[" + std::to_string(index + 1) + "] = " + cases[index].factory + "\n";
    ASSERT_TRUE(CGame::instance()->getScripter()->execute(made, "test"));
    restartLevel();

    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].factory);
        const std::string kept = "kept[" + std::to_string(index + 1) + "]";
        ASSERT_TRUE(CGame::instance()->getScripter()->execute(kept + ":attach(5)", "test"));
        EXPECT_FALSE(hasEnded(kept)) << "attached";
        harness->runFrames(2);
        EXPECT_EQ(hasEnded(kept), cases[index].endsAtOnce);
        // Frames over the rest of the action's time, for the sanitizer to see.
        harness->setFrameStep(0.5);
        harness->runFrames(12);
        harness->setFrameStep(1.0 / 60.0);
    }
}

} // namespace
