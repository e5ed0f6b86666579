/*
 * Exercises the keyboard and mouse devices below the level of a running game. The keyboard tests
 * work on a bare Keyboard and compare it with the platform's key table. The mouse tests open a
 * window, move its cursor, set key states and a counter by hand, then poll and read back movement,
 * clicks and bindings. Key states and the counter belong to the platform and not to a device, so
 * what a test leaves there would reach the next one. A mouse test follows one order: set the
 * cursor, button or time, poll, and then look.
 */
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "engine/IOManager/MouseState.h"
#include "engine/app/RenderContext.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/Timer.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "support/test_file_support.h"

namespace {

// Pairs a key name with a code for lookups in either direction. As an expected code, -1 stands for
// a name that no key has.
struct KeyNameCase {
    const char* name;
    int code;
};

TEST(KeyboardNames, NamesAndCodesOfThePlatformTable)
{
    Keyboard keyboard;
    // Names are single-byte text, so accented letters are written as hex escapes. Such an escape
    // swallows every hex digit after it: \xDA may be followed by S or s, but a following A to F or
    // digit would need the literal split. Lookup ignores the case of plain letters, as ESPACIO and
    // espacio show.
    const KeyNameCase cases[] = {
        {"ESPACIO", VK_SPACE}, {"espacio", VK_SPACE}, {"A", 'A'},        {"F12", 0x7B},
        {"MAY\xDAS", VK_SHIFT}, {"may\xDAs", VK_SHIFT}, {"\xBA", VK_OEM_5}, {"8 (TECLADO)", 0x68},
        // A name only an extended key has maps as the key in its place without the flag.
        {"FLECHA ARRIBA", 0x68}, {"CTRL DERECHA", VK_CONTROL},
        {"", -1},              {"NO SUCH KEY", -1},
    };
    for (const KeyNameCase& key : cases)
        EXPECT_EQ(keyboard.getKeyCode(key.name), key.code) << key.name;

    // The way back is stricter than the way in: 0xA1 names the right shift key, apart from plain
    // VK_SHIFT. Codes without a key name, including a mouse button, -1 and one far beyond any
    // virtual key, must give an empty name.
    const KeyNameCase names[] = {{"ESPACIO", VK_SPACE}, {"MAY\xDAS DERECHA", 0xA1}, {"\xD1", 0xC0}, {"", VK_LBUTTON},
                                 {"", -1},             {"", 0x100000}};
    for (const KeyNameCase& key : names)
        EXPECT_EQ(keyboard.getKeyName(key.code), key.name) << key.code;
}

// On an English interface the keys bear English names; a profile stored with
// either language's names binds the same keys.
TEST(KeyboardNames, EnglishNamesAreShownAndBothLanguagesAreRead)
{
    Keyboard keyboard;
    keyboard.setEnglishNames(true);
    // The same code can bear unlike names in the two languages: 0xC0 is SEMICOLON here and \xD1 in
    // the Spanish table above.
    const KeyNameCase names[] = {{"SPACE", VK_SPACE},     {"RIGHT SHIFT", 0xA1}, {"BACKSPACE", VK_BACK},
                                 {"ENTER", VK_RETURN},    {"NUM 4", 0x64},       {"W", 'W'},
                                 {"F5", 0x74},            {"SEMICOLON", 0xC0}};
    for (const KeyNameCase& key : names)
        EXPECT_EQ(keyboard.getKeyName(key.code), key.name) << key.code;
    // The language setting decides only which name is shown. Both settings must read both
    // languages, or a stored profile would lose its keys when the interface language changes.
    for (bool english : {true, false}) {
        keyboard.setEnglishNames(english);
        for (const char* name : {"SPACE", "ESPACIO", "space"})
            EXPECT_EQ(keyboard.getKeyCode(name), VK_SPACE) << name << (english ? " on English" : " on Spanish");
        EXPECT_EQ(keyboard.getKeyCode("4 (TECLADO)"), keyboard.getKeyCode("NUM 4"));
    }
}

// Every key of the table has an English name of plain letters, digits and
// signs; no two keys share a name in either language, so a name stored in
// either finds its own key again.
TEST(KeyboardNames, EnglishNamesArePlainAndEveryNameFindsItsOwnKey)
{
    Keyboard keyboard;
    // Remembers which key first claimed a name, across both languages, so that a Spanish name
    // equal to another key's English name is caught too.
    std::map<std::string, long> keyOfName;
    int named = 0;
    // Bits 16 to 23 the scan code, bit 24 the extended flag.
    for (long parameter = 0; parameter < (0x200L << 16); parameter += 1L << 16) {
        // The parameter has the layout of a key message's lParam. The loop runs through 0x200
        // values, 256 scan codes without the extended flag and then the same 256 with it; 0x139 <<
        // 16, for example, is scan code 0x39 with the flag set.
        const std::string english = platform::getEnglishKeyNameText(parameter);
        if (english.empty())
            continue;
        ++named;
        // The range from space to tilde is printable ASCII. A Latin-1 letter fails it whether char
        // is signed, where it is below the space, or unsigned, where it is above the tilde.
        EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) { return c >= ' ' && c <= '~'; }))
            << "key " << (parameter >> 16) << " is named " << english;
        // The mask drops the extended flag and mapping type 1 turns a scan code into a virtual
        // key. An extended key is therefore expected to give the code of its plain twin.
        const int code = int(platform::mapVirtualKey(unsigned(parameter >> 16) & 0xFF, 1));
        for (const std::string& name : {platform::getKeyNameText(parameter), english}) {
            // emplace leaves an existing entry alone and returns it. Meeting the same name again
            // is fine when it comes from the same key, as with a key named alike in both
            // languages; from another key it is a clash.
            const auto [where, added] = keyOfName.emplace(name, parameter);
            EXPECT_TRUE(added || where->second == parameter)
                << name << " names keys " << (where->second >> 16) << " and " << (parameter >> 16);
            for (bool inEnglish : {true, false}) {
                keyboard.setEnglishNames(inEnglish);
                EXPECT_EQ(keyboard.getKeyCode(name), code) << name;
            }
        }
    }
    // Without this lower bound an empty name table would skip every pass of the loop and the test
    // would succeed without checking anything.
    EXPECT_GT(named, 90);
}

