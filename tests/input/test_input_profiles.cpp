/*
 * Covers the life of input profiles: parsing them from XML, making one current, rebinding, storing
 * and writing them back. Parsed profiles are kept by name in the manager, while the bindings in
 * force are held by its keyboard and mouse; a rebinding changes the devices, and storeProfile puts
 * their bindings into a named profile. The first tests parse text from memory, later ones check
 * the shipped file, and the last ones save to a temporary copy. Warnings are recorded, as much of
 * the error behaviour shows only there.
 */
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/FileSizeLimit.h"
#include "engine/IOManager/IOManager.h"
#include "support/test_file_support.h"

namespace {

std::string inputFile(const std::string& profiles, const std::string& inputAttributes = "")
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<input " + inputAttributes + ">\n" + profiles +
           "</input>\n";
}

class ProfileTest : public ::testing::Test {
protected:
    // The name passed to parse takes the place of a file name in warnings.
    bool read(const std::string& text)
    {
        std::istringstream stream(text);
        return input.parse(stream, "input.xml");
    }
    int key(int action) { return input.getKeyboard().getCode(action); }
    int button(int action) { return input.getMouse().getCode(action); }

    // Declared before the manager, so it is already recording when the manager is built and
    // outlives it.
    WarningRecorder warnings;
    IOManager input;
};

TEST_F(ProfileTest, ReadsAProfileAndMakesItCurrent)
{
    EXPECT_FLOAT_EQ(input.getMouse().getDoubleClickTime(), 1.0f);
    // An empty key name falls back to the code, and 32 is the space bar, which attack1 has already
    // taken. The file gives no double click speed, so reading it sets 0.5 in place of the 1.0 the
    // mouse began with.
    ASSERT_TRUE(read(inputFile("<profile name=\"default\"><attack1 key=\"Espacio\" mouse=\"Left\"/>"
                               "<forward key=\"\" key_code=\"32\"/></profile>")));
    EXPECT_EQ(input.getProfileNames(), std::vector<std::string>{"default"});
    // The later element took the space bar; the earlier one handed on its -1.
    EXPECT_EQ(key(ACTION_FORWARD), VK_SPACE);
    EXPECT_EQ(key(ACTION_ATTACK1), -1);
    EXPECT_EQ(button(ACTION_ATTACK1), VK_LBUTTON);
    EXPECT_FLOAT_EQ(input.getMouse().getDoubleClickTime(), 0.5f);
    EXPECT_TRUE(warnings.texts().empty());
}

// Neither the order in the file nor the alphabet regardless of case decides. Upper case letters
// have lower byte values, so B comes before a and b, and its key C is the one in force.
TEST_F(ProfileTest, FirstNameInByteOrderBecomesCurrent)
{
    ASSERT_TRUE(read(inputFile("<profile name=\"b\"><store key=\"B\"/></profile>"
                               "<profile name=\"a\"><store key=\"A\"/></profile>"
                               "<profile name=\"B\"><store key=\"C\"/></profile>",
                               "double_click_speed=\"0.25\"")));
    EXPECT_EQ(input.getProfileNames(), (std::vector<std::string>{"B", "a", "b"}));
    EXPECT_EQ(key(ACTION_STORE), 'C');
    EXPECT_FLOAT_EQ(input.getMouse().getDoubleClickTime(), 0.25f);
}

