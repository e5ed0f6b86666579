/*
 * Compares the scripter's string pattern functions with those of a stock Lua state by evaluating
 * the same expression text in both and comparing the resulting strings. Helpers written in Lua
 * fold results, their types and caught errors into one string, so error messages are compared as
 * well as matches. A fixed list covers chosen features, and a seeded generator covers combinations
 * of them. The last test has no stock counterpart: it checks that a match with explosive
 * backtracking is ended by the scripter's time limit.
 */
#include "test_scripter_support.h"

#include <cstdint>

namespace {

// Shows every result of a call, or its error, as one text.
const char kShow[] = "function show(...)\n"
                     "  local parts = {}\n"
                     "  for i = 1, select('#', ...) do parts[i] = type((select(i, ...))) .. ':' .. "
                     "tostring((select(i, ...))) end\n"
                     "  return table.concat(parts, '|')\n"
                     "end\n"
                     "function collect(s, p)\n"
                     "  local parts = {}\n"
                     "  for a, b in string.gmatch(s, p) do parts[#parts + 1] = tostring(a) .. '/' .. tostring(b) end\n"
                     "  return table.concat(parts, ',')\n"
                     "end\n"
                     "function try(f, ...) return show(pcall(f, ...)) end\n";

// The stock Lua state with its own string library, to compare with.
class CStockLua {
public:
    // kShow is loaded with its size less one, so the array's closing zero byte is not part of the
    // source. Loading only defines the helpers; the library functions they use are looked up when
    // they are called.
    CStockLua() : L(luaL_newstate())
    {
        luaL_openlibs(L);
        // Under the chunk name the scripter's test runs use, as errors name it.
        if (luaL_loadbuffer(L, kShow, sizeof kShow - 1, "test") == LUA_OK)
            lua_pcall(L, 0, 0, 0);
    }
    ~CStockLua() { lua_close(L); }
    // The text goes behind "return ", so it must be an expression, not a statement. Of several
    // results the last one counts, as it lies on top of the stack: ('x'):rep(3):gsub('x', 'y')
    // yields 'yyy' and 3 and gives "3". The error text stands for a failed run as well as a failed
    // compile.
    std::string evaluate(const std::string& expression)
    {
        // Results and error messages of the previous call are dropped here, or the stack would
        // grow with each of the thousands of expressions.
        lua_settop(L, 0);
        if (luaL_dostring(L, ("return " + expression).c_str()) != LUA_OK)
            return "compile error";
        // Null comes back for nil, booleans and tables, which therefore read as empty text. The
        // helpers avoid this by returning strings.
        const char* text = lua_tostring(L, -1);
        return text ? text : "";
    }

private:
    lua_State* L;
};

// Holds one stock state beside the scripter. Both need the same kShow helpers: the stock state
// gets them in its constructor, the scripter in SetUp.
class ScripterPatterns : public ScripterTest {
protected:
    void SetUp() override { run(kShow); }
    // The scripter and the stock library agree on the expression.
    void expectSameAsStock(const std::string& expression)
    {
        // An expression that does not run in the stock state would prove nothing, so it fails the
        // test by itself. ASSERT_NE leaves only this helper; the calling test carries on.
        const std::string expected = stock.evaluate(expression);
        ASSERT_NE(expected, "compile error") << expression;
        EXPECT_EQ(eval(expression), expected) << expression;
    }
    CStockLua stock;
};

} // namespace