// Binding a key that another action holds swaps instead of sharing: the new owner passes its
// former code to the old one. Left has A and right has D; giving A to right leaves left with D.
// Toggle has no key yet, so when it takes D, left receives -1 and ends unbound.
TEST(KeyboardBinding, OneKeyDrivesOneAction)
{
    Keyboard keyboard;
    auto bind = [&](int action, const char* keyName) {
        CXMLAttributes attributes;
        attributes.setString("key", keyName);
        keyboard.readBinding(action, attributes);
    };
    bind(ACTION_LEFT, "A");
    bind(ACTION_RIGHT, "D");
    bind(ACTION_RIGHT, "A"); // takes left's key, left takes right's
    EXPECT_EQ(keyboard.getCode(ACTION_RIGHT), 'A');
    EXPECT_EQ(keyboard.getCode(ACTION_LEFT), 'D');
    bind(ACTION_TOGGLE, "D"); // an unbound action hands on -1
    EXPECT_EQ(keyboard.getCode(ACTION_TOGGLE), 'D');
    EXPECT_EQ(keyboard.getCode(ACTION_LEFT), -1);
    EXPECT_EQ(keyboard.getBindingName(ACTION_TOGGLE), "D");
    EXPECT_EQ(keyboard.getBindingName(ACTION_LEFT), "");
    EXPECT_EQ(keyboard.clearBindings(), -1);
    EXPECT_EQ(keyboard.getCode(ACTION_TOGGLE), -1);
}

