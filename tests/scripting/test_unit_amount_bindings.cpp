// Numbers that are not finite, handed to the unit functions that change life
// and mana and to the search of the nearest squadron: each is refused with a
// warning and changes nothing, so the unit can still be counted and killed.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/DemoLevelSuite.h"

namespace {

class UnitAmountBindings : public DemoLevelSuite {
};

TEST_F(UnitAmountBindings, AmountsThatAreNotFiniteChangeNothing)
{
    run("u = get_unit('tarnwick_guard', 0) "
        "function unchanged(call) local life, mana = u:get_life(), u:get_mana() call() "
        "return u:get_life() == life and u:get_mana() == mana and not u:has_died() end");
    const char* const hostile[] = {"0/0", "1/0", "-1/0", "1e300"};
    const struct {
        const char* method;
        const char* call;  // %s is the hostile value
    } methods[] = {
        {"receive_life", "u:receive_life(%s)"},
        {"receive_mana", "u:receive_mana(%s)"},
        {"consume_mana", "u:consume_mana(%s)"},
        {"receive_damage_by", "u:receive_damage_by(%s, 0, nil)"},
        {"receive_damage_by", "u:receive_damage_by(10, %s, nil)"},
    };
    std::vector<TCall> calls;
    for (const auto& method : methods)
        for (const char* value : hostile) {
            char call[128];
            std::snprintf(call, sizeof call, method.call, value);
            calls.push_back({std::string("unchanged(function() ") + call + " end)", "true",
                             std::string("LuaUnits: ") + method.method + " with a value that is not finite is refused"});
        }
    for (const char* value : hostile)
        calls.push_back({std::string("squadron_get_nearest_squadron(u, ") + value + ") == nil", "true",
                         "LuaSquadrons: squadron_get_nearest_squadron with a value that is not finite is refused"});
    expectCalls(calls);

    // Finite amounts still count, and the unit can still be killed.
    expectCalls({
        {"unchanged(function() u:receive_life(-1) end)", "false", ""},
        {"squadron_get_nearest_squadron(u, 2.9) ~= false", "true", ""},
        {"(function() u:kill() return u:has_died() end)()", "true", ""},
    });
}

// Finite amounts far beyond a unit's life and mana: mana stays within its
// maximum, and life reads as the nearest whole number, never a conversion
// that no int holds (undefined; the sanitizer build reports it, and on this
// processor a plain cast reads every such life as -2147483648, so only a
// life above the largest int tells the two apart). Damage below zero raises
// life past its maximum, which receive_life never does.
TEST_F(UnitAmountBindings, AmountsBeyondAnyLifeReadAsWholeNumbers)
{
    run("w = get_unit('tarnwick_guard', 1) v = get_unit('tarnwick_guard', 2)");
    expectCalls({
        {"(function() w:consume_mana(-1e30) return w:get_mana() == w:get_max_mana() end)()", "true", ""},
        {"(function() w:receive_life(-1e30) return w:get_life() end)()", "-2147483648", ""},
        {"(function() v:receive_damage_by(-1e30, 0, nil) return v:get_life() end)()", "2147483647", ""},
    });
}

} // namespace