TEST_F(ProfileTest, BindingRulesOfTheFile)
{
    struct BindingCase {
        const char* element;
        int key;
        int button;
        const char* warning;
    };
    // A key name is tried first, then the code, and failing both the action stays unbound at -1.
    // The wheel's code of -2 is distinct from that. An unknown button is reported, whereas an
    // unknown key or element is passed over in silence.
    const BindingCase cases[] = {
        {"<toggle key=\"t\"/>", 'T', -1, nullptr},                  // any case
        {"<toggle key=\"NOKEY\" key_code=\"84\"/>", 'T', -1, nullptr}, // code when no key has the name
        {"<toggle key=\"NOKEY\"/>", -1, -1, nullptr},               // unbound, silently
        {"<toggle key=\"\" key_code=\"\"/>", 0, -1, nullptr},        // present but empty reads 0
        {"<toggle mouse=\"WHEEL_up\"/>", -1, -2, nullptr},
        {"<toggle mouse=\"thumb\"/>", -1, -1, "Button 'thumb' is not recognized"},
        {"<toggle key=\"may\xDAs\"/>", VK_SHIFT, -1, nullptr},      // Latin-1, as the game writes
        {"<toggle key=\"FLECHA ARRIBA\"/>", 0x68, -1, nullptr},     // an extended key's plain twin
        {"<unknown key=\"T\"/>", -1, -1, nullptr},
    };
    for (const BindingCase& binding : cases) {
        // Texts pile up over the cases, so the count below needs an empty list. The bindings need
        // no such reset: each case reads profile p anew, and the last one expects -1 although the
        // case before it bound a key.
        warnings.clear();
        ASSERT_TRUE(read(inputFile(std::string("<profile name=\"p\">") + binding.element + "</profile>")));
        EXPECT_EQ(key(ACTION_TOGGLE), binding.key) << binding.element;
        EXPECT_EQ(button(ACTION_TOGGLE), binding.button) << binding.element;
        if (binding.warning) {
            ASSERT_EQ(warnings.texts().size(), 1u) << binding.element;
            EXPECT_EQ(warnings.texts()[0], binding.warning);
        } else {
            EXPECT_TRUE(warnings.texts().empty()) << binding.element;
        }
    }
}

// A second read merges by profile name. The old profile stays, while zz is replaced as a whole and
// not element by element, so its former store key is gone.
TEST_F(ProfileTest, ReadingKeepsOtherProfilesAndReplacesNamedOnes)
{
    ASSERT_TRUE(read(inputFile("<profile name=\"old\"><store key=\"S\"/></profile>"
                               "<profile name=\"zz\"><store key=\"Z\"/></profile>")));
    ASSERT_TRUE(read(inputFile("<profile name=\"zz\"><toggle key=\"T\"/></profile>")));
    EXPECT_EQ(input.getProfileNames(), (std::vector<std::string>{"old", "zz"}));
    // Bound by name, because old comes first in byte order.
    ASSERT_TRUE(input.bindProfile("zz"));
    EXPECT_EQ(key(ACTION_STORE), -1);
    EXPECT_EQ(key(ACTION_TOGGLE), 'T');
    // An unknown profile is refused before any binding changes, as the toggle key shows.
    EXPECT_FALSE(input.bindProfile("missing"));
    EXPECT_EQ(key(ACTION_TOGGLE), 'T');
}

// There is always a profile to select after a good read, even when the file holds none.
TEST_F(ProfileTest, FileWithoutProfilesGivesAnUnboundDefault)
{
    ASSERT_TRUE(read(inputFile("")));
    EXPECT_EQ(input.getProfileNames(), std::vector<std::string>{"default"});
    for (int action = 0; action < ACTION_COUNT; ++action)
        EXPECT_EQ(key(action), -1);
}

TEST_F(ProfileTest, NamelessProfileIsReportedAndDropped)
{
    ASSERT_TRUE(read(inputFile("<profile><store key=\"S\"/></profile><profile name=\"x\"><toggle key=\"T\"/></profile>")));
    EXPECT_EQ(input.getProfileNames(), std::vector<std::string>{"x"});
    // The dropped profile's key must not leak into the one that follows it.
    EXPECT_EQ(key(ACTION_STORE), -1);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "IOManager: profile without a name skipped, input.xml, line 3");
}

TEST_F(ProfileTest, MalformedFileKeepsWhatWasStoredBeforeTheError)
{
    ASSERT_TRUE(read(inputFile("<profile name=\"z\"><store key=\"Z\"/></profile>")));
    // The store element of profile b is never closed, so parsing stops there. Profile a was
    // complete and is kept beside z from the first read; b is not stored.
    EXPECT_FALSE(read(inputFile("<profile name=\"a\"><store key=\"A\"/></profile><profile name=\"b\"><store key=\"B\"></profile>")));
    EXPECT_FALSE(warnings.texts().empty());
    EXPECT_EQ(input.getProfileNames(), (std::vector<std::string>{"a", "z"}));
    // No profile was made current: the devices hold what the broken profile bound.
    EXPECT_EQ(key(ACTION_STORE), 'B');
}

