// Lists as menu scripts reach them: reading and setting the selected row,
// and the lookup of a list in the current screen.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"
#include "scripting/ScriptHolder.h"
#include "ui/Listbox.h"
#include "ui/UIFixture.h"

namespace {

// Not owned: the list belongs to the screen. It is a global because the function bound to Lua is a
// free function and has no fixture to ask.
UI::CListbox* shownList = nullptr;

UI::CListbox* testList()
{
    return shownList;
}

// A screen with a list "l" of rows 20 percent high (four fit), which
// scripts reach through `test_list()`.
class ListboxBindings : public UIFixture {
protected:
    // The engine has to exist before the fixture starts, and the list's class has to be registered
    // before a script can use what test_list returns. The pointer may be set last, because
    // testList reads it at each call.
    void SetUp() override
    {
        CEngine::create();
        UIFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        luabind::module(game->getScripter()->getState())[luabind::def("test_list", &testList)];
        showScreen("<ui><screen name=\"s\"><listbox name=\"l\" height_rows=\"20\"/></screen></ui>", "s");
        shownList = static_cast<UI::CListbox*>(&control("l"));
    }
    // Undoes the set-up in reverse order, with the pointer cleared before the fixture takes the
    // screen down.
    void TearDown() override
    {
        shownList = nullptr;
        UIFixture::TearDown();
        CEngine::destroy();
    }

    // Goes through tostring, so numbers and nil can be compared as text.
    std::string lua(const std::string& expression)
    {
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }

    CWarningRecorder warnings;
};

TEST_F(ListboxBindings, SelectedItemSelectsWithinTheRowsAndScrollsTheRowIntoView)
{
    // The order counts, because the scroll position carries over. With 10 rows, 99 becomes the
    // last row, 9, and showing rows 6 to 9 makes 6 the first. Row 2 then lies above the view,
    // which moves up just far enough to start at 2. Three rows all fit, so the first is 0. A
    // negative index clears the selection to -1, as does selecting in an empty list.
    const struct {
        int rows;
        const char* call;
        const char* index;
        const char* text;
        int firstRow;
    } cases[] = {
        {10, "test_list():selected_item(99)", "9", "r9", 6},
        {10, "test_list():selected_item(2)", "2", "r2", 2},
        {3, "test_list():selected_item(3)", "2", "r2", 0},
        {10, "test_list():selected_item(-3)", "-1", "", 0},
        {0, "test_list():selected_item(1)", "-1", "", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> texts;
        for (int i = 0; i < c.rows; ++i)
            texts.push_back("r" + std::to_string(i));
        shownList->set_values(texts);
        shownList->show();
        EXPECT_TRUE(game->getScripter()->runString(c.call, "test")) << c.call;
        EXPECT_EQ(lua("test_list():get_index_selected()"), c.index) << c.call;
        EXPECT_EQ(lua("test_list():get_string_selected()"), c.text) << c.call;
        EXPECT_EQ(shownList->getFirstRow(), c.firstRow) << c.call;
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

TEST_F(ListboxBindings, AListDiesWithItsScreen)
{
    // The global keeps the Lua value while its screen is replaced by one without a list, so the
    // later call meets a deleted object and has to fail as a script error.
    ASSERT_TRUE(game->getScripter()->runString("kept = test_list()", "test"));
    closeScreen();
    showScreen("<ui><screen name=\"s\" allow_reload=\"1\"/></ui>", "s");
    EXPECT_FALSE(game->getScripter()->runString("kept:get_index_selected()", "test"));
    EXPECT_TRUE(warnings.any("object no longer exists"));
}

TEST_F(ListboxBindings, TheLookupFindsListsOfTheCurrentScreenOnly)
{
    // The -1 means that the list was found and has no row selected. Without a screen the lookup
    // itself gives nil and a warning.
    EXPECT_EQ(lua("get_control_listbox('l'):get_index_selected()"), "-1");
    closeScreen();
    warnings.clear();
    EXPECT_EQ(lua("get_control_listbox('l')"), "nil");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"The current screen is not found"});
}

} // namespace
