/*
 * Checks how the scripter turns Lua values into text that Lua can load again, and how it reads and
 * sets script variables by name. The dump tests register dumpValue as the Lua function dump and
 * either compare its text or load it back and compare the values deeply. Others cover what cannot
 * be written in full: odd keys, tables inside themselves, deep nesting, and values whose text
 * would pass the limit. The variable tests go through the scripter's C++ methods, and several
 * tests end by checking that the Lua stack is empty.
 */
#include "test_scripter_support.h"

#include <cstdio>

namespace {

// Lua that compares two values deeply (tables by content, NaN equal to NaN).
const char kSameValue[] = R"(
function same_value(a, b)
  if type(a) ~= type(b) then return false end
  if type(a) == 'number' and a ~= a then return b ~= b end
  if type(a) ~= 'table' then return a == b end
  for k, v in pairs(a) do if not same_value(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
function round_trip(value)
  local text = dump(value)
  local rebuilt = load('return ' .. text)
  return rebuilt ~= nil and same_value(value, rebuilt())
end
)";

} // namespace

class ScripterDump : public ScripterTest {
protected:
    // Defines dump, same_value and round_trip as Lua globals, so the tests below can use them
    // inside the expressions they evaluate.
    void SetUp() override
    {
        lua_register(scripter.getState(), "dump", CScripter::dumpValue);
        run(kSameValue);
    }
};