// A key drives one action, so taking it swaps the two codes: forward gets S and backward gets W.
// Mouse buttons may be shared and nothing is swapped. An empty name in setBinding means no change,
// not unbinding.
TEST_F(ProfileTest, RebindingSwapsKeysButSharesButtons)
{
    ASSERT_TRUE(read(inputFile("<profile name=\"p\"><forward key=\"W\" mouse=\"LEFT\"/><backward key=\"S\"/></profile>")));
    input.setBinding("forward", "s", "", "");
    EXPECT_EQ(key(ACTION_FORWARD), 'S');
    EXPECT_EQ(key(ACTION_BACKWARD), 'W');
    input.setBinding("forward", "S", "", ""); // the key it has: nothing changes
    EXPECT_EQ(key(ACTION_FORWARD), 'S');
    EXPECT_EQ(key(ACTION_BACKWARD), 'W');
    input.setBinding("backward", "", "", "left"); // buttons may drive several actions
    EXPECT_EQ(button(ACTION_FORWARD), VK_LBUTTON);
    EXPECT_EQ(button(ACTION_BACKWARD), VK_LBUTTON);
    EXPECT_EQ(key(ACTION_BACKWARD), 'W');
    input.setBinding("store", "\xD1", "", ""); // single-byte key names
    EXPECT_EQ(key(ACTION_STORE), 0xC0);

    // The joystick text is filled in beforehand to show that getBindingNames does not write to it,
    // while an unbound button does empty its text.
    std::string keyName, joystick = "untouched", buttonName;
    input.getBindingNames("store", keyName, joystick, buttonName);
    EXPECT_EQ(keyName, "\xD1");
    EXPECT_EQ(buttonName, "");
    EXPECT_EQ(joystick, "untouched");
    input.getBindingNames("backward", keyName, joystick, buttonName);
    EXPECT_EQ(keyName, "W");
    EXPECT_EQ(buttonName, "LEFT");

    input.setBinding("jump", "J", "", "");
    EXPECT_EQ(warnings.texts().back(), "IOManager: 'jump' is not an action");
    EXPECT_EQ(input.getActionName(ACTION_SWAP_CHARACTER), "swap_character");
    // The count is one past the last action and must give an empty name instead of reading beyond
    // the table.
    EXPECT_EQ(input.getActionName(ACTION_COUNT), "");
}

TEST_F(ProfileTest, WritesTheFileLayout)
{
    input.getMouse().setDoubleClickTime(0.75f);
    // These bindings go to the devices; storeProfile then makes a profile of them, which is what
    // writeInput puts out.
    input.setBinding("attack1", "", "", "LEFT");
    input.setBinding("store", "<", "", "");
    input.storeProfile("quote\"d");
    std::ostringstream text;
    input.writeInput(text);
    // Actions are written in byte order of their names, and every one is written, bound or not.
    const char* actionLines[] = {"action",     "attack1",        "attack3",  "backward",   "command1",   "command2",
                                 "command3",   "defense",        "facing",   "forward",    "game_status", "left",
                                 "look_down",  "look_left",      "look_right", "look_up",  "quick_load", "quick_save",
                                 "right",      "store",          "swap_character", "toggle", "zoom_in",  "zoom_out"};
    std::string expected = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                           "<input double_click_speed=\"0.75\" >\n"
                           "\t<profile name=\"quote&quot;d\" >\n";
    // The expected text is built line by line. An unbound action has empty names and code -1. The
    // store key tests escaping: its name becomes &lt; in the file, and 226 is the code that name
    // was bound to.
    for (const std::string name : actionLines) {
        std::string keyText = name == "store" ? "&lt;" : "";
        std::string code = name == "store" ? "226" : "-1";
        std::string mouseText = name == "attack1" ? "LEFT" : "";
        expected += "\t\t<" + name + " key=\"" + keyText + "\" key_code=\"" + code + "\" joystick=\"\" mouse=\"" +
                    mouseText + "\" />\n";
    }
    expected += "\t</profile>\n</input>\n";
    EXPECT_EQ(text.str(), expected);
}