// The sensitivity is set far too high on purpose, so that one held key runs into the limit. Two
// calls on the same state give 10, so each call adds 5 at most, and the limit applies to the share
// and not to the sum.
TEST(KeyboardLook, EachDeviceShareIsLimited)
{
    platform::clearKeyStates();
    Keyboard keyboard;
    CXMLAttributes attributes;
    attributes.setString("key", "6 (TECLADO)");
    keyboard.readBinding(ACTION_LOOK_RIGHT, attributes);
    keyboard.lookSensitivityX = 200.0f;
    platform::setKeyDown(0x66, true);
    TInputActions state;
    keyboard.accumulate(state);
    keyboard.accumulate(state); // a second device adds its own limited share
    EXPECT_FLOAT_EQ(state.lookX, 10.0f);
    // The key would otherwise still count as held in the tests that follow.
    platform::clearKeyStates();
}

// Gives each mouse test a window, the middle of its rectangle in screen coordinates, and a clock
// that moves only through advance. Double clicks can thus be timed exactly, without waiting.
class MouseTest : public InputWindowTest {
protected:
    void SetUp() override
    {
        InputWindowTest::SetUp();
        platform::setCounterOverride(&fakeCounter);
        // The counter is static and outlives the fixture object, so each test puts it back to the
        // same start.
        now = 1000 * kSecond;
        ASSERT_TRUE(platform::getWindowRect(window, bounds));
        middle = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    }
    void TearDown() override
    {
        // The override goes before the window does; left in place, it would give later tests a
        // clock that stands still.
        platform::setCounterOverride(nullptr);
        InputWindowTest::TearDown();
    }

    // A static function, because the platform is handed a plain function pointer; the counter it
    // reads has to be static as well.
    static int64_t fakeCounter() { return now; }
    // Turns seconds into counter ticks: 0.1 becomes 100000000.
    void advance(double seconds) { now += int64_t(seconds * double(kSecond)); }
    void moveCursor(int x, int y) { platform::setCursorScreenPos(window, x, y); }
    POINT cursor() const
    {
        POINT point;
        platform::getCursorScreenPos(window, point);
        return point;
    }
    // One poll with the left button down or up.
    // One frame's poll with the button as given; the frame then settles the
    // key states, as the game does after every frame.
    void pollLeft(bool down)
    {
        platform::setKeyDown(VK_LBUTTON, down);
        mouse().poll();
        platform::settleKeyStates();
    }
    Mouse& mouse() { return input.getMouse(); }

    static constexpr int64_t kSecond = 1000000000;
    static int64_t now;
    CTimer clockUser; // gives the absolute time its scale
    RECT bounds;
    POINT middle;
};

int64_t MouseTest::now = 0;

// While locked, each poll measures the cursor's distance from the middle and puts it back there.
// The first poll only centres it, so the second reads 0, 0. After a move by 10, -3 the third reads
// just that and recentres the cursor.
TEST_F(MouseTest, LockedCursorReportsMovementFromTheMiddle)
{
    mouse().setCursorLocked(true);
    mouse().poll();
    EXPECT_EQ(cursor().x, middle.x);
    EXPECT_EQ(cursor().y, middle.y);
    mouse().poll();
    EXPECT_EQ(mouse().getDeltaX(), 0);
    EXPECT_EQ(mouse().getDeltaY(), 0);
    moveCursor(middle.x + 10, middle.y - 3);
    mouse().poll();
    EXPECT_EQ(mouse().getDeltaX(), 10);
    EXPECT_EQ(mouse().getDeltaY(), -3);
    EXPECT_EQ(cursor().x, middle.x);
    EXPECT_EQ(cursor().y, middle.y);

    // The movement reaches the look axes scaled by the mouse's sensitivities.
    TInputActions state;
    mouse().accumulate(state);
    // The movement of the last poll is used: 10 gives 0.5 and -3 gives -0.03.
    EXPECT_FLOAT_EQ(state.lookX, 10 * 0.05f);
    EXPECT_FLOAT_EQ(state.lookY, -3 * 0.01f);
}

