// Controls and containers built from small screen files: the common
// attributes, percent layout, the pointer, keys and focus, clicks with and
// without delay, and timed effects on the sequencer's clock.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/XMLAttributes.h"
#include "UIFixture.h"

namespace {

class UIControls : public UIFixture {
protected:
    // Shows a screen of one interactive control "ok" with the attributes,
    // points at it and clicks.
    UI::CScreen& clickOk(const std::string& attributes)
    {
        // The handlers count their calls in globals such as ok_on_click, which the tests read as
        // text through global(); a handler that never ran leaves its global "nil".
        UI::CScreen& shown = showScreen("<ui><screen name=\"s\">" + countingHandlers("ok") +
                                            "<br name=\"ok\" interactive=\"1\" " + attributes + "/></screen></ui>",
                                        "s");
        shown.getRoot()->mouseMove(0.5f, 0.5f, shown);
        shown.getRoot()->onInput(UI::INPUT_CLICK, shown);
        return shown;
    }
};

TEST(ControlAttributes, EffectDelayShortcutAndHandlerFollowTheirRules)
{
    // An effect alone brings a delay of 0.5 s, which an explicit delay replaces. A shortcut is a
    // known word with a fixed number (store is 2, game_status 3) or one character's code, and it
    // wins over shortcut_ascii: x gives 120, not 13. Codes are signed bytes, so 0xE9 comes out as
    // 233 - 256 = -23. The handler falls back to the name, and -1 means no shortcut.
    const struct {
        std::vector<std::pair<const char*, const char*>> attributes;
        float delay;
        int shortcut;
        const char* handler;
    } cases[] = {
        {{{"effect", "fade"}}, 0.5f, -1, ""},
        {{{"effect", "fade"}, {"delay", "0.2"}}, 0.2f, -1, ""},
        {{{"shortcut", "store"}, {"name", "a"}}, 0.0f, 2, "a"},
        {{{"shortcut", "game_status"}}, 0.0f, 3, ""},
        {{{"shortcut", "q"}}, 0.0f, 113, ""},
        {{{"shortcut", "\xc3\xa9"}}, 0.0f, -23, ""}, // UTF-8 for the byte 0xE9
        {{{"shortcut_ascii", "13"}}, 0.0f, 13, ""},
        {{{"shortcut", "x"}, {"shortcut_ascii", "13"}}, 0.0f, 120, ""},
        {{{"name", "ok"}, {"handler", "menu_ok"}}, 0.0f, -1, "menu_ok"},
    };
    for (const auto& c : cases) {
        CXMLAttributes attributes;
        for (const auto& [name, text] : c.attributes)
            attributes.setString(name, text);
        UI::CControl control;
        control.readAttributes(attributes);
        EXPECT_FLOAT_EQ(control.getDelay(), c.delay) << c.attributes.front().first;
        EXPECT_EQ(control.getShortcut(), c.shortcut) << c.attributes.front().first;
        EXPECT_EQ(control.getHandler(), c.handler) << c.attributes.front().first;
    }
}

TEST(ControlAttributes, SetEffectResetsTheDelay)
{
    UI::CControl control;
    control.set_effect("fade");
    EXPECT_FLOAT_EQ(control.getDelay(), 0.5f);
    control.set_effect("");
    EXPECT_FLOAT_EQ(control.getDelay(), 0.0f);
}

TEST(ControlAttributes, ColourIsReplacedOnlyWhenGivenAndSetsTheBaseAlpha)
{
    CXMLAttributes attributes;
    // An empty color counts as not given, so the font's blue and its alpha of 0.5 must survive the
    // reading.
    attributes.setString("color", "");
    UI::CControl control;
    control.set_font(CUIFont("title", 0.03f, TColor(0, 0, 1, 0.5f)));
    control.readAttributes(attributes);
    EXPECT_FLOAT_EQ(control.getColour().b, 1.0f);
    EXPECT_FLOAT_EQ(control.getBaseAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(control.getFontSize(), 0.03f) << "size defaults to the font's";
    attributes.setString("color", "1 0 0 0.25");
    control.readAttributes(attributes);
    EXPECT_FLOAT_EQ(control.getColour().r, 1.0f);
    EXPECT_FLOAT_EQ(control.getBaseAlpha(), 0.25f);
}

TEST_F(UIControls, ChildrenArePlacedInPercentOfTheirParent)
{
    showScreen("<ui><screen name=\"s\"><layer name=\"half\" left=\"50\" top=\"20\" width=\"50\" height=\"60\">"
               "<br name=\"b\" left=\"10\" top=\"50\" width=\"20\" height=\"50\"/></layer></screen></ui>",
               "s");
    const UI::TUIRect& half = control("half").getRect();
    EXPECT_FLOAT_EQ(half.x, 0.5f);
    EXPECT_FLOAT_EQ(half.y, 0.2f);
    EXPECT_FLOAT_EQ(half.width, 0.5f);
    EXPECT_FLOAT_EQ(half.height, 0.6f);
    // Percentages apply to the layer's own rectangle: x = 0.5 + 10% of 0.5 = 0.55, y = 0.2 + 50%
    // of 0.6 = 0.5, width = 20% of 0.5 = 0.1, height = 50% of 0.6 = 0.3.
    const UI::TUIRect& b = control("b").getRect();
    EXPECT_FLOAT_EQ(b.x, 0.55f);
    EXPECT_FLOAT_EQ(b.y, 0.5f);
    EXPECT_FLOAT_EQ(b.width, 0.1f);
    EXPECT_FLOAT_EQ(b.height, 0.3f);
}

TEST_F(UIControls, OnlyActiveControlsTakeThePointerEdgesIncluded)
{
    UI::CScreen& shown = showScreen(
        "<ui><screen name=\"s\">" + countingHandlers("on") +
            "<br name=\"on\" interactive=\"1\" width=\"50\" height=\"50\"/>"
            "<br name=\"off\" interactive=\"1\" enabled=\"0\" left=\"50\" width=\"50\" height=\"50\"/>"
            "<br name=\"hidden\" interactive=\"1\" visible=\"0\" left=\"50\" top=\"50\" width=\"50\" height=\"50\"/>"
            "<br name=\"plain\" top=\"50\" width=\"50\" height=\"50\"/></screen></ui>",
        "s");
    // Layout counts top downward but the pointer's y runs upward, so "on", at the top left, covers
    // x from 0 to 0.5 and y from 0.5 to 1. The points 0, 1 and 0.5, 0.5 are its corners. The last
    // three points lie inside their control's rectangle and fail on its state alone.
    const struct {
        float x, y; // y upward
        const char* control;
        bool inside;
    } cases[] = {
        {0.25f, 0.75f, "on", true},  {0.0f, 1.0f, "on", true},        {0.5f, 0.5f, "on", true},
        {0.51f, 0.75f, "on", false}, {0.25f, 0.25f, "on", false},     {0.75f, 0.75f, "off", false},
        {0.75f, 0.25f, "hidden", false}, {0.25f, 0.25f, "plain", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control(c.control).mouseMove(c.x, c.y, shown), c.inside) << c.control << " " << c.x << "," << c.y;
    UI::CContainer& root = *shown.getRoot();
    EXPECT_TRUE(root.mouseMove(0.25f, 0.75f, shown));
    EXPECT_EQ(root.getHotChild(), &control("on"));
    // mouseMove alone does not mark the control as under the pointer; the update does, and from
    // then on a repeated hit raises no event.
    root.update(0.0f);
    EXPECT_TRUE(control("on").isMouseOver());
    root.mouseMove(0.25f, 0.75f, shown);
    // Three hits in the table and the root's first move make four; the move after the update adds
    // none. Another inside row for "on" would change this number.
    EXPECT_EQ(global("on_on_mouse_over"), "4") << "once per hit until an update marks the control as under the pointer";
    EXPECT_FALSE(root.mouseMove(0.75f, 0.25f, shown));
    EXPECT_EQ(root.getHotChild(), nullptr);
}

TEST_F(UIControls, FindAndFocusWalkDepthFirstInDocumentOrder)
{
    UI::CScreen& shown = showScreen("<ui><screen name=\"s\"><layer name=\"outer\"><layer name=\"inner\">"
                                    "<br name=\"deep\" id=\"1\"/></layer></layer><br name=\"twin\" id=\"2\"/>"
                                    "<layer name=\"late\"><br name=\"twin\" id=\"3\"/></layer></screen></ui>",
                                    "s");
    UI::CContainer& root = *shown.getRoot();
    ASSERT_NE(root.findControl("deep"), nullptr);
    EXPECT_EQ(root.findControl("deep")->getId(), 1);
    // Two controls share this name; the one outside "late" comes first in the document and wins.
    EXPECT_EQ(root.findControl("twin")->getId(), 2);
    EXPECT_EQ(root.findControl("s"), &root);
    EXPECT_EQ(root.findControl("nobody"), nullptr);

    EXPECT_TRUE(root.focusControl("deep"));
    // Focusing marks the path from the root down, with the containers on the way holding their own
    // child: outer in the root, deep in inner.
    EXPECT_EQ(root.getHotChild(), &control("outer"));
    auto& inner = static_cast<UI::CContainer&>(control("inner"));
    EXPECT_EQ(inner.getHotChild(), &control("deep"));
    EXPECT_EQ(inner.getFocusChild(), nullptr) << "only text boxes take the keyboard focus";
    EXPECT_FALSE(root.focusControl("nobody"));
}

TEST_F(UIControls, ShortcutsClickAndTheTakerKeepsTheFocus)
{
    UI::CScreen& shown = showScreen("<ui><screen name=\"s\">" + countingHandlers("a") + countingHandlers("b") +
                                        "<br name=\"a\" shortcut=\"a\"/><br name=\"b\" shortcut=\"b\" enabled=\"0\"/>"
                                        "<br name=\"none\"/></screen></ui>",
                                    "s");
    UI::CContainer& root = *shown.getRoot();
    EXPECT_TRUE(root.onKey('a', shown));
    EXPECT_EQ(root.getFocusChild(), &control("a"));
    EXPECT_TRUE(root.onKey('b', shown)) << "a disabled control still answers its key";
    EXPECT_EQ(root.getFocusChild(), &control("b"));
    // A key nobody takes also clears the focus that b had.
    EXPECT_FALSE(root.onKey('z', shown));
    EXPECT_EQ(root.getFocusChild(), nullptr);
    // A control without a shortcut stores -1, so a plain comparison would make "none" answer this
    // key.
    EXPECT_FALSE(root.onKey(-1, shown)) << "controls without a shortcut never react";
    EXPECT_EQ(global("a_on_click"), "1");
    EXPECT_EQ(global("b_on_click"), "1");
}

TEST_F(UIControls, ClickWithoutDelayRaisesBothEventsAtOnce)
{
    UI::CScreen& shown = clickOk("");
    UI::CContainer& root = *shown.getRoot();
    EXPECT_EQ(global("ok_on_preclick"), "1");
    EXPECT_EQ(global("ok_on_click"), "1");
    root.onInput(UI::INPUT_DOUBLE_CLICK, shown);
    EXPECT_EQ(global("ok_on_double_click"), "1");
    root.onInput(UI::INPUT_NONE, shown);
    // Still 1 after the double click as well: that raises its own event and no second click.
    EXPECT_EQ(global("ok_on_click"), "1");
}

TEST_F(UIControls, DelayedClickLocksTheScreenUntilItsTimeOnTheSequencer)
{
    UI::CScreen& shown = clickOk("effect=\"fade\"");
    UI::CContainer& root = *shown.getRoot();
    EXPECT_EQ(global("ok_on_preclick"), "1");
    EXPECT_EQ(global("ok_on_click"), "nil");
    EXPECT_EQ(game->getSequencer()->getActionCount(CTimedAction::SPACE_SCREEN), 2u) << "the fade out and back in";
    // The fade brings its default delay of 0.5 s. The steps add up: 0.25 s is too early, and the
    // 0.55 s reached by the second step is past it.
    advance(0.25f);
    EXPECT_TRUE(shown.inputLock);
    root.onInput(UI::INPUT_CLICK, shown);
    EXPECT_EQ(global("ok_on_preclick"), "1") << "clicks wait while the lock is set";
    advance(0.3f);
    EXPECT_EQ(global("ok_on_click"), "1");
    EXPECT_FALSE(shown.inputLock);
}

TEST_F(UIControls, DelayedClickOfAScreenNoLongerCurrentIsDroppedAndShowingAgainFreesTheClicks)
{
    UI::CScreen& shown = clickOk("delay=\"0.5\"");
    UI::CContainer& root = *shown.getRoot();
    // The click is due at 0.5 s. The other screen is pushed at 0.1 s and is still current at 1.1
    // s, so the due time passes without on_click, and the lock set by the click stays.
    advance(0.1f);
    loadFile("<ui><screen name=\"other\"/></ui>");
    game->getStateStack().push(manager->createScreen("other"));
    ASSERT_NE(UI::getCurrentScreen(), &shown);
    advance(1.0f);
    EXPECT_EQ(global("ok_on_click"), "nil");
    EXPECT_TRUE(shown.inputLock);
    game->getStateStack().pop();
    ASSERT_EQ(UI::getCurrentScreen(), &shown);
    shown.fireLoadEvents();
    root.mouseMove(0.5f, 0.5f, shown);
    // Preclick is raised as soon as a click is accepted, and a locked screen raises none, so a
    // second one shows that the lock is gone.
    root.onInput(UI::INPUT_CLICK, shown);
    EXPECT_EQ(global("ok_on_preclick"), "2");
}

TEST_F(UIControls, TimedChildrenTakeTurnsOnTheTimelineAndStartHidden)
{
    showScreen("<ui><screen name=\"s\"><br name=\"a\" duration=\"2\" effect=\"fade\"/><br name=\"b\" duration=\"3\"/>"
               "<br name=\"c\" duration=\"1\"/><br name=\"d\" duration=\"1\" time_in=\"1\"/>"
               "<br name=\"e\" duration=\"0\" variation_time=\"0.5\" effect=\"fade_out\"/><br name=\"f\"/></screen></ui>",
               "s");
    // A timed child starts where the timeline stands and moves it on by its duration: a runs from
    // 0 to 2, b from 2 to 5, c from 5 to 6. An explicit time_in places d at 1 but still adds its
    // second, so e starts at 7. A duration of 0 also counts as timed, while f gives none and is
    // visible at once.
    const struct {
        const char* name;
        float timeIn;
    } cases[] = {{"a", 0.0f}, {"b", 2.0f}, {"c", 5.0f}, {"d", 1.0f}, {"e", 7.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(control(c.name).getTimeIn(), c.timeIn) << c.name;
        EXPECT_FALSE(control(c.name).isVisible()) << c.name;
    }
    EXPECT_TRUE(control("f").isVisible());
    EXPECT_FLOAT_EQ(static_cast<UI::CContainer&>(*screen->getRoot()).getTimeline(), 7.0f);
    // "e" shows at 7 s, transparent, and reaches its alpha half a second later.
    control("e").setVisible(true);
    advance(7.25f);
    EXPECT_NEAR(control("e").getAlpha(), 0.5f, 1e-4f);
    advance(0.5f);
    EXPECT_FLOAT_EQ(control("e").getAlpha(), 1.0f);
}

TEST_F(UIControls, SizeEffectScalesAboutTheCentre)
{
    showScreen("<ui><screen name=\"s\"><br name=\"grow\" left=\"20\" top=\"20\" width=\"40\" height=\"20\" "
               "duration=\"4\" variation_time=\"2\" effect=\"size\"/></screen></ui>",
               "s");
    advance(1.0f);
    // One second of two gives half the size, 0.2 by 0.1. The centre, 0.4 across and 0.3 down,
    // stays put, so x = 0.4 - 0.1 = 0.3 and y = 0.3 - 0.05 = 0.25.
    const UI::TUIRect& rect = control("grow").getRect();
    EXPECT_FLOAT_EQ(rect.width, 0.2f);
    EXPECT_FLOAT_EQ(rect.height, 0.1f);
    EXPECT_FLOAT_EQ(rect.x, 0.3f);
    EXPECT_FLOAT_EQ(rect.y, 0.25f);
}

TEST_F(UIControls, VariablesAreReadOnShowAndWrittenOnSave)
{
    game->runScript("speed = 3");
    // In place before the screen is shown, since the missing variable is reported during showing.
    CWarningRecorder warnings;
    UI::CScreen& shown = showScreen("<ui><screen name=\"s\"><br name=\"v\" var=\"speed\"/><br name=\"w\" var=\"nowhere\" "
                                    "value=\"kept\"/></screen></ui>",
                                    "s");
    EXPECT_EQ(control("v").get_value(), "3");
    EXPECT_EQ(control("w").get_value(), "kept");
    EXPECT_TRUE(warnings.any("Variable 'nowhere' of label 'w' doesn't exists"));
    control("v").setValue("7");
    // Saving goes by the name the control holds at that moment: the 7 goes to other, and speed
    // keeps its 3.
    control("v").set_variable("other");
    shown.getRoot()->save();
    EXPECT_EQ(global("other"), "7");
    EXPECT_EQ(global("speed"), "3");
    // The load events bring back the name given in the file, undoing set_variable.
    shown.fireLoadEvents();
    EXPECT_EQ(control("v").getVariable(), "speed");
}

TEST_F(UIControls, ClearedChildrenLiveUntilTheEndOfTheFrame)
{
    UI::CScreen& shown = showScreen("<ui><screen name=\"s\"><br name=\"gone\"/></screen></ui>", "s");
    UI::CContainer& root = *shown.getRoot();
    // The reference turns null when the control is destroyed, which tells leaving the tree apart
    // from being deleted.
    TLiveRef<UI::CControl> gone(&control("gone"));
    root.clearChildren();
    EXPECT_EQ(root.findControl("gone"), nullptr);
    EXPECT_NE(gone.get(), nullptr);
    // Until this call a pointer to the control stays valid, although a search no longer finds it.
    root.deleteRemovedChildren();
    EXPECT_EQ(gone.get(), nullptr);
}

} // namespace

namespace {

// A control told about another's clicks.
class CListeningControl : public UI::CControl {
public:
    // Keeps only the latest message, so an empty heard means that none has come.
    void receiveMessage(UI::CControl* sender, const std::string& message) override
    {
        heard = sender->getName() + ":" + message;
    }
    std::string heard;
};

TEST_F(UIControls, ClickListenersHearClicksAndUnknownEventKindsAreReported)
{
    UI::CScreen& shown = showScreen("<ui><screen name=\"s\">" + countingHandlers("ok") +
                                        "<br name=\"ok\" interactive=\"1\"/></screen></ui>",
                                    "s");
    CListeningControl listener;
    control("ok").setClickListener(&listener);
    CWarningRecorder warnings;
    // The preclick runs its script handler but sends the listener no message; only the click does
    // both.
    shown.fireEvent(&control("ok"), UI::UI_EVENT_PRECLICK);
    EXPECT_EQ(listener.heard, "");
    shown.fireEvent(&control("ok"), UI::UI_EVENT_CLICK);
    EXPECT_EQ(listener.heard, "ok:RUN");
    // An unknown kind is warned about and runs neither counting handler: both counters below stay
    // at 1.
    shown.fireEvent(&control("ok"), 9);
    EXPECT_TRUE(warnings.any("runScript UI: Event '9' doesn't exists for control 'ok'"));
    EXPECT_EQ(global("ok_on_click"), "1");
    EXPECT_EQ(global("ok_on_preclick"), "1");
}

} // namespace
