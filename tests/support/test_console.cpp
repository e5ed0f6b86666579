/*
 * Drives a console the way a window would, with key codes through keyDown and characters through
 * charInput, then checks the prompt, the input line and the last command. The console holds the
 * open state, the line, the history position and the completion state, so the order of the calls
 * decides the result. Each test gets its own console, which starts closed, and charInput answers
 * true when a carriage return enters a line.
 */
#include "engine/support/Console.h"

#include "platform/WinTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ConsoleTest : public ::testing::Test {
protected:
    // The key toggles, so pressing it on an open console would close it. The check lets tests call
    // this in either state.
    void open()
    {
        if (!console.isOpen())
            console.keyDown(VK_OEM_5);
    }

    // Feeds the text one character at a time, as the window procedure does,
    // and answers the lines it entered.
    std::vector<std::string> type(const std::string& text)
    {
        std::vector<std::string> entered;
        // The cast keeps bytes above 127 positive. Where char is signed they would otherwise
        // arrive as negative numbers.
        for (char c : text)
            if (console.charInput(static_cast<unsigned char>(c)))
                entered.push_back(console.getLastCommand());
        return entered;
    }

    // Adds to whatever is already on the line, so a clean entry needs an empty line first.
    void enter(const std::string& line)
    {
        type(line);
        console.charInput('\r');
    }

    void addWords(const std::vector<std::string>& words)
    {
        for (const std::string& word : words)
            console.addWord(word);
    }

    CConsole console;
};

TEST_F(ConsoleTest, ClosedConsoleTakesNoInput)
{
    EXPECT_FALSE(console.isOpen());
    EXPECT_FALSE(console.charInput('a'));
    EXPECT_FALSE(console.charInput('\r'));
    console.keyDown(VK_UP);
    // The prompt text is the "> " prefix, the input line and a cursor mark, so this shows an empty
    // line.
    EXPECT_EQ(console.getPromptText(), "> _");
    EXPECT_EQ(console.getLastCommand(), "");
}

TEST_F(ConsoleTest, ConsoleKeyOpensWithAnEmptyLine)
{
    open();
    type("half typed");
    console.keyDown(VK_OEM_5);
    EXPECT_FALSE(console.isOpen());
    console.keyDown(VK_OEM_5);
    EXPECT_TRUE(console.isOpen());
    EXPECT_EQ(console.getPromptText(), "> _");
}

TEST_F(ConsoleTest, EveryPrintableAsciiCharacterButTheConsoleKeysAccentCanBeTyped)
{
    open();
    const std::string typeable = "azAZ09 :;.,()\"_\\-+*/=[]{}@|'%~#<>!?$&^";
    type(typeable);
    EXPECT_EQ(console.getInputLine(), typeable);
    console.charInput('\r');
    enter("if #t ~= 2 or x % 2 < 1 then print( \"<>\" ) end");
    EXPECT_EQ(console.getLastCommand(), "if #t ~= 2 or x % 2 < 1 then print( \"<>\" ) end");

    // Closing and opening again empties the line, so what is found below comes only from the
    // characters in the list.
    console.keyDown(VK_OEM_5);
    open();
    // Control characters, the accent, delete, values above ASCII, and two that do not fit in a
    // byte.
    const int refused[] = {0, '\t', '\n', '`', 127, 0xE9, 255, 256, -1};
    for (int character : refused)
        console.charInput(character);
    EXPECT_EQ(console.getInputLine(), "");
}

TEST_F(ConsoleTest, BackspaceRemovesTheLastCharacter)
{
    open();
    // Backspace on an empty line must leave it empty.
    console.charInput('\b');
    EXPECT_EQ(console.getInputLine(), "");
    type("ab");
    console.charInput('\b');
    EXPECT_EQ(console.getPromptText(), "> a_");
}

TEST_F(ConsoleTest, EnterStoresTheLineUnlessItRepeatsTheNewest)
{
    open();
    EXPECT_EQ(type("g_toggle(\"r_fog\")\r"), std::vector<std::string>{"g_toggle(\"r_fog\")"});
    EXPECT_EQ(console.getInputLine(), "");

    // The second a repeats the newest entry and is dropped. The last one is kept, because b is the
    // newest by then.
    enter("a");
    enter("a");
    enter("b");
    enter("a");
    // Newest first: a, b, a, then the first line.
    std::vector<std::string> recalled;
    // Four entries are stored, so the fifth step wraps round to the newest.
    for (int i = 0; i < 5; ++i) {
        console.keyDown(VK_UP);
        recalled.push_back(console.getInputLine());
    }
    EXPECT_EQ(recalled, (std::vector<std::string>{"a", "b", "a", "g_toggle(\"r_fog\")", "a"}));
}

