/*
 * Checks how shortcut files become a table of key sequences and code, and how key presses then run
 * that code. The file tests feed XML text to a bare manager and compare its table and warnings.
 * The key tests use a whole game: a faked counter and faked modifier states go in, the manager
 * builds up the typed sequence, and the scripter runs the bound code, whose traces are read back
 * from a script variable. The last test compares the shipped shortcuts with the shipped controls.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/GameFixture.h"
#include "game/script/Scripter.h"
#include "engine/support/Timer.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "ui/ShortcutManager.h"

namespace {

using Table = std::map<std::string, std::string>;

bool read(CShortcutManager& shortcuts, const std::string& text)
{
    std::istringstream stream("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + text);
    return shortcuts.load(stream, "test.xml");
}

struct ReadCase {
    const char* what;
    const char* file;
    Table table;
    // Matched as a part of the warning, so a case may give just the telling words.
    const char* warning; // empty when the file reads without a word
};

TEST(ShortcutFiles, BindingsAreReadAndBadOnesSkippedWithAWarning)
{
    const ReadCase cases[] = {
        {"names are upper-cased; the whole text is the code, blanks included",
         "<shortcuts>\n  <f5>save()</f5>\n  <CTRL_K-CTRL_C> a = 1 </CTRL_K-CTRL_C>\n</shortcuts>",
         {{"F5", "save()"}, {"CTRL_K-CTRL_C", " a = 1 "}}, ""},
        {"a container is skipped wherever it stands",
         "<shortcuts><shortcuts><ctrl_s>s()</ctrl_s></shortcuts><F6>a<shortcuts/>b</F6></shortcuts>",
         {{"CTRL_S", "s()"}, {"F6", "ab"}}, ""},
        {"every prefix, in its order",
         "<shortcuts><CTRL_SHIFT_ALT_X>x()</CTRL_SHIFT_ALT_X><ALT_CTRL>c()</ALT_CTRL></shortcuts>",
         {{"CTRL_SHIFT_ALT_X", "x()"}, {"ALT_CTRL", "c()"}}, ""},
        {"the key named '-' follows the separator", "<shortcuts><CTRL_K-->m()</CTRL_K--></shortcuts>",
         {{"CTRL_K--", "m()"}}, ""},
        {"a key of the layout's own letters", "<shortcuts><CTRL_\xD1>n()</CTRL_\xD1></shortcuts>",
         {{"CTRL_\xD1", "n()"}}, ""},
        {"a key the keyboard does not have", "<shortcuts><F5>a</F5>\n<CTRL_FOO>b</CTRL_FOO></shortcuts>",
         {{"F5", "a"}}, "test.xml, line 3: the binding 'CTRL_FOO' names a key the keyboard does not have; skipped"},
        {"prefixes out of order", "<shortcuts><SHIFT_CTRL_S>b</SHIFT_CTRL_S></shortcuts>", {},
         "'SHIFT_CTRL_S' names a key the keyboard does not have"},
        {"a sequence ending in its separator", "<shortcuts><CTRL_K->b</CTRL_K-></shortcuts>", {},
         "'CTRL_K-' names a key the keyboard does not have"},
        {"a prefix without its key", "<shortcuts><CTRL_>b</CTRL_></shortcuts>", {},
         "'CTRL_' names a key the keyboard does not have"},
        {"the same sequence twice in one file: the first stands",
         "<shortcuts><F5>a</F5><f5>b<F7>c</F7></f5></shortcuts>", {{"F5", "a"}},
         "the binding 'F5' is bound a second time; skipped"},
        {"a binding inside another: the outer keeps its own text",
         "<shortcuts><F5>a<F6>b</F6>c</F5></shortcuts>", {{"F5", "ac"}},
         "the binding 'F6' stands inside another binding; skipped"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWarningRecorder warnings;
        // A new manager for each case keeps a binding of one case from counting as a duplicate in
        // the next.
        CShortcutManager shortcuts;
        // Skipped bindings do not fail the file: load() returns true in the cases with a warning
        // too.
        EXPECT_TRUE(read(shortcuts, c.file));
        EXPECT_EQ(shortcuts.getShortcuts(), c.table);
        if (*c.warning) {
            // Exactly one warning is allowed even where two bindings are lost: in the duplicate F5
            // case the F7 nested in the skipped element adds none. The check is fatal because the
            // lines below read all()[0].
            ASSERT_EQ(warnings.all().size(), 1u);
            EXPECT_TRUE(warnings.any(std::string("CShortcutManager: ") + "test.xml, line")) << warnings.all()[0];
            EXPECT_TRUE(warnings.any(c.warning)) << warnings.all()[0];
        } else {
            EXPECT_TRUE(warnings.all().empty());
        }
    }
}

TEST(ShortcutFiles, AFileBindsItsSequencesAnewAndAFailedFileChangesNothing)
{
    CShortcutManager shortcuts;
    ASSERT_TRUE(read(shortcuts, "<shortcuts><F5>save()</F5><F6>a()</F6></shortcuts>"));
    ASSERT_TRUE(read(shortcuts, "<shortcuts><F5>load()</F5></shortcuts>"));
    // F5 is replaced without a failure, unlike a repeat inside one file, and F6 from the earlier
    // file stays.
    EXPECT_EQ(shortcuts.getShortcuts(), (Table{{"F5", "load()"}, {"F6", "a()"}})) << "another file binds F5 anew";

    CWarningRecorder warnings;
    // The closing tag is missing, so the error comes after two complete bindings. Neither may
    // reach the table: F5 must still be load() and F7 must be absent.
    EXPECT_FALSE(read(shortcuts, "<shortcuts><F5>x()</F5><F7>y()</F7>"));
    EXPECT_TRUE(warnings.any("test.xml"));
    EXPECT_FALSE(shortcuts.loadFile("data/no_such_shortcuts.xml"));
    EXPECT_TRUE(warnings.any("XML File data/no_such_shortcuts.xml not found"));
    EXPECT_EQ(shortcuts.getShortcuts(), (Table{{"F5", "load()"}, {"F6", "a()"}}));
    shortcuts.clear();
    EXPECT_TRUE(shortcuts.getShortcuts().empty());
}

// Counted in ticks of the performance counter, not in seconds; press() does the conversion.
int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}

// Separate bits, so that a press can hold several at once: kCtrl | kShift is 3.
constexpr int kCtrl = 1;
constexpr int kShift = 2;
constexpr int kAlt = 4;

// One key press: its key, the modifiers held and the seconds since the last.
struct Press {
    SDL_Scancode key;
    int held;
    // Added to the clock before the key goes down, so the first press of a list sets its distance
    // from whatever was typed earlier.
    double after;
};

// A game whose scripter runs the bound code, with the clock and the modifier
// keys in the test's hands. Bound code appends its mark to `ran`.
class ShortcutKeys : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        CTimer start; // the counter's rate is known from the first timer on
        fakeNow = 1000 * platform::queryPerformanceFrequency();
        platform::setCounterOverride(fakeCounter);
        platform::clearKeyStates();
    }
    // The real counter is put back before the game is torn down, and the key states are cleared so
    // that no held modifier leaks into another test.
    void TearDown() override
    {
        platform::setCounterOverride(nullptr);
        platform::clearKeyStates();
        GameFixture::TearDown();
    }

    CShortcutManager& shortcuts() { return *game->getShortcutManager(); }
    // A fatal check inside a helper leaves just the helper; the test calling bind() would run on
    // with its failure recorded.
    void bind(const std::string& bindings) { ASSERT_TRUE(read(shortcuts(), "<shortcuts>" + bindings + "</shortcuts>")); }
    void press(const Press& press)
    {
        fakeNow += int64_t(press.after * double(platform::queryPerformanceFrequency()));
        // All three modifiers are written on every press, so one held for the last key is released
        // when this press does not name it.
        platform::setKeyDown(0xA2, press.held & kCtrl);
        platform::setKeyDown(0xA0, press.held & kShift);
        platform::setKeyDown(0xA4, press.held & kAlt);
        shortcuts().onKeyDown(platform::keyParameterOf(press.key));
    }
    // An unset variable reads as an empty string, which lets a case expect "" when nothing ran.
    std::string ran() { return game->getScripter()->evaluate("return ran or ''", "test"); }
};

struct KeysCase {
    const char* what;
    std::vector<Press> presses;
    const char* ran;
    const char* typed; // the sequence left waiting for more keys
};

TEST_F(ShortcutKeys, TypedSequencesRunTheirBindingsWithinASecondBetweenKeys)
{
    // Each binding appends its mark, so `ran` shows order and repeats, as in "555" for a held F5.
    // CTRL_K stands only at the head of longer sequences, which makes it wait, whereas F1 is
    // merely the start of the name F10 and must not.
    bind("<CTRL_S>ran = (ran or '') .. 's'</CTRL_S>"
         "<CTRL_K-CTRL_C>ran = (ran or '') .. 'kc'</CTRL_K-CTRL_C>"
         "<F5>ran = (ran or '') .. '5'</F5>"
         "<F10>ran = (ran or '') .. '10'</F10>"
         "<CTRL_SHIFT_ALT_X>ran = (ran or '') .. 'x'</CTRL_SHIFT_ALT_X>"
         "<SHIFT_CTRL>ran = (ran or '') .. 'mod'</SHIFT_CTRL>"
         "<CTRL_K-->ran = (ran or '') .. 'k-'</CTRL_K-->");
    // The first press of each case comes 5 seconds after the last one, past the one-second limit,
    // so the CTRL_K left waiting by one case cannot join the next. Held modifiers are put before
    // the key's own name, so Control with Shift held reads CTRL_SHIFT_CTRL and misses the binding
    // SHIFT_CTRL.
    const KeysCase cases[] = {
        {"Control alone is dropped, then Ctrl+S runs",
         {{SDL_SCANCODE_LCTRL, kCtrl, 5}, {SDL_SCANCODE_S, kCtrl, 0.1}}, "s", ""},
        {"S without Control binds nothing", {{SDL_SCANCODE_S, 0, 5}}, "", ""},
        {"a key that only begins a binding's name waits for nothing",
         {{SDL_SCANCODE_F1, 0, 5}, {SDL_SCANCODE_F5, 0, 0.1}}, "5", ""},
        {"Ctrl+K waits for more", {{SDL_SCANCODE_K, kCtrl, 5}}, "", "CTRL_K"},
        {"Ctrl+K then Ctrl+C within a second", {{SDL_SCANCODE_K, kCtrl, 5}, {SDL_SCANCODE_C, kCtrl, 0.9}}, "kc", ""},
        {"Ctrl+C after 1.5 seconds starts anew and is dropped",
         {{SDL_SCANCODE_K, kCtrl, 5}, {SDL_SCANCODE_C, kCtrl, 1.5}}, "", ""},
        {"a key that cannot lead on drops the sequence",
         {{SDL_SCANCODE_K, kCtrl, 5}, {SDL_SCANCODE_UP, kCtrl, 0.1}, {SDL_SCANCODE_C, kCtrl, 0.1}}, "", ""},
        {"the key named '-' after the separator",
         {{SDL_SCANCODE_K, kCtrl, 5}, {SDL_SCANCODE_SLASH, 0, 0.1}}, "k-", ""},
        {"a held key runs its binding at every repeat",
         {{SDL_SCANCODE_F5, 0, 5}, {SDL_SCANCODE_F5, 0, 0.03}, {SDL_SCANCODE_F5, 0, 0.03}}, "555", ""},
        {"the prefixes stand in their order", {{SDL_SCANCODE_X, kCtrl | kShift | kAlt, 5}}, "x", ""},
        {"Shift held with Control names the Control key after both prefixes",
         {{SDL_SCANCODE_LCTRL, kCtrl | kShift, 5}}, "", ""},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripter is shared by all the cases, so the marks of the previous one are wiped
        // first.
        game->getScripter()->execute("ran = nil", "test");
        for (const Press& p : c.presses)
            press(p);
        EXPECT_EQ(ran(), c.ran);
        EXPECT_EQ(shortcuts().getTypedSequence(), c.typed);
    }
}

TEST_F(ShortcutKeys, BoundCodeRunsThroughTheScripterWhichReportsItsErrors)
{
    bind("<F5>error('broken shortcut')</F5><F6>ran = 'after'</F6>");
    CWarningRecorder warnings;
    press({SDL_SCANCODE_F5, 0, 5});
    EXPECT_TRUE(warnings.any("broken shortcut"));
    // Comes 0.1 seconds after the failed key, so this also shows that F5 is not left in the
    // sequence to spoil F6.
    press({SDL_SCANCODE_F6, 0, 0.1});
    EXPECT_EQ(ran(), "after") << "a failed binding leaves the next one free to run";
}

TEST_F(ShortcutKeys, AShortcutFileWrittenFromATableReadsBackAndRunsThroughTheGame)
{
    // The code holds line breaks, outer blanks, '<' and '&', which must all come back unchanged
    // for the tables to be equal.
    const Table bindings = {{"F5", "ran = 'five'"},
                            {"CTRL_K-CTRL_C", "\n  ran = \"<k&c>\"\n"},
                            {"SHIFT_F6", " ran = 'six' "}};
    std::string file = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<shortcuts>\n";
    for (const auto& binding : bindings) {
        std::string code;
        // Going character by character keeps the '&' of an inserted "&lt;" from being escaped a
        // second time. '>' may stand bare in XML text.
        for (char c : binding.second)
            code += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
        file += "\t<" + binding.first + ">" + code + "</" + binding.first + ">\n";
    }
    file += "</shortcuts>\n";
    DataScratchFolder folder("shortcut_test");
    // Empties whatever the game's manager holds, since the comparison below expects the file's
    // three bindings and no others.
    shortcuts().clear();
    ASSERT_TRUE(game->loadShortcutFile(folder.write("keys.xml", file)));
    EXPECT_EQ(shortcuts().getShortcuts(), bindings);

    press({SDL_SCANCODE_K, kCtrl, 5});
    press({SDL_SCANCODE_C, kCtrl, 0.2});
    EXPECT_EQ(ran(), "<k&c>");
    press({SDL_SCANCODE_F6, kShift, 0.2});
    EXPECT_EQ(ran(), "six");
}

// A shortcut runs before the player's controls see the key, so the game's own
// shortcuts on a key without a modifier would fire on every use of a control
// bound to that key (F9 once reloaded every shader at each quick load).
TEST(ShortcutFiles, TheGamesShortcutsLeaveThePlayersKeysAlone)
{
    CShortcutManager shortcuts;
    ASSERT_TRUE(shortcuts.loadFile(CShortcutManager::kBaseShortcuts));
    std::ifstream input("data/input.xml");
    // Without this check an unreadable file would give an empty text, in which no key is ever
    // found, and the test would pass for nothing.
    ASSERT_TRUE(input.good());
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string controls((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    for (const auto& [sequence, code] : shortcuts.getShortcuts()) {
        // The first key is the one the controls would share: CTRL_K-CTRL_C gives CTRL_K, and a
        // sequence without '-' is taken whole.
        const std::string firstKey = sequence.substr(0, sequence.find('-'));
        // The closing quote is part of the search, so F1 does not match key="F10".
        EXPECT_EQ(controls.find("key=\"" + firstKey + "\""), std::string::npos)
            << sequence << " runs " << code << " on a key the player's controls use";
    }
}

} // namespace