// In each shipped profile an action needs a key or a button, and no key may serve two actions. A
// repeated key shows as a refused insert into the set; buttons may repeat and are not collected.
TEST(ShippedInputFile, BindsEveryActionOnce)
{
    IOManager input;
    ASSERT_TRUE(input.parseFile("data/input.xml"));
    const std::vector<std::string> names = input.getProfileNames();
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names) {
        input.setProfile(name);
        std::set<int> keys;
        for (int action = 0; action < ACTION_COUNT; ++action) {
            const int key = input.getKeyboard().getCode(action);
            EXPECT_TRUE(key != -1 || input.getMouse().getCode(action) != -1) << name << " " << action;
            EXPECT_TRUE(key == -1 || keys.insert(key).second) << name << " " << action;
            if (key != -1) {
                // Saving writes names and reading prefers them to codes, so a name that led to
                // another key would change the binding on the next save.
                EXPECT_EQ(input.getKeyboard().getKeyCode(input.getKeyboard().getKeyName(key)), key);
            }
        }
    }
}

// The squad keys 1 to 6 of the playing state are read from the keyboard
// itself: an action on one of them would run with every squad selection.
TEST(ShippedInputFile, LeavesTheSquadKeysFree)
{
    IOManager input;
    ASSERT_TRUE(input.parseFile("data/input.xml"));
    for (const std::string& name : input.getProfileNames()) {
        input.setProfile(name);
        for (int action = 0; action < ACTION_COUNT; ++action) {
            const int key = input.getKeyboard().getCode(action);
            // The codes of the digit keys equal their characters, so one range covers all six; an
            // unbound -1 lies outside it.
            EXPECT_FALSE(key >= '1' && key <= '6') << name << " " << getInputActionName(action);
        }
    }
}

// The shipped file is what Options writes in the shipped language ("uk" in
// data/config.xml): the keys by their English names, as Options shows them.
TEST(ShippedInputFile, SavingWhatWasReadInEnglishReproducesItByteForByte)
{
    TempFolder folder;
    IOManager input;
    // The names written on saving come from the keyboard's language and not from the file that was
    // read, so this must be set before the save.
    input.getKeyboard().setEnglishNames(true);
    ASSERT_TRUE(input.parseFile("data/input.xml"));
    const std::string copy = folder / "input.xml";
    ASSERT_TRUE(input.saveInput(copy));
    EXPECT_EQ(readFileText(copy), readFileText("data/input.xml"));
}

// Every profile of the shipped file stores its keys by their English names,
// each the name of the key code stored beside it.
TEST(ShippedInputFile, EveryProfileStoresItsKeysByTheirEnglishNames)
{
    const std::string text = readFileText("data/input.xml");
    Keyboard keyboard;
    keyboard.setEnglishNames(true);
    // Matches the raw text, without the parser: group 1 is the action, group 2 the key name and
    // group 3 the code. It depends on these attributes standing side by side in the order the
    // writer uses.
    const std::regex binding("<(\\w+) key=\"([^\"]*)\" key_code=\"(-?\\d+)\"");
    int keys = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), binding), end; it != end; ++it) {
        const std::string name = (*it)[2];
        const int code = std::stoi((*it)[3]);
        // An unbound action stores -1 and has no name to compare.
        if (code < 0)
            continue;
        ++keys;
        EXPECT_EQ(name, keyboard.getKeyName(code)) << (*it)[1] << " stores key code " << code;
    }
    // Guards against an expression that no longer matches, which would leave the loop empty and
    // the test passing.
    EXPECT_GT(keys, 40) << "both profiles' keys";
}