TEST_F(ScripterPatterns, BehaveAsTheStockLibrary)
{
    // Most cases go through try, so a failure becomes text too: finding 'o w' in 'hello world'
    // gives "boolean:true|number:5|number:7". The doubled backslash passes an escape on to Lua,
    // which makes the zero byte itself, so the C string is not cut short.
    const char* cases[] = {
        "try(string.find, 'hello world', 'o w')",
        "try(string.find, 'hello world', 'l+')",
        "try(string.find, 'hello', 'l', -2)",
        "try(string.find, 'hello', 'l', -20)",
        "try(string.find, 'hello', 'l', 10)",
        "try(string.find, 'hello', '', 6)",
        "try(string.find, 'a.b', '.', 1, true)",
        "try(string.find, 'a+b', '+', 1, true)",
        "try(string.find, 'key = value', '(%w+)%s*=%s*(%w+)')",
        "try(string.find, 'abc', '()b()')",
        "try(string.find, 'abc', '^b')",
        "try(string.find, 'abc', 'c$')",
        "try(string.find, 'a$c', '$c')",
        "try(string.find, 'x[1]', '%[(%d)%]')",
        "try(string.find, 'THE (quick) fox', '%f[%a]%a+')",
        "try(string.find, 'THE (quick) fox', '%b()')",
        "try(string.find, 'hello', 'l*')",
        "try(string.find, 'aXb', '[%u]')",
        "try(string.find, 'a-z', '[a%-z]', 2)",
        "try(string.find, 'a\\0b', '%z')",
        "try(string.find, 'a\\0b', 'a\\0b')",
        "try(string.match, '  trim me  ', '^%s*(.-)%s*$')",
        "try(string.match, 'abcabc', '(a)(b)(c)%1%2%3')",
        "try(string.match, '2024-12-14', '(%d+)-(%d+)-(%d+)')",
        "try(string.match, 'aaa', 'a-b')",
        "try(string.match, 'aaab', 'a-b')",
        "try(string.match, 'x = 10', '[^=]+')",
        "try(string.match, 'abc', '[a-b]+')",
        "try(string.match, ']', '[]]')",
        "try(string.match, 'a^b', '[%^]')",
        "try(string.match, 'hello', '()ll()')",
        "try(string.match, 'ab', 'a?b?c?')",
        "try(string.match, '', '.*')",
        "try(string.match, 'abc', 'b', -1)",
        "collect('one two three', '%a+')",
        "collect('k1=v1, k2=v2', '(%w+)=(%w+)')",
        "collect('abc', '')",
        "collect('abc', '()')",
        "collect('^a^b', '^.')",
        "try(string.gsub, 'hello world', 'o', '0')",
        "try(string.gsub, 'hello world', 'o', '0', 1)",
        "try(string.gsub, 'hello', '', '-')",
        "try(string.gsub, 'hello world', '(%w+)', '<%1>')",
        "try(string.gsub, 'hello world', '%w+', '%0 %0')",
        "try(string.gsub, 'abc', '()', '%1')",
        "try(string.gsub, '100%', '%%', '%%%%')",
        "try(string.gsub, '$name is $age', '%$(%w+)', { name = 'Ann', age = 30 })",
        "try(string.gsub, '$name $unknown', '%$(%w+)', { name = 'Ann' })",
        "try(string.gsub, 'a b c', '%a', function(c) return c:upper() end)",
        "try(string.gsub, 'a b c', '%a', function(c) if c == 'b' then return false end return 'x' end)",
        "try(string.gsub, 'aaa', '^a', 'b')",
        "try(string.gsub, 'abc', 'b', 7)",
        "('x'):rep(3):gsub('x', 'y')",
        // Errors keep the library's messages.
        "try(string.find, 'a', '%')",
        "try(string.find, 'a', '[a')",
        "try(string.find, 'a', '(a')",
        "try(string.find, 'a', 'a)')",
        "try(string.find, 'a', '%1')",
        "try(string.find, 'a', '%b')",
        "try(string.find, 'a', '%fx')",
        "try(string.gsub, 'a', 'a', '%2')",
        "try(string.gsub, 'a', 'a', '%x')",
        "try(string.gsub, 'a', 'a', true)",
        "try(string.gsub, 'a', '(a)', function() return {} end)",
        "try(string.match, ('a'):rep(300), ('a?'):rep(300) .. ('a'):rep(300))",
        "try(string.find, 'a', ('()'):rep(40))",
        "try(string.find)",
        "try(string.gmatch, 'a')",
    };
    for (const char* expression : cases)
        expectSameAsStock(expression);
}

TEST_F(ScripterPatterns, GeneratedPatternsBehaveAsTheStockLibrary)
{
    // Tokens are joined blindly, so unbalanced brackets and stray repeats arise and error messages
    // get compared too. No token holds a quote or backslash, which lets a pattern stand in a Lua
    // literal without escaping.
    const char* tokens[] = {"a", "b", ".", "%a", "%d", "%s", "[ab]", "[^a]", "*", "+",  "-",
                            "?", "(", ")", "()", "%1", "%b()", "%f[%w]", "^", "$", "%%"};
    // Subjects stay at seven characters or fewer and patterns at six tokens, which keeps
    // backtracking small in the stock state, where no time limit is set.
    const char* subjects[] = {"", "aab", "ab(c)d", "12ab  x", "aaaa", "b%a(a)"};
    // The fixed seed gives the same sequence of patterns on every run, so a failure can be
    // repeated.
    uint32_t seed = 12345;
    // Gives 0 to range - 1; range must not be zero. The upper 16 bits are used because the low
    // bits of such a generator repeat after short periods. The unsigned multiplication may wrap.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int i = 0; i < 1500; ++i) {
        std::string pattern;
        for (uint32_t n = 1 + next(6); n > 0; --n)
            pattern += tokens[next(sizeof tokens / sizeof tokens[0])];
        const std::string subject = subjects[next(sizeof subjects / sizeof subjects[0])];
        const std::string arguments = "'" + subject + "', '" + pattern + "'";
        // gmatch returns an iterator, whose text would show an address, so collect runs it to the
        // end and the captures are compared instead.
        for (const std::string& call : {"try(string.find, " + arguments + ")", "try(string.match, " + arguments + ")",
                                       "try(string.gsub, " + arguments + ", '<%0>')",
                                       "show(pcall(collect, " + arguments + "))"})
            expectSameAsStock(call);
        // Stops after the first pattern that differs, since the helper's own assertion cannot end
        // this loop.
        if (HasFailure())
            return;
    }
}

TEST_F(ScripterPatterns, BacktrackingStopsAtTheTimeLimit)
{
    scripter.setTimeLimit(0.2);
    const char* calls[] = {
        "string.find(subject, pattern)",
        "string.match(subject, pattern)",
        "for _ in string.gmatch(subject, pattern) do end",
        "string.gsub(subject, pattern, '')",
        "subject:find(pattern)",
        // A pcall inside the script does not keep it going.
        "while true do pcall(string.find, subject, pattern) end",
    };
    // The subject has no 'b', so plain backtracking tries every way to share up to 48 letters
    // among 24 repeats before it gives up: C(72, 24) ways from the first position alone.
    for (const char* call : calls) {
        warnings.clear();
        EXPECT_FALSE(scripter.runString(
            std::string("local subject, pattern = ('a'):rep(48), ('a*'):rep(24) .. 'b' ") + call, "backtracking"))
            << call;
        EXPECT_TRUE(warnings.any("script ran longer than 0.2 seconds")) << call << "\n" << lastWarning();
    }
    // The game goes on.
    run("found = string.find('abc', 'b')");
    // The limit ran out in each call above, so a normal result here shows that a later run gets
    // its own time. Only the first result of find is assigned, hence "2".
    EXPECT_EQ(eval("found"), "2");
}