TEST_F(ScripterDump, KeepsTheClassicLayout)
{
    // Pins the exact text, including the spaces after commas and closing braces. Numbers get six
    // decimals, and a line break in a string becomes a backslash followed by a real line break. A
    // function gives a bare word and a coroutine gives no text, so neither comes back as the same
    // value.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {
        {"nil", "nil"},
        {"true", "true"},
        {"false", "false"},
        {"0.5", "0.500000"},
        {"3", "3.000000"},
        {"-2.25", "-2.250000"},
        {"'a\"b'", "\"a\\\"b\""},
        {"'back\\\\slash'", "\"back\\\\slash\""},
        {"'two\\nlines'", "\"two\\\nlines\""},
        {"{ 1, 'a' }", "{\n  [1] = 1.000000, \n  [2] = \"a\", \n  } "},
        {"{ x = 1 }", "{\n  [\"x\"] = 1.000000, \n  } "},
        {"{ { } }", "{\n  [1] = {\n  } , \n  } "},
        {"{}", "{\n  } "},
        // Keys in order whatever the hash gives: numbers by value, then names.
        {"{ zeta = 1, [10] = 2, alpha = 3, [2] = 4 }",
         "{\n  [2] = 4.000000, \n  [10] = 2.000000, \n  [\"alpha\"] = 3.000000, \n  [\"zeta\"] = 1.000000, \n  } "},
        {"print", "function"},
        {"coroutine.create(print)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string("dump(") + c.value + ")"), c.text) << c.value;
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ScripterDump, ReadsBackAsTheSameValue)
{
    // Values that a simple writer would lose. With six decimals 1e-7 would become 0.000000, and
    // infinity and NaN have no literal in Lua. A zero byte followed by the digits 12 must not be
    // written as \012, which Lua reads as the single byte 12.
    const char* values[] = {
        "1e-7",
        "2^53",
        "-2^53 - 2",
        "1e300",
        "0.1",
        "1/3",
        "-0.000001",
        "1/0",
        "-1/0",
        "0/0",
        "'quote \" and backslash \\\\ and newline \\n end'",
        "'carriage\\rreturn'",
        "'zero\\0byte'",
        "'zero then digit \\0' .. '12'",
        "'\\0'",
        "'high \\255 byte'",
        "string.rep('x', 5000)",
        "{ 1, 2, { 3, { 4, nested = { deeper = 'yes' } } } }",
        "{ [1] = 'int', [1.5] = 'fraction', [-3] = 'negative', [2^40] = 'large', [0.1] = 'tenth' }",
        "{ ['with\\nnewline'] = 1, ['with\\0zero'] = 2, [''] = 3 }",
        "{ [1/0] = 'infinite key' }",
    };
    for (const char* value : values)
        EXPECT_EQ(eval(std::string("round_trip(") + value + ")"), "true") << value << " -> "
                                                                           << eval(std::string("dump(") + value + ")");
    // No digit follows the zero byte here, so the short escape is enough.
    EXPECT_EQ(eval("dump('zero\\0byte')"), "\"zero\\0byte\"");
    // Six decimals would not read back as the same number, so 17 significant digits are written.
    // 2^53 below is exact with six decimals and keeps the usual form.
    EXPECT_EQ(eval("dump(1e-7)"), "9.9999999999999995e-08");
    EXPECT_EQ(eval("dump(2^53)"), "9007199254740992.000000");
    EXPECT_EQ(eval("dump({ [1.5] = 1 })"), "{\n  [1.5] = 1.000000, \n  } ");
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ScripterDump, KeysThatCannotBeWrittenAreLeftOutWithOneWarning)
{
    run("t = { [true] = 1, [false] = 2, [{}] = 3, kept = 4 }");
    EXPECT_EQ(eval("dump(t)"), "{\n  [\"kept\"] = 4.000000, \n  } ");
    // The three keys are reported together in one warning with their count, not one by one.
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(lastWarning(), "CScripter: dump left out 3 table keys that are neither strings nor numbers");
}

TEST_F(ScripterDump, TablesInsideThemselvesAndTooDeepStop)
{
    run("loop = {} loop[1] = loop");
    // The inner reference to the table being written becomes nil, which ends the recursion and
    // still leaves text that loads.
    EXPECT_EQ(eval("dump(loop)"), "{\n  [1] = nil, \n  } ");
    EXPECT_TRUE(warnings.any("inside themselves"));
    // Cleared so that the count at the end covers the deep table alone.
    warnings.clear();
    run("deep = {} local t = deep for i = 1, 500 do t.next = {} t = t.next end");
    // Lua's parser limits how deeply constructors may nest, so the dump has to stop well before
    // 500 levels for its text to compile. load gives nil for text that does not, and the result
    // would then not be 'loads'.
    EXPECT_EQ(eval("load('return ' .. dump(deep)) and 'loads'"), "loads");
    EXPECT_EQ(warnings.all().size(), 1u);
}

TEST_F(ScripterDump, BoundObjectsWriteTheirNetCode)
{
    run("local meta = { __index = { to_net_code = function(self) return 'get_unit_by_id(7)' end } } "
        "unit = setmetatable({}, meta)");
    // A full userdata with the unit's metatable stands for a bound object.
    lua_State* L = scripter.getState();
    // Done through the C interface because Lua's own setmetatable accepts only tables. The stack
    // grows to userdata, unit, metatable; lua_setmetatable takes the metatable off and gives it to
    // the userdata at -3, the pop drops unit, and lua_setglobal takes the userdata.
    lua_newuserdata(L, 1);
    lua_getglobal(L, "unit");
    lua_getmetatable(L, -1);
    lua_setmetatable(L, -3);
    lua_pop(L, 1);
    lua_setglobal(L, "bound");
    lua_newuserdata(L, 1);
    lua_setglobal(L, "plain");
    run("failing = setmetatable({}, { __index = { to_net_code = function() error('no code', 0) end } })");
    lua_newuserdata(L, 1);
    lua_getglobal(L, "failing");
    lua_getmetatable(L, -1);
    lua_setmetatable(L, -3);
    lua_pop(L, 1);
    lua_setglobal(L, "failing_bound");

    // The method's result is inserted without quotes, as an expression that fetches the object
    // when the text is loaded.
    EXPECT_EQ(eval("dump(bound)"), "get_unit_by_id(7)");
    EXPECT_EQ(eval("dump({ bound })"), "{\n  [1] = get_unit_by_id(7), \n  } ");
    // An error raised inside the method does not escape from dump; its message becomes the text.
    // Level 0 in the error call keeps Lua from putting a source position in front of it.
    EXPECT_EQ(eval("dump(failing_bound)"), "no code");
    EXPECT_EQ(eval("dump(plain)"), "attempt to index a userdata value");
    // In error reports a userdata without the method is an unknown class.
    scripter.runString("local b, p = bound, plain error('stop')", "report");
    // The report of a failed script lists the local variables with their dumped values, so the
    // warning for the error above must contain both.
    EXPECT_NE(lastWarning().find("local \tb\t= get_unit_by_id(7)\n"), std::string::npos) << lastWarning();
    EXPECT_NE(lastWarning().find("local \tp\t= Unknown class\n"), std::string::npos) << lastWarning();
}

TEST_F(ScripterDump, GlobalAsAssignment)
{
    run("game = { chapter = 2 }");
    EXPECT_EQ(scripter.getGlobalAsAssignment("game"), "game={\n  [\"chapter\"] = 2.000000, \n  } ");
    // A missing global is written as an assignment of nil, not as an empty text.
    EXPECT_EQ(scripter.getGlobalAsAssignment("nothing"), "nothing=nil");
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterDump, TextsThatReachTheLimitAreRefused)
{
    // Forty levels that each hold the next one twice: 2^40 copies of the leaf.
    run("shared = { leaf = 'x' } for i = 1, 40 do shared = { a = shared, b = shared } end "
        "wide = {} for i = 1, 40000 do wide[i] = { name = 'entry' } end "
        "small = { 1, 2, { three = 3 } }");
    // 2^20 is 1048576 bytes. The wide table passes it with at least 40 bytes for each of its 40000
    // entries, about 1.6 million in all, while shared would grow without practical end.
    scripter.setDumpLimit(size_t(1) << 20);
    // The last two put the wide table inside others, so the limit must hold for the whole text and
    // not just for the outermost table.
    const char* refused[] = {"shared", "wide", "{ inner = wide }", "{ { { wide } } }"};
    for (const char* value : refused) {
        warnings.clear();
        // Passing the limit raises a Lua error, so the script stops and text is not assigned.
        EXPECT_FALSE(scripter.runString(std::string("text = dump(") + value + ")", "dump")) << value;
        EXPECT_TRUE(warnings.any("dump: the text of the value reaches 1048576 bytes")) << value << "\n" << lastWarning();
    }
    EXPECT_EQ(eval("round_trip(small)"), "true");
    // The extra parentheses keep just the first result of pcall, which shows that a script can
    // catch the error.
    EXPECT_EQ(eval("(pcall(dump, shared))"), "false");
    run("game = { campaign = shared }");
    warnings.clear();
    // Called from C++, the same limit gives an empty string and a warning in place of a Lua error.
    EXPECT_EQ(scripter.getGlobalAsAssignment("game"), "");
    EXPECT_TRUE(warnings.any("CScripter: the text of 'game' reaches 1048576 bytes; it is not written"))
        << lastWarning();
    run("game = small");
    // The eight characters are the name, the equals sign, the brace, the line break and one space.
    // A refused dump must not affect the next one.
    EXPECT_EQ(scripter.getGlobalAsAssignment("game").substr(0, 8), "game={\n ");
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

// Keys that cannot be written give no text, yet each costs a step: tables
// full of them, shared along a chain, would be walked for hours under a
// limit that only counts text.
TEST_F(ScripterDump, KeysLeftOutCountTowardsTheLimit)
{
    // junk has 1000 keys that cannot be written, and 40 doublings make 2^40 paths to it.
    run("junk = {} for i = 1, 1000 do junk[{}] = i end "
        "chain = junk for i = 1, 40 do chain = { a = chain, b = chain } end");
    scripter.setDumpLimit(size_t(1) << 16);
    EXPECT_FALSE(scripter.runString("text = dump(chain)", "dump"));
    EXPECT_TRUE(warnings.any("dump: the text of the value reaches 65536 bytes")) << lastWarning();
    // The first report is the dump's own (the error's report dumps the
    // temporaries again, within its own small limit).
    int leftOut = 0;
    ASSERT_FALSE(warnings.all().empty());
    // sscanf returns 1 when the fixed words match and the number has been read.
    EXPECT_EQ(std::sscanf(warnings.all().front().c_str(), "CScripter: dump left out %d table keys", &leftOut), 1)
        << warnings.all().front();
    // Under 10000 keys means fewer than ten full walks of junk. If a key cost a single byte, the
    // limit of 65536 would allow about 65 walks, so a key has to count for more than that.
    EXPECT_LT(leftOut, 10 * 1000) << "junk was walked far more often than a few times";
}

using ScripterVariables = ScripterTest;

TEST_F(ScripterVariables, ReadsPlainDottedAndAccessorNames)
{
    run("volume = 0.75 name = 'abc' flag = true list = {} settings = { ['a.b'] = 0.75, n = '12' } "
        "l_max_chapter = 4");
    // A dotted name is split at the first dot and the rest is one key, so settings.a.b finds the
    // key 'a.b'. Between # signs stands an expression to evaluate; the setter after the second #
    // plays no part in reading. Tables count as absent, and numbers are written briefly, not with
    // the dump's six decimals.
    const struct {
        const char* name;
        bool present;
        const char* text;
    } cases[] = {
        {"volume", true, "0.75"},
        {"name", true, "abc"},
        {"flag", true, "true"},
        {"list", false, ""},
        {"settings.a.b", true, "0.75"},
        {"settings.n", true, "12"},
        {"settings.missing", false, ""},
        {"missing.x", false, ""},
        {"volume.x", false, ""},
        {"#l_max_chapter#", true, "4"},
        {"#l_max_chapter * 2#set($)", true, "8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scripter.hasVariable(c.name), c.present) << c.name;
        EXPECT_EQ(scripter.getVariableAsText(c.name), c.text) << c.name;
    }
    // Absent names are an ordinary answer and cause no warning; an expression that fails, as
    // below, does.
    EXPECT_TRUE(warnings.all().empty());
    EXPECT_EQ(scripter.getVariableAsText("#nil + 1#"), "");
    EXPECT_NE(lastWarning().find("CScripter::getVariableAsText( #nil + 1# )"), std::string::npos) << lastWarning();
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterVariables, SetsStringsOrRunsTheSetter)
{
    run("function set_level(v) level = v end level = 0 l_max_chapter = 1");
    // A plain name receives the text as a string, even when it looks like a number.
    scripter.setVariable("plain", "2");
    EXPECT_EQ(eval("type(plain) .. plain"), "string2");
    // A quote, a line break and a backslash would break a value pasted unescaped into Lua source;
    // it must arrive unchanged.
    scripter.setVariable("quoted", "a\"b\nc\\");
    EXPECT_EQ(eval("quoted == 'a\"b\\nc\\\\'"), "true");
    // The text replaces the $ in the setter, so Lua runs set_level(2) and the level becomes a
    // number.
    scripter.setVariable("#level#set_level($)", "2");
    EXPECT_EQ(eval("type(level) .. level"), "number2");
    // Without a setter after the second # there is nothing to run, and the variable keeps its
    // value of 1.
    scripter.setVariable("#l_max_chapter#", "9");
    EXPECT_EQ(eval("l_max_chapter"), "1");
    // A name with a space is no valid Lua identifier, so the attempt ends in a warning.
    scripter.setVariable("bad name", "1");
    EXPECT_TRUE(warnings.any(">> while running: setVariable"));
}