// A free cursor is measured from poll to poll. The first poll sets no expectation, the second
// takes 7, 9 as the start, and the third finds 27, 4, hence 20 and -5.
TEST_F(MouseTest, FreeCursorStaysWhereItWent)
{
    mouse().poll();
    moveCursor(bounds.left + 7, bounds.top + 9);
    mouse().poll();
    moveCursor(bounds.left + 27, bounds.top + 4);
    mouse().poll();
    EXPECT_EQ(mouse().getDeltaX(), 20);
    EXPECT_EQ(mouse().getDeltaY(), -5);
    EXPECT_EQ(cursor().x, bounds.left + 27);
}

TEST_F(MouseTest, EnablingStartsMovementFromTheCursor)
{
    mouse().poll();
    mouse().setEnabled(false);
    moveCursor(bounds.left + 100, bounds.top + 100);
    // Enabling must take the cursor's present place as the start; otherwise the next poll would
    // report the whole jump made while the mouse was off.
    mouse().setEnabled(true);
    mouse().poll();
    EXPECT_EQ(mouse().getDeltaX(), 0);
    EXPECT_EQ(mouse().getDeltaY(), 0);
}

// A mouse that has never polled has no earlier position. It must not measure from zero or a
// corner, which would turn the view at the first poll.
TEST_F(MouseTest, TheFirstMovementStartsFromTheCursor)
{
    moveCursor(bounds.left + 200, bounds.top + 150);
    Mouse fresh;
    fresh.init(window);
    fresh.poll();
    EXPECT_EQ(fresh.getDeltaX(), 0);
    EXPECT_EQ(fresh.getDeltaY(), 0);
}

TEST_F(MouseTest, TwoQuickPressesMakeADoubleClickForOnePoll)
{
    pollLeft(true);
    EXPECT_FALSE(mouse().isLeftDoubleClick());
    advance(0.1);
    pollLeft(false);
    advance(0.2);
    // The second press comes 0.3 seconds after the first, with the cursor unmoved.
    pollLeft(true);
    EXPECT_TRUE(mouse().isLeftDoubleClick());
    EXPECT_FALSE(mouse().isRightDoubleClick());
    pollLeft(true); // shown once, even while held
    EXPECT_FALSE(mouse().isLeftDoubleClick());
    pollLeft(true); // still held: a first press again, not a third click
    // The held poll just before counts as the first press, so the next one follows it by 0.1
    // seconds and completes a new double click.
    advance(0.1);
    pollLeft(false);
    pollLeft(true);
    EXPECT_TRUE(mouse().isLeftDoubleClick());
}

TEST_F(MouseTest, SlowOrMovedPressesMakeNoDoubleClick)
{
    pollLeft(true);
    pollLeft(false);
    advance(1.5);
    pollLeft(true);
    EXPECT_FALSE(mouse().isLeftDoubleClick());
    pollLeft(false);
    // This press is as quick as the one that succeeds in the test above, so the single pixel of
    // movement alone must rule it out.
    advance(0.3);
    moveCursor(cursor().x + 1, cursor().y);
    pollLeft(true);
    EXPECT_FALSE(mouse().isLeftDoubleClick());
}

// The wheel has no key state of its own. It is given button codes, so it can be asked for and
// bound like a button, and its last turn stays set until something clears it.
TEST_F(MouseTest, WheelReadsAsAButtonUntilCleared)
{
    struct WheelCase {
        int wheel;
        bool up, down;
    };
    const WheelCase cases[] = {{Mouse::kWheelUp, true, false}, {Mouse::kWheelDown, false, true}, {Mouse::kWheelNone, false, false}};
    for (const WheelCase& wheel : cases) {
        mouse().setWheel(wheel.wheel);
        EXPECT_EQ(mouse().isDown(Mouse::kWheelUpCode), wheel.up);
        EXPECT_EQ(mouse().isDown(Mouse::kWheelDownCode), wheel.down);
    }
    // Empty names leave the key and joystick bindings as they are; only the mouse name is applied.
    input.setBinding("zoom_in", "", "", "wheel_up");
    mouse().setWheel(Mouse::kWheelUp);
    input.update();
    EXPECT_EQ(input.actions.getState(SLOT_ZOOM_IN), BUTTON_PRESSED);
    input.update(); // every poll of the frame sees the turn
    EXPECT_EQ(input.actions.getState(SLOT_ZOOM_IN), BUTTON_HELD);
}