TEST_F(ConsoleTest, ArrowsWalkTheHistoryAndWrapAround)
{
    open();
    // With no history there is nothing to recall, and the line stays as it is.
    console.keyDown(VK_UP);
    console.keyDown(VK_DOWN);
    EXPECT_EQ(console.getInputLine(), "");

    enter("only");
    console.keyDown(VK_UP);
    EXPECT_EQ(console.getInputLine(), "only");
    console.keyDown(VK_UP);
    EXPECT_EQ(console.getInputLine(), "only");
    // Enters the recalled line. It equals the newest entry, so the history still has one line.
    console.charInput('\r');

    enter("newer");
    // From a fresh line, Down starts at the oldest entry and moves towards the newest, the
    // opposite of Up.
    console.keyDown(VK_DOWN);
    EXPECT_EQ(console.getInputLine(), "only");
    console.keyDown(VK_DOWN);
    EXPECT_EQ(console.getInputLine(), "newer");
}

TEST_F(ConsoleTest, CompletionCyclesThroughMatchingWordsInOrder)
{
    // Words are kept in lower case, sorted and without duplicates: r_fog, r_forest, r_grass.
    addWords({"r_grass", "R_Forest", "r_fog", "r_fog"});
    struct Case {
        const char* prefix;
        int n;
        const char* word;
    };
    // The number picks among the matches and wraps: with two matches for r_f, 2 gives the first
    // again. The prefix is compared by exact case, so R_F matches nothing and comes back
    // unchanged. An empty prefix matches each word.
    const Case cases[] = {
        {"r_f", 0, "r_fog"}, {"r_f", 1, "r_forest"}, {"r_f", 2, "r_fog"},  {"r_g", 5, "r_grass"},
        {"R_F", 0, "R_F"},   {"x", 0, "x"},          {"", 0, "r_fog"},     {"r_fog", 1, "r_fog"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console.complete(c.prefix, c.n), c.word) << "'" << c.prefix << "' " << c.n;
}

TEST_F(ConsoleTest, TabCompletesTheWordAfterTheLastSeparator)
{
    addWords({"r_fog", "r_forest", "get_unit_by_id", "get_units"});
    open();
    type("g_set(\"r_f");
    std::vector<std::string> lines;
    // Repeated Tabs keep matching the typed r_f. If they matched the completed r_fog, the second
    // Tab could not reach r_forest.
    for (int i = 0; i < 3; ++i) {
        console.keyDown(VK_TAB);
        lines.push_back(console.getInputLine());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"g_set(\"r_fog", "g_set(\"r_forest", "g_set(\"r_fog"}));

    // Typing starts a new completion from what is on the line now.
    type("\", 1); get_unit");
    console.keyDown(VK_TAB);
    // An underscore sorts before s, so get_unit_by_id comes ahead of get_units.
    EXPECT_EQ(console.getInputLine(), "g_set(\"r_fog\", 1); get_unit_by_id");
}

TEST_F(ConsoleTest, TabAfterAParenthesisOffersTheFirstWordOfAll)
{
    addWords({"get_unit_by_id", "get_units", "a_first"});
    open();
    // The parenthesis is a separator, so the word to complete is empty and the first word in
    // sorted order is offered.
    type("get_unit(");
    console.keyDown(VK_TAB);
    EXPECT_EQ(console.getInputLine(), "get_unit(a_first");
}

TEST_F(ConsoleTest, PastedCarriageReturnEntersTheLineAndLineFeedsAreDropped)
{
    open();
    // The line feed after the carriage return is dropped, so a pasted Windows line ending enters
    // one line, not two. Between x and y it simply vanishes.
    EXPECT_EQ(type("g_get(\"r_fog\")\r\nx\ny"), std::vector<std::string>{"g_get(\"r_fog\")"});
    EXPECT_EQ(console.getInputLine(), "xy");
}

} // namespace
