// Sliders as menu scripts reach them: reading and setting the number, the
// slider's life, and the lookup of a slider in the current screen.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"
#include "scripting/ScriptHolder.h"
#include "ui/FloatSlider.h"
#include "ui/UIFixture.h"

namespace {

// Runs slider calls as script text and compares what Lua reads back with the C++ control and the
// recorded warnings. The fixture shows a screen with one slider and keeps its address in a
// file-wide pointer, which a bound free function hands to scripts. That pointer holds only while
// the screen is shown, so it is set last in the set-up and cleared first in the tear-down.
UI::CFloatSlider* shownSlider = nullptr;

UI::CFloatSlider* testSlider()
{
    return shownSlider;
}

// A screen with a slider "v" from 0 to 10, which scripts reach through
// `test_slider()`.
class SliderBindings : public UIFixture {
protected:
    void SetUp() override
    {
        CEngine::create();
        UIFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        luabind::module(game->getScripter()->getState())[luabind::def("test_slider", &testSlider)];
        showScreen("<ui><screen name=\"s\"><slider name=\"v\" min_value=\"0\" max_value=\"10\"/></screen></ui>", "s");
        // The cast is unchecked: it relies on "v" being a slider element in the markup above.
        shownSlider = static_cast<UI::CFloatSlider*>(&control("v"));
    }
    void TearDown() override
    {
        shownSlider = nullptr;
        UIFixture::TearDown();
        CEngine::destroy();
    }

    std::string lua(const std::string& expression)
    {
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }

    CWarningRecorder warnings;
};

TEST_F(SliderBindings, SetCurrentValueKeepsTheNumberInRange)
{
    // Each result is checked twice: number is Lua's tostring of the value, text the control's own
    // six decimals. So 12, above the maximum of 10, must read "10" and "10.000000".
    const struct {
        const char* call;
        const char* number;
        const char* text;
    } cases[] = {
        {"test_slider():set_current_value(12)", "10", "10.000000"},
        {"test_slider():set_current_value(-1)", "0", "0.000000"},
        {"test_slider():set_current_value(2.5)", "2.5", "2.500000"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(game->getScripter()->runString(c.call, "test")) << c.call;
        EXPECT_EQ(lua("test_slider():get_current_value()"), c.number) << c.call;
        EXPECT_EQ(shownSlider->get_value(), c.text) << c.call;
    }
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST_F(SliderBindings, ASliderDiesWithItsScreen)
{
    // A Lua global keeps the reference across the separate script runs, beyond the screen's life.
    ASSERT_TRUE(game->getScripter()->runString("kept = test_slider()", "test"));
    closeScreen();
    showScreen("<ui><screen name=\"s\" allow_reload=\"1\"/></ui>", "s");
    EXPECT_FALSE(game->getScripter()->runString("kept:get_current_value()", "test"));
    EXPECT_TRUE(warnings.any("object no longer exists"));
}

TEST_F(SliderBindings, TheLookupFindsSlidersOfTheCurrentScreenOnly)
{
    EXPECT_NE(lua("get_control_slider('v')"), "nil");
    closeScreen();
    // Drops anything logged so far, so that the exact comparison below sees the failed lookup
    // alone.
    warnings.clear();
    EXPECT_EQ(lua("get_control_slider('v')"), "nil");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"The current screen is not found"});
}

} // namespace