TEST_F(MouseTest, ButtonNamesAnyCaseShownInUpperCase)
{
    WarningRecorder warnings;
    struct ButtonCase {
        const char* name;
        int code;
    };
    const ButtonCase cases[] = {{"Left", VK_LBUTTON}, {"MIDDLE", VK_MBUTTON}, {"right", VK_RBUTTON},
                                {"wheel_down", Mouse::kWheelDownCode}, {"button4", -1}, {"", -1}};
    for (const ButtonCase& button : cases)
        EXPECT_EQ(mouse().getButtonCode(button.name), button.code) << button.name;

    CXMLAttributes attributes;
    attributes.setString("mouse", "Left");
    mouse().readBinding(ACTION_FACING, attributes);
    EXPECT_EQ(mouse().getBindingName(ACTION_FACING), "LEFT");
    // An unknown name warns and keeps the earlier binding. The single warning expected below also
    // shows that the plain lookups of button4 and the empty name above were silent.
    attributes.setString("mouse", "button4");
    mouse().readBinding(ACTION_FACING, attributes);
    EXPECT_EQ(mouse().getCode(ACTION_FACING), VK_LBUTTON);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Button 'button4' is not recognized");
}

// Adds a back buffer of a known size, against which readMouse scales the cursor.
class ReadMouseTest : public MouseTest {
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        // Half the window's size, so that part of the window lies beyond the
        // back buffer (the cursor cannot leave the window here).
        context.backBufferWidth = 160;
        context.backBufferHeight = 100;
    }
    // Takes pixels from the window's top left corner. It does not poll, so clicks in the result
    // come from the last poll before it.
    CMouseState read(int x, int y)
    {
        moveCursor(bounds.left + x, bounds.top + y);
        CMouseState state;
        input.readMouse(state, context);
        return state;
    }
    TRenderContext context;
};

TEST_F(ReadMouseTest, PositionInUnitsOfTheBackBufferYUp)
{
    struct PositionCase {
        int x, y;
        float unitX, unitY;
    };
    // With a buffer of 160 by 100, pixel 80, 25 gives 80 / 160 = 0.5 and 1 - 25 / 100 = 0.75.
    // Pixel 300, 150 would give 1.875 and -0.5 and is limited to 1 and 0.
    const PositionCase cases[] = {
        {80, 25, 0.5f, 0.75f}, {40, 0, 0.25f, 1.0f}, {0, 100, 0.0f, 0.0f}, {300, 150, 1.0f, 0.0f},
    };
    for (const PositionCase& position : cases) {
        const CMouseState state = read(position.x, position.y);
        EXPECT_FLOAT_EQ(state.position.x, position.unitX) << position.x;
        EXPECT_FLOAT_EQ(state.position.y, position.unitY) << position.y;
        EXPECT_EQ(state.position.z, 0.0f);
    }
}

TEST_F(ReadMouseTest, ButtonsAreReadEvenWhileInputIsOff)
{
    input.setEnabled(false);
    platform::setKeyDown(VK_RBUTTON, true);
    CMouseState state = read(10, 10);
    EXPECT_FALSE(state.leftDown);
    EXPECT_TRUE(state.rightDown);
    EXPECT_FALSE(state.leftDoubleClick);

    // The mouse is polled directly, past the disabled input. The clock stands still and the cursor
    // does not move between the presses, so they make a double click.
    pollLeft(true);
    pollLeft(false);
    pollLeft(true);
    state = read(10, 10);
    EXPECT_TRUE(state.leftDown);
    EXPECT_TRUE(state.leftDoubleClick);
}

} // namespace