// Works on a copy of the shipped file in a temporary folder, so saving never touches the original.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = folder.write("input.xml", readFileText("data/input.xml"));
        ASSERT_TRUE(input.parseFile(path));
    }

    WarningRecorder warnings;
    TempFolder folder;
    std::string path;
    IOManager input;
};

TEST_F(SaveTest, RebindingSurvivesSaveAndRead)
{
    input.setProfile("zurdo");
    input.setBinding("attack1", "ESPACIO", "", "RIGHT"); // takes defense's key
    // The new bindings are stored under an existing name and a new one, which covers both
    // replacing and adding a profile.
    input.storeProfile("zurdo");
    input.storeProfile("custom");
    ASSERT_TRUE(input.saveInputConfiguration(path));

    IOManager reread;
    ASSERT_TRUE(reread.parseFile(path));
    EXPECT_EQ(reread.getProfileNames(), (std::vector<std::string>{"custom", "default", "zurdo"}));
    // Both managers switch to the same profile in each pass, and their devices must then hold
    // equal codes, unbound actions included.
    for (const std::string& name : reread.getProfileNames()) {
        input.setProfile(name);
        reread.setProfile(name);
        auto expectSameCodes = [&name](const InputDevice& written, const InputDevice& read) {
            InputDevice::TCodes writtenCodes, readCodes;
            written.getBindings(writtenCodes);
            read.getBindings(readCodes);
            EXPECT_EQ(readCodes, writtenCodes) << name;
        };
        expectSameCodes(input.getKeyboard(), reread.getKeyboard());
        expectSameCodes(input.getMouse(), reread.getMouse());
    }
    // The loop compares the managers only with each other; these are fixed values. Attack1 took
    // the space bar from defense, which received U, the key attack1 had before.
    reread.setProfile("zurdo");
    EXPECT_EQ(reread.getKeyboard().getCode(ACTION_ATTACK1), VK_SPACE);
    EXPECT_EQ(reread.getKeyboard().getCode(ACTION_DEFENSE), 'U');
    EXPECT_EQ(reread.getMouse().getCode(ACTION_ATTACK1), VK_RBUTTON);
}

TEST_F(SaveTest, AWriteThatFailsIsReportedAndLeavesTheFile)
{
    const std::string before = readFileText(path);
    // Makes the text to be saved differ from the file, so the comparison at the end can tell an
    // untouched file from a rewritten one.
    input.storeProfile("extra");
    {
        // The inner block ends the limiter's life right after the save, before the checks that
        // follow.
        CFileSizeLimit full; // the new text cannot be written
        EXPECT_FALSE(input.saveInput(path));
    }
    ASSERT_EQ(warnings.texts().size(), 1u);
    // rfind with position 0 tests for a prefix, because the reason in brackets comes from the
    // system and can vary.
    EXPECT_EQ(warnings.texts()[0].rfind("IOManager: the input file '" + path + "' was not saved (", 0), 0u)
        << warnings.texts()[0];
    EXPECT_EQ(readFileText(path), before);
}

// Saving by this call needs a file that is already there: a wrong path gives a warning and false,
// and no new file appears.
TEST_F(SaveTest, ScriptSaveNeverCreatesTheFile)
{
    const std::string missing = folder / "missing.xml";
    EXPECT_FALSE(input.saveInputConfiguration(missing));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "Can't write the input configuration in '" + missing + "'");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SaveTest, ScriptLoadStaysInsideTheGameFolder)
{
    // Three ways out of the folder: an absolute path, a leading parent step, and one hidden behind
    // a folder, where data/../../input.xml ends one level above the start. The first file does
    // exist, so it is its place that is refused.
    for (const std::string& outside : {path, std::string("../input.xml"), std::string("data/../../input.xml")}) {
        warnings.clear();
        EXPECT_FALSE(input.loadInput(outside)) << outside;
        ASSERT_EQ(warnings.texts().size(), 1u);
        EXPECT_EQ(warnings.texts()[0], "IOManager: input file '" + outside + "' is outside the game folder, not read");
    }
    EXPECT_TRUE(input.loadInput("data/INPUT.xml")); // found without regard to case
}

} // namespace
