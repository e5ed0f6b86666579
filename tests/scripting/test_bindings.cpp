/*
 * Runs Lua text through one scripter and checks the bindings by the text that comes back, by the
 * engine's own state and by the logged warnings. Suite start-up launches the application,
 * registers five C++ variables in its dictionary and then builds a scripter separate from the
 * game's own. Harness, scripter and variables are shared by the cases, so Lua globals and engine
 * changes outlast a case, while the warning recorder is new for each. Cases are mostly tables of
 * calls with expected text, and several put back the configuration, volumes, sides or folders they
 * touch.
 */
#include "game/script/test_scripter_support.h"

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/app/GameConfig.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/support/Console.h"
#include "engine/support/VariableDictionary.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/combat/ComboManager.h"
#include "game/states/GameStateStack.h"
#include "media/SoundManager.h"
#include "harness/AppHarness.h"
#include "scripting/LuaBindings.h"
#include "support/test_file_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// One variable of each type, registered in the running engine's dictionary.
struct TBindingVariables {
    bool flag = false;
    int count = 0;
    // Scripts also reach this as T_AMOUNT, so the dictionary's lookup ignores case.
    float amount = 0.0f;
    // The starting text lets a case tell a refused g_set from one that went through.
    std::string label = "plain";
    TColor tint{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace

// The real application (for the engine's variables and console) and a
// scripter with every binding registered.
class Bindings : public ::testing::Test {
protected:
    // The order matters: the dictionary belongs to the running engine, so the harness has to start
    // before the variables can be registered. A failed start returns from here and leaves the
    // scripter null.
    static void SetUpTestSuite()
    {
        harness = new CAppHarness();
        ASSERT_TRUE(harness->start());
        harness->runFrames(1);
        CVariableDictionary& dictionary = *CEngine::instance()->getVariables();
        // The accessors keep the addresses of the fields of `values`, which is static and so
        // outlives the engine's dictionary. Scripts write straight into those fields, and the
        // cases read them back from C++.
        dictionary.addBool("t_flag", std::make_unique<CValueAccessor<bool>>(&values.flag));
        dictionary.addInt("t_count", std::make_unique<CValueAccessor<int>>(&values.count));
        dictionary.addFloat("t_amount", std::make_unique<CValueAccessor<float>>(&values.amount));
        dictionary.addString("t_label", std::make_unique<CValueAccessor<std::string>>(&values.label));
        dictionary.addColor("t_tint", std::make_unique<CValueAccessor<TColor>>(&values.tint));
        // This is not the scripter of CGame, so the game's scripts and these cases do not share
        // Lua globals. The bindings still act on the one engine and the one game.
        scripter = new CScripter();
        register_lua_bindings(scripter->getState());
    }
    static void TearDownTestSuite()
    {
        // The scripter goes first, while the engine and game its bindings act on still exist.
        delete scripter;
        harness->close();
        delete harness;
    }

    // Runs a chunk that must succeed and log nothing. It compares the number of warnings before
    // and after instead of asking for an empty list, so a case may call it with earlier warnings
    // still recorded.
    void run(const std::string& code)
    {
        const size_t before = warnings.all().size();
        EXPECT_TRUE(scripter->runString(code, "test")) << code;
        // The message is built only on failure; its guard keeps back() off an empty list.
        EXPECT_EQ(warnings.all().size(), before) << (warnings.all().empty() ? "" : warnings.all().back());
    }
    // Takes a Lua expression, not a statement, because "return " is put before it; statements have
    // to be wrapped in a function called on the spot. Numbers and booleans come back as text, and
    // nil comes back as an empty string.
    std::string eval(const std::string& expression) { return scripter->evaluate("return " + expression, "test"); }
    // Asks the console to complete the word without its last letter, so "g_set" is looked up as
    // "g_se". The answer must be the word itself: if another word with the same beginning came
    // first, this would say false.
    bool isConsoleWord(const std::string& word) const
    {
        return CEngine::instance()->getConsole()->complete(word.substr(0, word.size() - 1), 0) == word;
    }

    static CAppHarness* harness;
    static CScripter* scripter;
    static TBindingVariables values;
    // Made for each case after the suite has started, so warnings from the start-up are not in it.
    CWarningRecorder warnings;
};

CAppHarness* Bindings::harness = nullptr;
CScripter* Bindings::scripter = nullptr;
TBindingVariables Bindings::values;

// A number and a boolean pick different overloads of g_set: the numeric one answers with the value
// as stored, the boolean one answers nothing, which eval shows as an empty string.
TEST_F(Bindings, GSetOverloadsFollowTheValueType)
{
    // A number is converted to the variable's type. For the int the fraction is cut towards zero,
    // so 2.9 stores 2 and -2.9 stores -2; for the bool, 0.5 counts as true because it is not zero,
    // and reads back as 1.
    const struct {
        const char* call;
        const char* result;
        const char* stored; // g_get of the variable afterwards
    } cases[] = {
        {"g_set('t_count', 2.9)", "2", "2"},
        {"g_set('t_count', -2.9)", "-2", "-2"},
        {"g_set('t_flag', 0.5)", "1", "1"},
        {"g_set('t_flag', 0)", "0", "0"},
        {"g_set('t_flag', true)", "", "1"},
        {"g_set('t_flag', false)", "", "0"},
        {"g_set('T_AMOUNT', 0.25)", "0.25", "0.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.call), c.result) << c.call;
        // Cuts the variable's name out of the call. "g_set('" is 7 characters long, so the name
        // starts at 7 and runs to the next quote: in "g_set('t_count', 2.9)" that quote is at 14,
        // which leaves 7 characters, t_count.
        const std::string name = std::string(c.call).substr(7, std::string(c.call).find('\'', 7) - 7);
        EXPECT_EQ(eval("g_get('" + name + "')"), c.stored) << c.call;
    }
    // A number does not go into a string variable: the answer is 0 and the text stays as it was.
    EXPECT_EQ(eval("g_set('t_label', 3)"), "0");
    EXPECT_EQ(values.label, "plain");
    run("g_set('t_label', 'text')");
    EXPECT_EQ(values.label, "text");
    run("g_set('t_tint', TColor(1, 0.5, 0, 1))");
    EXPECT_EQ(eval("g_get_color('t_tint').g"), "0.5");
    // Since eval does not look at warnings, this line also proves that the refused number above
    // was turned down silently.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

// Misuse is a warning and not a Lua error: the chunk goes on with a harmless value of the expected
// kind, which is 0 for a number, false for a toggle and a colour whose red is 1.
TEST_F(Bindings, VariableMisuseWarnsAndAnswersNeutrally)
{
    const struct {
        const char* call;
        const char* result;
        const char* warning;
    } cases[] = {
        {"g_get('t_nothing')", "0", "Variable t_nothing not defined (g_get function)"},
        {"g_get('t_label')", "0", "Type of variable t_label is not correct! (g_get function)"},
        {"g_get_color('t_count').r", "1",
         "Type of variable t_count is not correct. Must be a color variable! (g_get_color function)"},
        {"g_toggle('t_amount')", "false", "Variable < t_amount > is not of type bool!!"},
        {"g_set('t_nothing', 1)", "0", "Variable 't_nothing' it's not defined!!"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        EXPECT_EQ(eval(c.call), c.result) << c.call;
        EXPECT_TRUE(warnings.any(c.warning)) << c.call << ": " << (warnings.all().empty() ? "" : warnings.all()[0]);
    }
    // Set from C++ so that the toggles below start from a known value whatever earlier cases did.
    // g_toggle answers with the value after the change.
    values.flag = false;
    EXPECT_EQ(eval("g_toggle('t_flag')"), "true");
    EXPECT_TRUE(values.flag);
    eval("g_toggle('t_flag')");
    EXPECT_FALSE(values.flag);
}

// In contrast to a misused variable, a call whose argument types fit no overload is a Lua error
// and ends the chunk.
TEST_F(Bindings, ArgumentsMatchingNoOverloadStopTheChunk)
{
    // The assignment stands after the failing call in the same chunk, so `reached` staying nil
    // shows that execution stopped there.
    EXPECT_FALSE(scripter->runString("g_set('t_count', {}) reached = true", "mismatch"));
    EXPECT_TRUE(warnings.any("No matching overload found")) << warnings.all().front();
    EXPECT_EQ(eval("reached"), "");
    // Scaling is bound with the point on the left, as in TPoint(1, 2, 3) * 2. The number in front
    // matches nothing, and neither does adding a plain number to a point.
    EXPECT_FALSE(scripter->runString("local p = 2 * TPoint(1, 2, 3)", "number first"));
    EXPECT_FALSE(scripter->runString("local p = TPoint(1, 2, 3) + 1", "number added"));
}

TEST_F(Bindings, RegistrationOpensNothingOfTheSandbox)
{
    // type() of a global that does not exist is the text "nil" and no error, so each library can
    // be asked for by name.
    for (const char* absent : {"io", "os", "debug", "package", "require"})
        EXPECT_EQ(eval(std::string("type(") + absent + ")"), "nil") << absent;
    EXPECT_EQ(eval("type(class)"), "function");
}

TEST_F(Bindings, ConsoleWordsAreFunctionsAndMethodsOnly)
{
    for (const char* word : {"g_set", "g_get_color", "include", "get_position", "set_rotation", "save_config",
                             "push_camera_controller", "to_lua_code", "axis2angles"})
        EXPECT_TRUE(isConsoleWord(word)) << word;
    // Being callable is not enough to become a console word. Other cases here call dump as a
    // function and normalize, distancexz, get_strings, look_at and get_target as methods, yet none
    // of them completes.
    for (const char* word : {"tpoint", "normalize", "dump", "distancexz", "get_strings", "look_at", "get_target"})
        EXPECT_FALSE(isConsoleWord(word)) << word;
}

// The console completes the interface's functions, never the methods of its
// classes.
TEST_F(Bindings, InterfaceFunctionsAreConsoleWordsTheirClassesMethodsAreNot)
{
    for (const char* word : {"push_msgbox", "get_control_listbox", "get_control_slider"})
        EXPECT_TRUE(isConsoleWord(word)) << word;
    for (const char* word : {"get_control_event_name", "set_interactive", "send_msg", "get_index_selected",
                             "get_string_selected", "selected_item", "get_current_value", "set_current_value"})
        EXPECT_FALSE(isConsoleWord(word)) << word;
}

TEST_F(Bindings, ItemNamesAreConsoleWordsButTheNearestItemAndTheSideLoopAreNot)
{
    for (const char* word : {"start_to_pick", "is_being_captured", "set_regeneration_type", "picked", "set_enabled",
                             "get_domination_point_by_name", "get_domination_points_count", "set_item", "del_item",
                             "add_item", "get_prop_conditions", "get_prop_names_by"})
        EXPECT_TRUE(isConsoleWord(word)) << word;
    for (const char* word : {"get_nearest_item", "get_domination_points_of_side", "citeminstance", "same_type"})
        EXPECT_FALSE(isConsoleWord(word)) << word;
}

TEST_F(Bindings, PointsAreValuesWithArithmetic)
{
    // Between two points * is the dot product: 1*4 + 2*5 + 3*6 = 32. distancexz leaves out the
    // height, so offsets of 3 and 4 give 5 although y differs by 98. The normalized z is 4/5 in
    // single precision, and Lua's wider number shows the rounding as 0.80000001192093. Dividing by
    // zero gives infinity and no error.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"TPoint(1, 2, 3) * TPoint(4, 5, 6)", "32"},
        {"(TPoint(1, 2, 3) * 2):to_net_code()", "TPoint(2,4,6)"},
        {"(TPoint(2, 4, 6) / 2):to_net_code()", "TPoint(1,2,3)"},
        {"(TPoint(1, 2, 3) + TPoint(1, 1, 1)):to_net_code()", "TPoint(2,3,4)"},
        {"(TPoint(1, 2, 3) - TPoint(1, 1, 1)):to_net_code()", "TPoint(0,1,2)"},
        {"TPoint(1, 2, 3):distancexz(TPoint(4, 100, 7))", "5"},
        {"TPoint(3, 4, 0):length()", "5"},
        {"TPoint(1, 2.5, -3):to_net_code()", "TPoint(1,2.5,-3)"},
        {"TPoint(TPoint(7, 8, 9)).z", "9"},
        {"TPoint().x", "0"},
        {"(function() local p = TPoint(0, 3, 4) p:normalize() return p.z end)()", "0.80000001192093"},
        {"(TPoint(1, 0, 2) / 0).x", "inf"},
        {"TColor(0.25, 0.5, 0.75, 1).b", "0.75"},
        {"TColor(TColor(1, 1, 1, 0.5)).a", "0.5"},
        {"(function() local m = TMatrix() m:set(2, 3, 7.5) return m:get(2, 3) end)()", "7.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.expression), c.text) << c.expression;
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(Bindings, SpatialElementsHandOutCopies)
{
    // If get_position handed out a reference, setting p.x to 50 would move the element itself. The
    // element must still answer 1 while the script's own point answers 50.
    run("e = CSpatialElem() e:set_position(TPoint(1, 2, 3)) p = e:get_position() p.x = 50 "
        "e:set_rotation(0.5, 1.2, 0.3)");
    EXPECT_EQ(eval("e:get_position().x"), "1");
    EXPECT_EQ(eval("p.x"), "50");
    // The second argument of set_rotation is the yaw. 1.2 has no exact single precision form, so
    // it is compared with a tolerance; the 2 set below is exact and can be compared as text.
    EXPECT_EQ(eval("math.abs(e:get_yaw() - 1.2) < 1e-6"), "true");
    run("e:set_yaw(2)");
    EXPECT_EQ(eval("e:get_yaw()"), "2");
}

// An int parameter takes the whole part of a number that fits; any other
// number would wrap around (2^32 + 1 naming 1) or be undefined.
TEST_F(Bindings, NumbersThatNoIntHoldsMatchNoOverload)
{
    run("list = VStrings() list:push_back('a') list:push_back('b')");
    // The fraction is dropped towards zero before the lookup, so 1.9 finds element 1, "b", and
    // -0.5 finds element 0, "a". The expected letter is chosen by whether the text starts with a
    // minus.
    for (const char* index : {"1", "1.9", "-0.5"})
        EXPECT_EQ(eval(std::string("list:get_string(") + index + ")"), index[0] == '-' ? "a" : "b") << index;
    // 2^31 is one more than the largest int and -2^31 - 1 is one less than the smallest. The rest
    // are a value that would wrap to 1, NaN, both infinities and a number far beyond the range.
    for (const char* index : {"2^32 + 1", "2^31", "-2^31 - 1", "0/0", "1/0", "-1/0", "1e300"}) {
        warnings.clear();
        EXPECT_FALSE(scripter->runString(std::string("s = list:get_string(") + index + ")", "index")) << index;
        EXPECT_TRUE(warnings.any("No matching overload")) << index << ": " << warnings.all().size();
    }
    warnings.clear();
    // These two do fit an int, so the overload matches and the refusal comes from the list
    // instead: an empty string and one warning for each call.
    EXPECT_EQ(eval("list:get_string(2^31 - 1)"), "");
    EXPECT_EQ(eval("list:get_string(-2^31)"), "");
    EXPECT_EQ(warnings.all().size(), 2u) << "the ends of the range are ints, out of the list's range";
}

TEST_F(Bindings, PlacesOutsideTheWorldAreRefused)
{
    run("e = CSpatialElem() e:set_position(TPoint(1, 2, 3))");
    // NaN, infinity, a huge height and a coordinate of -10001. In each row the chunk itself
    // succeeds, exactly one warning is logged and the element keeps its earlier position.
    for (const char* place : {"TPoint(0/0, 0, 0)", "TPoint(1/0, 0, 0)", "TPoint(0, 1e30, 0)", "TPoint(0, 0, -10001)"}) {
        warnings.clear();
        EXPECT_TRUE(scripter->runString(std::string("e:set_position(") + place + ")", "place")) << place;
        EXPECT_EQ(eval("e:get_position():to_net_code()"), "TPoint(1,2,3)") << place;
        EXPECT_EQ(warnings.all().size(), 1u) << place;
        EXPECT_TRUE(warnings.any("outside the world")) << place;
    }
}

// get_strings fixes what the loop visits at the moment it is called, so a script may add to the
// list from inside the loop without the loop running on for ever.
TEST_F(Bindings, StringListsIterateOverASnapshot)
{
    run("list = VStrings() out = '' for s in list:get_strings() do out = out .. s end");
    EXPECT_EQ(eval("out"), "");
    // The loop sees "a" and "b" and pushes an "x" in each of its two passes. So `out` becomes "ab"
    // while the list grows from 2 to 4 elements.
    run("list:push_back('a') list:push_back('b') "
        "for s in list:get_strings() do out = out .. s list:push_back('x') end");
    EXPECT_EQ(eval("out"), "ab");
    EXPECT_EQ(eval("list:size()"), "4");
    EXPECT_EQ(eval("list:get_string(1)"), "b");
    // Indices start at 0, so in a list of 4 the index 4 is the first one out of range. The warning
    // is read right after this call, before the next lookup can add another.
    EXPECT_EQ(eval("list:get_string(4)"), "");
    EXPECT_EQ(warnings.all().back(), "Trying to get a string out of range ( 4 )");
    EXPECT_EQ(eval("list:get_string(-1)"), "");
    run("list:clear()");
    EXPECT_EQ(eval("list:size()"), "0");
    run("ints = VInts() n = 0 for i in ints:get_ints() do n = n + 1 end");
    EXPECT_EQ(eval("n"), "0");
}

TEST_F(Bindings, StringListsThatScriptsGrowHaveACap)
{
    // Both the bytes and the number of strings are limited. Of 20 strings of 1048576 bytes, 16
    // fit, which makes 16777216 bytes; a single string of 64 times that length does not fit at
    // all; empty strings stop at 16384 of them.
    const struct {
        const char* grow;
        const char* size;
    } cases[] = {
        {"local big = ('x'):rep(1048576) for i = 1, 20 do list:push_back(big) end", "16"},
        {"local big = ('x'):rep(64 * 1048576) for i = 1, 4 do list:push_back(big) end", "0"},
        {"for i = 1, 20000 do list:push_back('') end", "16384"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        // A refused push_back is a warning, not an error, so the loop runs to its end and the
        // chunk still succeeds.
        EXPECT_TRUE(scripter->runString(std::string("list = VStrings() ") + c.grow, "grow")) << c.grow;
        EXPECT_EQ(eval("list:size()"), c.size) << c.grow;
        ASSERT_FALSE(warnings.all().empty()) << c.grow;
        // rfind with position 0 can match only at the start, so this tests for the beginning of
        // the message.
        EXPECT_EQ(warnings.all().back().rfind("VStrings: push_back of ", 0), 0u) << warnings.all().back();
    }
    // `list` is a global of the shared scripter; without this the last, full list would stay in
    // memory through the later cases.
    run("list = nil collectgarbage()");
}

TEST_F(Bindings, AnglesAndDirections)
{
    // wrap_angle takes off one full turn: 7 - 6.2831853 = 0.7168147, and 10 becomes 3.7168147,
    // which is still above pi. From 3 to -3 is -6, and one turn more makes 0.2831853. Angle 0
    // faces +z, so the x axis is at pi/2. axis2angles returns two values: select(2, ...) takes the
    // second, and the outer brackets keep only the first.
    const struct {
        const char* expression;
        double value;
    } cases[] = {
        {"wrap_angle(7)", 0.7168147}, {"wrap_angle(10)", 3.7168147}, {"angle_difference(3, -3)", 0.2831853},
        {"vector2angle(TPoint(1, 0, 0))", 1.5707964}, {"angle2vector(math.pi / 2).x", 1.0},
        {"left_of(TPoint(1, 0, 2)).z", -1.0}, {"right_of(TPoint(1, 0, 2)).x", -2.0},
        {"angles2axis(0, math.pi / 2).y", 1.0}, {"select(2, axis2angles(TPoint(0, 1, 1)))", 0.7853982},
        {"(axis2angles(TPoint(1, 0, 0), nil, nil))", 1.5707964}, {"select(2, axis2angles(TPoint(0, -1, 1), 0, 0))", -0.7853982},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(std::stod(eval(c.expression)), c.value, 1e-5) << c.expression;
    // The slack is needed because pi rounded to single precision is slightly larger than Lua's
    // math.pi.
    run("for i = 1, 100 do local a = random_angle() assert(a >= -math.pi - 1e-6 and a <= math.pi + 1e-6) end");
}

TEST_F(Bindings, FilesAndMessages)
{
    const std::string folder = "data/bindings_scratch";
    std::filesystem::create_directories(folder);
    // The file gets one line for each string of the list, and the last line ends with a newline
    // too.
    run("local lines = VStrings() lines:push_back('x = 41') lines:push_back('x = x + 1') "
        "file_write('data/bindings_scratch/out.txt', lines)");
    std::ifstream written(folder + "/out.txt");
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), "x = 41\nx = x + 1\n");
    std::filesystem::remove_all(folder);

    warnings.clear();
    // The percent sign and the quotes must come through unchanged: the script's text is a message,
    // not a format string.
    EXPECT_TRUE(scripter->runString("display_error('100% \"literal\"')", "message"));
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "LUA Error: 100% \"literal\"");
    EXPECT_EQ(eval("is_in_editor()"), "false");
    EXPECT_EQ(eval("dump({ 1 })"), "{\n  [1] = 1.000000, \n  } ");
}

TEST_F(Bindings, AFileThatIncludesItselfStopsAtTheNestingBound)
{
    const std::string folder = "data/bindings_nesting";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so it is closed at the end of this statement and the text is on
    // disk before the script includes it. Each entry into the file adds one to `depth` before the
    // next include.
    std::ofstream(folder + "/self.lua") << "depth = depth + 1 include('data/bindings_nesting/self.lua')";
    warnings.clear();
    // Only files count towards the nesting, not this chunk, so `depth` ends exactly at the bound.
    // The include after that is refused with a single warning, and the files already open finish
    // normally.
    EXPECT_TRUE(scripter->runString("depth = 0 include('data/bindings_nesting/self.lua')", "nesting"));
    EXPECT_EQ(eval("depth"), std::to_string(CScripter::kMaxFileNesting));
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0], "CScripter: refusing 'data/bindings_nesting/self.lua': script files nested deeper "
                                 "than " + std::to_string(CScripter::kMaxFileNesting));
    std::filesystem::remove_all(folder);
}

TEST_F(Bindings, FileWriteRefusesNamesOutsideTheGame)
{
    // One absolute name and one that climbs out of the working folder. The disk is checked as well
    // as the warning, since the message alone would not show that nothing was written.
    for (const char* name : {"/tmp/velmora_refused.txt", "../velmora_refused.txt"}) {
        warnings.clear();
        EXPECT_TRUE(scripter->runString("file_write('" + std::string(name) + "', VStrings())", "refused"));
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
        EXPECT_TRUE(warnings.any("file_write: refusing '" + std::string(name) + "'")) << name;
    }
}

// A link planted in the game folder, under the written name or under a
// temporary name a writer might use, never carries a write outside.
TEST_F(Bindings, ScriptWritersDoNotWriteThroughLinks)
{
    TempFolder outside;
    const std::string target = outside.write("target.txt", "outside");
    const std::string missing = outside / "missing.txt";
    const std::string folder = "data/bindings_links/";
    // Two kinds of link are planted. Writing through the one to `target` would change its text;
    // writing through the one to `missing`, which does not exist, would create that file. Both are
    // checked after each row.
    const struct {
        const char* planted;
        std::string pointsTo;
        const char* code;
    } cases[] = {
        {"out.txt.tmp", target, "file_write('data/bindings_links/out.txt', VStrings())"},
        {"out.txt", missing, "file_write('data/bindings_links/out.txt', VStrings())"},
        {"aliases.txt.tmp", target, "write_alias('data/bindings_links/aliases.txt')"},
        {"aliases.txt", missing, "write_alias('data/bindings_links/aliases.txt')"},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(c.pointsTo, folder + c.planted);
        EXPECT_TRUE(scripter->runString(c.code, "links")) << c.code;
        EXPECT_EQ(readFileText(target), "outside") << c.code;
        EXPECT_FALSE(std::filesystem::exists(missing)) << c.code;
        // Removes the links and not what they point to, so `target` survives and the next row
        // starts with nothing but its own link.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(Bindings, SaveInputWritesOnlyInsideTheGameFolder)
{
    TempFolder outside;
    const std::string target = outside.write("input.xml", "<input/>");
    GameConfig& config = *CEngine::instance()->getConfig();
    // The configuration belongs to the engine the cases share, so the name is kept here and put
    // back at the end.
    const std::string configured = config.input_file;
    // The same file outside the game folder, named once by its full path and once by a relative
    // path leading there.
    for (const std::string& name : {target, std::filesystem::relative(target).string()}) {
        warnings.clear();
        config.input_file = name;
        EXPECT_TRUE(scripter->runString("save_input()", "save_input"));
        EXPECT_EQ(readFileText(target), "<input/>") << name;
        EXPECT_TRUE(warnings.any("save_input: refusing '" + name + "': outside the game folder")) << name;
    }
    config.input_file = configured;
}

// Input profiles come only from inside the game folder; binding a profile
// the input manager lacks leaves the current bindings in place.
TEST_F(Bindings, InputProfilesLoadAndBindFromScripts)
{
    IOManager& input = *CEngine::instance()->getInput();
    TempFolder outside;
    // A well-formed profile: had the file been read, existProfile would find "intruder".
    const std::string intruder =
        outside.write("input.xml", "<input><profile name=\"intruder\"></profile></input>");
    warnings.clear();
    EXPECT_TRUE(scripter->runString("load_input( '" + intruder + "' )", "test"));
    EXPECT_TRUE(warnings.any("IOManager: input file '" + intruder + "' is outside the game folder, not read"));
    EXPECT_FALSE(input.existProfile("intruder"));
    run("load_input( 'data/input.xml' )");
    ASSERT_TRUE(input.existProfile("default"));

    const std::string action = input.getActionName(0);
    std::string key, joystick, mouse, otherKey;
    run("bind_profile_input( 'default' )");
    input.getBindingNames(action, key, joystick, mouse);
    input.getBindingNames(input.getActionName(1), otherKey, joystick, mouse);
    // The case works by swapping keys, so the first two actions must have different ones; with
    // equal keys a binding left alone and a binding restored would look the same.
    ASSERT_NE(key, otherKey);
    input.setBinding(action, otherKey, "", "");
    // The order of the rows matters. The unknown profile comes first and must leave the key just
    // set in place; "default" then brings the original key back, which also undoes the change for
    // later cases.
    struct TCase {
        const char* profile;
        std::string key;
    } cases[] = {{"no such profile", otherKey}, {"default", key}};
    for (const TCase& c : cases) {
        // run() also demands that no warning appears, so an unknown profile is passed over in
        // silence.
        run(std::string("bind_profile_input( '") + c.profile + "' )");
        std::string now;
        input.getBindingNames(action, now, joystick, mouse);
        EXPECT_EQ(now, c.key) << c.profile;
    }
}

// Names, relative names and links that lead out of the game folder; names
// in another case, which a lookup would match by listing the folder. The
// folder outside is not even opened.
TEST_F(Bindings, ComboTablesAreReadOnlyFromInsideTheGameFolder)
{
    TempFolder outside;
    const std::string table = outside.write(
        "combo_table.xml", "<combo_table><model name=\"intruder\" weapon_config=\"x\"><idle/></model></combo_table>");
    const std::string otherCase = outside / "Combo_Table.XML";
    // With this link the bare name "intruder" leads out of the game folder although nothing in the
    // name shows it.
    const std::string link = "data/geometry/characters/intruder";
    std::filesystem::create_directory_symlink(outside.path, link);
    // Non-blocking, because the lambda below reads until the queue is empty; a blocking read would
    // then wait for ever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, outside.path.c_str(), IN_OPEN), 0);
    // Empties the queue of events and says whether there were any. Calling it therefore also
    // resets it, which the loop uses before each load.
    const auto folderOpened = [watch] {
        char events[4096];
        bool opened = false;
        while (read(watch, events, sizeof events) > 0)
            opened = true;
        return opened;
    };
    for (const std::string& name : {table, std::filesystem::relative(table).string(), otherCase,
                                    std::filesystem::relative(otherCase).string(), std::string("intruder")}) {
        warnings.clear();
        folderOpened();
        EXPECT_TRUE(scripter->runString("load_combo_table('" + name + "')", "combo"));
        // A table is found by model name and weapon config joined with a dash, so "intruder-x"
        // would exist if the file had been read.
        EXPECT_EQ(CGame::instance()->getComboManager()->findTable("intruder-x"), nullptr) << name;
        EXPECT_TRUE(warnings.any("outside the game folder")) << name;
        EXPECT_FALSE(folderOpened()) << name;
    }
    close(watch);
    std::filesystem::remove(link);
}

TEST_F(Bindings, AServerStartsOnlyOnALevelInsideTheDataFolder)
{
    TempFolder outside;
    const std::string index = outside.write("level/index.xml", "<level_description title=\"Outside\"/>");
    const std::string level = outside / "level/";
    const std::string link = "data/Levels/bindings_outside";
    std::filesystem::create_directory_symlink(outside / "level", link);
    CGameStateStack& stack = CGame::instance()->getStateStack();
    // The state on top stands for the running game: if it is still the same object after the call,
    // no level was started.
    CGameState* const before = stack.top();
    for (const std::string& folder : {level, std::filesystem::relative(level).string() + "/", link + "/"}) {
        warnings.clear();
        EXPECT_TRUE(scripter->runString("net_start_server('" + folder + "', 1, 'skirmish')", "server"));
        // Frames run before the comparison so that a change of state made during a frame would
        // show as well.
        harness->runFrames(2);
        EXPECT_EQ(stack.top(), before) << folder;
        EXPECT_TRUE(warnings.any("TServerInfo: refusing")) << folder;
        EXPECT_EQ(readFileText(index), "<level_description title=\"Outside\"/>") << folder;
    }
    std::filesystem::remove(link);
}

TEST_F(Bindings, CameraControllersOnTheCurrentCamera)
{
    EXPECT_EQ(eval("get_camera() ~= nil"), "true");
    // The current controller is compared with a fresh one made from the same arguments, both
    // written out as Lua code, so the case does not depend on the exact format of that code.
    run("set_camera_controller(new_camera_controller_fixed(TPoint(0, 10, -10), TPoint(0, 0, 0)), 0)");
    EXPECT_EQ(eval("get_current_camera_controller():to_lua_code()"),
              eval("new_camera_controller_fixed(TPoint(0, 10, -10), TPoint(0, 0, 0)):to_lua_code()"));
    run("get_camera():look_at(TPoint(1, 2, 3), TPoint(4, 5, 6), 0)");
    EXPECT_EQ(eval("get_camera():get_position():to_net_code()"), "TPoint(1,2,3)");
    EXPECT_EQ(eval("get_camera():get_target():to_net_code()"), "TPoint(4,5,6)");

    const struct {
        const char* call;
        const char* warning;
    } logged[] = {
        {"push_camera_controller(nil, 0)", "Trying to activate a null camera controller!!"},
        {"new_camera_controller_follow_path_lookat_element('path', CSpatialElem())",
         "new_camera_controller_follow_path_lookat_element has been disabled by KTW"},
        {"new_camera_controller_follow_yaw(nil, 1, 2)", "new_camera_controller_follow_yaw has been disabled by PBX"},
        {"new_camera_follow_actor_yaw(nil)", "new_camera_follow_actor_yaw has been disabled by PBX"},
        {"new_camera_controller_fixed_lookat_element(TPoint(), CSpatialElem())",
         "Invalid argument type calling new_camera_controller_fixed_lookat_element. toNetCode is not supported"},
    };
    for (const auto& c : logged) {
        warnings.clear();
        // `result` is overwritten by each row and read after the loop, so the row for
        // new_camera_controller_fixed_lookat_element has to stay last.
        EXPECT_TRUE(scripter->runString("result = " + std::string(c.call), "logged")) << c.call;
        EXPECT_TRUE(warnings.any(c.warning)) << c.call;
    }
    // An element without network code gives a fixed camera at its position.
    EXPECT_EQ(eval("result:to_lua_code()"), eval("new_camera_controller_fixed(TPoint(), TPoint()):to_lua_code()"));
    // The stack keeps its last controller.
    warnings.clear();
    run("push_camera_controller(new_camera_controller_fixed(TPoint(0, 1, 0), TPoint()), 0)");
    // How many controllers earlier calls left is not assumed: it pops until the refusal is logged.
    // The limit of 10 makes a stack that never refuses fail the test instead of hanging it.
    for (int i = 0; i < 10 && !warnings.any("No more controllers to pop"); ++i)
        scripter->runString("pop_camera_controller(0)", "pop");
    EXPECT_TRUE(warnings.any("No more controllers to pop"));
    EXPECT_EQ(eval("get_current_camera_controller() ~= nil"), "true");
}

// The fog as scripts tune it: the colour comes back, the density goes to the
// atmosphere.
TEST_F(Bindings, BehavioursAreConstantsOfCBehaviour)
{
    EXPECT_EQ(eval("CBehaviour.LONG_DISTANCE"), "1");
    EXPECT_EQ(eval("CBehaviour.STEP_BACK"), "17");
    EXPECT_EQ(eval("CBehaviour.RIDER_RIGHT_ATTACK"), "37");
    // tostring makes the missing constant readable as "nil"; eval alone would give an empty
    // string.
    EXPECT_EQ(eval("tostring(CBehaviour.step_back)"), "nil") << "upper case only";
}

TEST_F(Bindings, FogParamsReachTheAtmosphere)
{
    // The colour parts are sums of powers of two and so survive single precision exactly, which
    // allows comparing them as text. 0.02 does not, so the density is compared as a float.
    run("set_fog_params( 0.02, TColor( 0.5, 0.25, 0.125, 1 ) )");
    EXPECT_EQ(eval("get_fog_params().r"), "0.5");
    EXPECT_EQ(eval("get_fog_params().b"), "0.125");
    EXPECT_FLOAT_EQ(CEngine::instance()->getAtmosphere()->getFogDensity(), 0.02f);
}

// The sun's glare as scripts tint it: the engine's one glare object.
TEST_F(Bindings, ScriptsTintTheGlare)
{
    EXPECT_EQ(eval("tostring(get_glare() ~= nil)"), "true");
    run("get_glare():set_color( TColor( 0.5, 0.25, 0.125, 0.75 ) )");
    const TColor colour = CEngine::instance()->getGlare()->getColor();
    EXPECT_FLOAT_EQ(colour.r, 0.5f);
    EXPECT_FLOAT_EQ(colour.b, 0.125f);
    EXPECT_FLOAT_EQ(colour.a, 0.75f);
}

// Scripts make stand-alone mesh instances by core name, ask them for named
// points and light maps, and never reach a file outside the game folder.
TEST_F(Bindings, MeshInstancesAndTheTerrainLightMapFromScripts)
{
    // Instances are made from loaded cores, so this file has to be read before a script can ask
    // for "rock".
    ASSERT_TRUE(CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml"));
    run("rock = new_mesh_instance( 'rock' )");
    EXPECT_EQ(eval("rock ~= nil"), "true");
    // `p` and `d` are arguments the call may write its answer into, which is why they hold known
    // values beforehand.
    run("p, d = TPoint( 1, 2, 3 ), TPoint( 0, 0, 0 )");
    EXPECT_EQ(eval("rock:get_named_point( 'nowhere', p, d )"), "false");
    EXPECT_EQ(eval("p.y"), "2") << "an unknown point leaves the arguments alone";
    run("rock:set_lightmap_index( 0 )");
    // A light map the core lacks is refused with the core's name; an index no
    // int holds matches nothing.
    struct TLightmapCase {
        const char* index;
        bool runs;
        const char* warning;
    } lightmapCases[] = {
        {"2.7", true, "StaticMesh 'rock' hasn't lightmap in index 2"},
        {"-1", true, "StaticMesh 'rock' hasn't lightmap in index -1"},
        {"0/0", false, "No matching overload"},
        {"2^40", false, "No matching overload"},
    };
    for (const TLightmapCase& c : lightmapCases) {
        warnings.clear();
        EXPECT_EQ(scripter->runString(std::string("rock:set_lightmap_index( ") + c.index + " )", "test"), c.runs)
            << c.index;
        EXPECT_TRUE(warnings.any(c.warning)) << c.index;
    }
    warnings.clear();
    EXPECT_EQ(eval("get_mesh_instance( 'no such instance' ) == nil"), "true");

    EXPECT_EQ(eval("new_mesh_instance( 'no such core' ) == nil"), "true");
    EXPECT_FALSE(warnings.all().empty()) << "an unknown core is reported";
    warnings.clear();
    EXPECT_TRUE(scripter->runString("save_terrain_lightmap( '/tmp/velmora_lightmap.tga' )", "test"));
    EXPECT_TRUE(warnings.any("save_terrain_lightmap: refusing '/tmp/velmora_lightmap.tga'"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmora_lightmap.tga"));
    // Switching an unknown instance must pass without an error or a warning.
    run("enable_meshes( 'no such instance', false )");
}

TEST_F(Bindings, SidesCountAndNamesInListOrder)
{
    CArmyManager& army = *CGame::instance()->getArmyManager();
    EXPECT_EQ(eval("get_sides_count()"), "0");
    EXPECT_EQ(eval("get_all_sides_names():size()"), "0");
    army.createSide("Tarnwick", TSideDef{"", 0xFF2040C0u, "", 0.0f});
    army.createSide("Raiders", TSideDef{"", 0xFFC04020u, "", 0.0f});
    // The names come in the order of creation. Tarnwick is made first on purpose of the check: an
    // alphabetical list would begin with Raiders.
    run("names = '' for s in get_all_sides_names():get_strings() do names = names .. s .. ';' end");
    EXPECT_EQ(eval("names"), "Tarnwick;Raiders;");
    EXPECT_EQ(eval("get_sides_count()"), "2");
    army.clear();
    EXPECT_EQ(eval("get_sides_count()"), "0");
}

// Kind 0 is the effects volume, kind 1 the voices volume; other kinds read 0
// and change nothing.
TEST_F(Bindings, VolumesByKind)
{
    CSoundManager& sounds = *CGame::instance()->getSoundManager();
    const float effects = sounds.getVolume();
    const float voices = sounds.getVoicesVolume();
    // The rows build on each other: the first two set 0.25 and 0.5, and the last one reads both
    // again after the unknown kind and the refused values, to show that neither changed. The
    // brackets around set_volumen, which returns nothing, turn its result into one nil, so eval
    // gives an empty string.
    const struct {
        const char* expression;
        const char* result;
        const char* warning; // empty: none
    } cases[] = {
        {"(set_volumen(0, 0.25))", "", ""},
        {"(set_volumen(1, 0.5))", "", ""},
        {"get_volumen(0)", "0.25", ""},
        {"get_volumen(1)", "0.5", ""},
        {"(set_volumen(5, 0.75))", "", ""},
        {"get_volumen(5)", "0", ""},
        {"get_volumen(-1)", "0", ""},
        {"(set_volumen(0, 0/0))", "", "set_volumen: refusing a volume of -nan: outside 0..1"},
        {"(set_volumen(1, 1.5))", "", "set_volumen: refusing a volume of 1.5: outside 0..1"},
        {"(set_volumen(1, -0.5))", "", "set_volumen: refusing a volume of -0.5: outside 0..1"},
        {"get_volumen(0) .. ' ' .. get_volumen(1)", "0.25 0.5", ""},
    };
    for (const auto& c : cases) {
        warnings.clear();
        EXPECT_EQ(eval(c.expression), c.result) << c.expression;
        if (*c.warning) {
            ASSERT_EQ(warnings.all().size(), 1u) << c.expression;
            EXPECT_EQ(warnings.all()[0], c.warning) << c.expression;
        } else {
            EXPECT_TRUE(warnings.all().empty()) << c.expression << ": " << warnings.all()[0];
        }
    }
    // The sound manager is shared with the other cases, so both volumes go back to what they were.
    sounds.setVolume(effects);
    sounds.setVoicesVolume(voices);
}
