/*
 * Checks how the scripter compiles and runs code: given strings, script files inside the data
 * folder, evaluated expressions and hooks called from the game. Much of it concerns bounds on
 * scripts: which libraries and files they reach, how deep files nest, and how much time and memory
 * they use. Failures are read from the collected warnings, so many tests clear these before the
 * step they examine. Several tests end by checking that the Lua stack is empty and that the same
 * state still runs code.
 */
#include "test_scripter_support.h"

#include "engine/math/Random.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty text, not an error.
std::string scripterRunReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A scratch folder inside the game's data folder, removed afterwards.
class CDataScratch {
public:
    CDataScratch() { std::filesystem::create_directories(folder); }
    ~CDataScratch()
    {
        // The overload with an error code reports a failed removal there; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string write(const std::string& name, const std::string& content) const
    {
        // The temporary stream closes at the end of this statement, so the content is written
        // before a script opens the file.
        std::ofstream(folder + "/" + name, std::ios::binary) << content;
        return folder + "/" + name;
    }
    // Names in the tests say $S for the folder.
    std::string at(std::string text) const
    {
        // The search goes on from the start of the inserted folder name. That name holds no "$S",
        // so the loop ends.
        for (auto mark = text.find("$S"); mark != std::string::npos; mark = text.find("$S", mark))
            text.replace(mark, 2, folder);
        return text;
    }
    // Shards of this program run side by side in one working folder.
    const std::string folder = "data/scripter_scratch_" + std::to_string(::getpid());
};

} // namespace

using ScripterRun = ScripterTest;

TEST_F(ScripterRun, OnlyTheSafeLibrariesExist)
{
    // type of an unset global is "nil", so each name can be asked for without raising an error.
    for (const char* absent : {"io", "os", "debug", "package", "require"})
        EXPECT_EQ(eval(std::string("type(") + absent + ")"), "nil") << absent;
    for (const char* present : {"coroutine.create", "math.floor", "string.format", "table.insert", "pcall"})
        EXPECT_EQ(eval(std::string("type(") + present + ")"), "function") << present;
}

TEST_F(ScripterRun, PrecompiledChunksAreRefusedEverywhere)
{
    // string.dump makes a real binary chunk of this very Lua.
    run("bytecode = string.dump(function() return 42 end)");
    EXPECT_FALSE(scripter.runString(eval("bytecode"), "binary"));
    EXPECT_TRUE(warnings.any("attempt to load a binary chunk")) << lastWarning();
    EXPECT_TRUE(warnings.any(">> while running: binary"));

    // load returns nil and a message on refusal; select(2, ...) keeps the message.
    EXPECT_EQ(eval("select(2, load(bytecode))"), "attempt to load a binary chunk (mode is 't')");
    // The script asks for binary mode here, and the message still says 't': the mode a script
    // passes cannot widen what is accepted.
    EXPECT_EQ(eval("select(2, load(bytecode, 'x', 'b'))"), "attempt to load a binary chunk (mode is 't')");
    EXPECT_EQ(eval("load('return 7')()"), "7");
    // A custom environment still reaches the text chunk.
    EXPECT_EQ(eval("load('return x', 'env', 'bt', { x = 9 })()"), "9");
    // Not every Lua has loadstring, so it is checked only where it exists.
    if (eval("type(loadstring)") == "function") {
        EXPECT_EQ(eval("select(2, loadstring(bytecode))"), "attempt to load a binary chunk (mode is 't')");
    }

    CDataScratch scratch;
    std::ofstream(scratch.folder + "/compiled.lua", std::ios::binary) << eval("bytecode");
    EXPECT_EQ(eval(scratch.at("select(2, loadfile('$S/compiled.lua'))")),
              "attempt to load a binary chunk (mode is 't')");
}

TEST_F(ScripterRun, FilesAreReadOnlyInsideTheDataFolder)
{
    CDataScratch scratch;
    // The counter goes up with each run of the file, which shows whether a later dofile really
    // runs it again.
    scratch.write("lib.lua", "loaded_value = (loaded_value or 0) + 1\nreturn 'a', 'b'");
    run(scratch.at("r1, r2 = dofile('$S/lib.lua')"));
    EXPECT_EQ(eval("r1 .. r2 .. loaded_value"), "ab1");
    // Case and separators as the data mixes them.
    run("dofile('DATA\\\\Scripter_Scratch_" + std::to_string(::getpid()) + "\\\\LIB.lua')");
    // The second run happened, so the path with other case and backslashes led to the same file.
    EXPECT_EQ(eval("loaded_value"), "2");
    // The chunk runs with the given table as its globals, so it raises the 40 in there to 41 and
    // leaves the real counter alone.
    EXPECT_EQ(eval(scratch.at("loadfile('$S/lib.lua', 't', { loaded_value = 40 })() and 'ok'")), "ok");

    // "data/../CMakeCache.txt" begins with the data folder yet leads out of it, so comparing the
    // start of the name would not be enough. The last row lies inside the folder but does not
    // exist and gets a different message.
    const struct {
        const char* name;
        const char* reason;
    } refused[] = {
        {"/etc/passwd", "refusing '/etc/passwd': outside the data folder"},
        {"../x.lua", "refusing '../x.lua': outside the data folder"},
        {"data/../CMakeCache.txt", "refusing 'data/../CMakeCache.txt': outside the data folder"},
        {"lua_log.txt", "refusing 'lua_log.txt': outside the data folder"},
        {"$S/missing.lua", "Can't open the file $S/missing.lua"},
    };
    for (const auto& c : refused) {
        const std::string name = scratch.at(c.name), reason = scratch.at(c.reason);
        warnings.clear();
        // The three ways to load differ in how they fail: dofile raises an error that ends the
        // chunk, loadfile returns the message to the script, and runFile logs a warning.
        EXPECT_FALSE(scripter.runString("dofile('" + name + "')", "refused"));
        ASSERT_EQ(warnings.all().size(), 1u) << name;
        EXPECT_NE(lastWarning().find("dofile: " + reason), std::string::npos) << lastWarning();
        EXPECT_EQ(eval("select(2, loadfile('" + name + "'))"), "loadfile: " + reason);
        warnings.clear();
        scripter.runFile(name);
        ASSERT_EQ(warnings.all().size(), 1u) << name;
        EXPECT_NE(lastWarning().find(reason), std::string::npos) << lastWarning();
    }
    // Without a name the stock dofile reads standard input, which could wait for ever; here the
    // call fails.
    EXPECT_FALSE(scripter.runString("dofile()", "no name"));
}

TEST_F(ScripterRun, OnlyRegularFilesAreRead)
{
    // A pipe would wait for a writer for ever; a folder never reads.
    CDataScratch scratch;
    // Both names end in .lua and lie inside the data folder, so only the kind of file can be the
    // reason for refusal.
    ASSERT_EQ(mkfifo((scratch.folder + "/pipe.lua").c_str(), 0600), 0);
    std::filesystem::create_directories(scratch.folder + "/folder.lua");
    for (const std::string& name : {scratch.at("$S/pipe.lua"), scratch.at("$S/folder.lua")}) {
        const std::string reason = "Error while reading the file script " + name + ": '" + name +
                                   "' is not a regular file";
        warnings.clear();
        EXPECT_FALSE(scripter.runString("dofile('" + name + "')", "pipe"));
        EXPECT_TRUE(warnings.any("dofile: " + reason)) << lastWarning();
        EXPECT_EQ(eval("select(2, loadfile('" + name + "'))"), "loadfile: " + reason);
        warnings.clear();
        scripter.runFile(name);
        // From runFile the warning is the bare reason, with no function name before it.
        EXPECT_EQ(lastWarning(), reason);
    }
}

TEST_F(ScripterRun, FilesThatRunThemselvesStopAtTheNestingBound)
{
    // `include` as the bindings give it: a whole file run through runFile.
    lua_register(scripter.getState(), "include", [](lua_State* L) {
        // Finds the scripter from the Lua state alone, so the binding needs no upvalue.
        CScripter::fromState(L)->runFile(luaL_checkstring(L, 1));
        return 0;
    });
    CDataScratch scratch;
    const struct {
        const char* loader;
        const char* refusal;
    } cases[] = {
        {"include", "CScripter: refusing '$S/self.lua': script files nested deeper than 32"},
        {"dofile", "dofile: refusing '$S/self.lua': script files nested deeper than 32"},
    };
    for (const auto& c : cases) {
        // The file counts before it loads itself, so depth tells how many levels really ran: 32
        // are entered and the 33rd load is refused.
        scratch.write("self.lua", scratch.at(std::string("depth = depth + 1 ") + c.loader + "('$S/self.lua')"));
        run("depth = 0");
        warnings.clear();
        // The result is not checked, as only the depth and the refusal matter to both loaders.
        scripter.runString(scratch.at(std::string(c.loader) + "('$S/self.lua')"), "nesting");
        EXPECT_EQ(eval("depth"), "32") << c.loader;
        EXPECT_TRUE(warnings.any(scratch.at(c.refusal))) << c.loader << "\n" << lastWarning();
    }
    // Files side by side are no nesting.
    scratch.write("leaf.lua", "leaves = leaves + 1");
    run(scratch.at("leaves = 0 for i = 1, 100 do dofile('$S/leaf.lua') include('$S/leaf.lua') end"));
    // 100 rounds with two loads each make 200, far above 32, so the bound applies to open levels
    // and not to the number of files loaded.
    EXPECT_EQ(eval("leaves"), "200");
    // A refused nesting caught inside the script leaves no count behind.
    scratch.write("caught.lua", scratch.at("pcall(dofile, '$S/self.lua')"));
    scratch.write("self.lua", scratch.at("depth = depth + 1 dofile('$S/self.lua')"));
    run(scratch.at("depth = 0 for i = 1, 3 do dofile('$S/caught.lua') end"));
    // caught.lua takes one of the 32 levels and leaves 31 for self.lua, so three rounds give 93. A
    // level not given back after the caught error would make later rounds shorter.
    EXPECT_EQ(eval("depth"), "93");
}

TEST_F(ScripterRun, RunFileUsesThePathAsChunkName)
{
    CDataScratch scratch;
    // The first line works and the second fails, so x shows that statements before the error keep
    // their effect.
    const std::string path = scratch.write("broken.lua", "x = 1\nlocal y = nil + 1\n");
    scripter.runFile(path);
    EXPECT_EQ(eval("x"), "1");
    EXPECT_NE(lastWarning().find("[string \"" + path + "\"]:2: attempt to perform arithmetic"), std::string::npos)
        << lastWarning();
    EXPECT_NE(lastWarning().find(path + "::root | Line: 2"), std::string::npos) << lastWarning();
}

TEST_F(ScripterRun, MathRandomDrawsFromTheGameSequence)
{
    // Four raw numbers are drawn first; the script then sets the same seed and must use one number
    // per call, in the same order.
    seedRandom(77);
    std::vector<int> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back(randomNumber());
    run("math.randomseed(77) values = { math.random(), math.random(10), math.random(5, 7), math.random(1, 32767) }");
    // The expected quotient is divided and turned into text by Lua as well, so both sides are
    // formatted alike.
    EXPECT_EQ(eval("values[1]"), scripter.evaluate("return " + std::to_string(expected[0] % RANDOM_MAX) + " / 32767",
                                                   "expected"));
    // The remainder becomes a fraction, is scaled to the size of the interval, cut to a whole
    // number and moved to its lower end. A remainder of 10000 is about 0.305, which gives 3 + 1 =
    // 4 for 1 to 10, and 0 + 5 = 5 for 5 to 7 below.
    EXPECT_EQ(eval("values[2]"), std::to_string(int((expected[1] % RANDOM_MAX) / 32767.0 * 10) + 1));
    EXPECT_EQ(eval("values[3]"), std::to_string(int((expected[2] % RANDOM_MAX) / 32767.0 * 3) + 5));
    EXPECT_EQ(eval("values[4]"), std::to_string(expected[3] % RANDOM_MAX + 1));
    // The C++ side continues the sequence the script drew from.
    run("math.randomseed(5) math.random()");
    seedRandom(5);
    randomNumber();
    const int next = randomNumber();
    seedRandom(5);
    randomNumber();
    EXPECT_EQ(randomNumber(), next);
    EXPECT_FALSE(scripter.runString("math.random(3, 1)", "empty interval"));
    EXPECT_TRUE(warnings.any("interval is empty"));
}

TEST_F(ScripterRun, CompileErrorsAreReportedUnderTheChunkName)
{
    EXPECT_FALSE(scripter.runString("x = = 1", "From Console"));
    EXPECT_EQ(lastWarning(),
              "LUA Syntax Error: <<[string \"From Console\"]:1: unexpected symbol near '='>> while running: From "
              "Console\n\n");
    // Without a name the code names itself.
    EXPECT_FALSE(scripter.runString("y = (", ""));
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The
    // wording after the position is left open.
    EXPECT_EQ(lastWarning().rfind("LUA Syntax Error: <<[string \"y = (\"]:1:", 0), 0u) << lastWarning();
    EXPECT_NE(lastWarning().find(">> while running: y = (\n\n"), std::string::npos);
    // A failed compile must take its message off the stack, or each bad script would leave a value
    // behind.
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterRun, RuntimeErrorsReportEveryLevelWithItsLocals)
{
    // With 'q' passed in, b becomes "qx", which is no number, so the arithmetic error names b and
    // not the nil beside it.
    run("function inner(a)\n"
        "  local b = a .. 'x'\n"
        "  return b + nil\n"
        "end\n"
        "function outer()\n"
        "  local n = 5\n"
        "  local r = inner('q')\n"
        "  return r\n"
        "end");
    warnings.clear();
    EXPECT_FALSE(scripter.runString("outer()", "call"));
    ASSERT_EQ(warnings.all().size(), 1u);
    const std::string report = lastWarning();
    // The report starts with the innermost function and lists its locals, strings in quotes and
    // numbers with six decimals. For a runtime error the text after "while running:" is
    // "errorHandler", not the chunk's name.
    const std::string head =
        "LUA Syntax Error: <<[string \"test\"]:3: attempt to perform arithmetic on local 'b' (a string value)>> while "
        "running: errorHandler\n\n"
        "test::inner | Line: 3\n"
        "local \ta\t= \"q\"\n"
        "local \tb\t= \"qx\"\n";
    EXPECT_EQ(report.substr(0, head.size()), head) << report;
    const size_t outer = report.find("test::outer | Line: 7\nlocal \tn\t= 5.000000\n");
    const size_t root = report.find("call::root | Line: 1\n");
    EXPECT_NE(outer, std::string::npos) << report;
    EXPECT_NE(root, std::string::npos) << report;
    // The caller outer must stand before the chunk that called it, as levels go outwards.
    EXPECT_LT(outer, root);
    // The game goes on: the state still runs code.
    EXPECT_EQ(eval("1 + 1"), "2");
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterRun, BadScriptsAreReportedAndTheNextOneRuns)
{
    // A table or an empty text as error value is reported as unknown; the level 0 keeps Lua from
    // putting a position before the text, which would make it non-empty. In the last row the "+ 1"
    // matters: without it f would be a tail call, use no stack and never overflow.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"local t = nil; t.x = 1", "attempt to index local 't' (a nil value)"},
        {"missing_function()", "attempt to call global 'missing_function' (a nil value)"},
        {"error({})", "<<Unknown error>>"},
        {"error('', 0)", "<<Unknown error>>"},
        {"error(42, 0)", "<<42>>"},
        {"for i = 1, 3 do pcall(error) end error('after the loop')", "after the loop"},
        {"local function f() return f() + 1 end f()", "stack overflow"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        EXPECT_FALSE(scripter.runString(c.code, "")) << c.code;
        ASSERT_EQ(warnings.all().size(), 1u) << c.code;
        EXPECT_NE(lastWarning().find(c.message), std::string::npos) << c.code << "\n" << lastWarning();
        EXPECT_NE(lastWarning().find(">> while running: errorHandler"), std::string::npos) << c.code;
    }
    // Endless loops are stopped, also when a pcall or a coroutine catches the
    // first error.
    scripter.setTimeLimit(0.2);
    // Each loop catches the first stop and tries to go on. The third would even reach "x = 1"
    // after its pcall, yet the run must still count as failed.
    for (const char* loop : {"while true do pcall(function() while true do end end) end",
                             "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
                             "pcall(function() while true do pcall(function() while true do end end) end end) x = 1"}) {
        warnings.clear();
        EXPECT_FALSE(scripter.runString(loop, "loop")) << loop;
        EXPECT_TRUE(warnings.any("script ran longer than 0.2 seconds")) << loop;
    }
    run("ok = 1");
    // Lookups from the game run script code too: a looping metamethod ends.
    run("looping = setmetatable({}, { __index = function() while true do end end })");
    warnings.clear();
    // Resolving the dotted name runs the __index function, which never returns by itself. The
    // limit of 0.2 seconds still holds here, and a lookup ended by it reads as absent or as empty
    // text.
    EXPECT_FALSE(scripter.hasVariable("looping.x"));
    EXPECT_EQ(scripter.getVariableAsText("looping.x"), "");
    run("setmetatable(_G, { __index = function() while true do end end })");
    EXPECT_FALSE(scripter.isFunctionDefined("anything"));
    // Must be undone, or reading any unset global in the rest of the test would loop until the
    // limit.
    run("setmetatable(_G, nil)");
    // So is a script that wants all the memory (given the time it takes on a
    // busy machine).
    scripter.setTimeLimit(CScripter::kDefaultTimeLimit);
    // 16 shifted by 20 bits is 16777216 bytes, or 16 MiB.
    scripter.setMemoryLimit(size_t(16) << 20);
    warnings.clear();
    // Adding #t makes each string different; equal strings could share memory. At over 1000 bytes
    // each, fewer than 17000 fit within the limit.
    EXPECT_FALSE(scripter.runString("local t = {} while true do t[#t + 1] = string.rep('x', 1000) .. #t end", "greedy"));
    EXPECT_TRUE(warnings.any("not enough memory")) << (warnings.all().empty() ? "" : warnings.all()[0]);
    run("greedy_done = 1");
    // An error caught by pcall inside the script is no error of the chunk.
    warnings.clear();
    run("ok, message = pcall(function() error('inner') end)");
    EXPECT_EQ(eval("tostring(ok) .. message"), "false[string \"test\"]:1: inner");
}

TEST_F(ScripterRun, EvaluateGivesTheTopResultAsText)
{
    // Of several results the last counts. A table, nil, no result and code that does not compile
    // all give empty text, so a caller cannot tell them apart by the answer. Booleans are spelled
    // out.
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"return 1, 2", "2"},
        {"return 0.1", "0.1"},
        {"return 1e15", "1e+15"},
        {"return true", "true"},
        {"return 'abc'", "abc"},
        {"return {}", ""},
        {"return nil", ""},
        {"x = 1", ""},
        {"return +", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scripter.evaluate(c.code, "case"), c.text) << c.code;
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterRun, TraceFileHoldsEveryChunkWhileTracing)
{
    // Every new scripter empties the trace of its working folder, and other
    // tests make scripters at the same time: this one traces in a folder of its own.
    const std::filesystem::path previous = std::filesystem::current_path();
    // mkdtemp writes the real name over the X characters, so it needs a writable string, which
    // afterwards holds the path of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-trace-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::current_path(pattern);
    // Its destructor also runs when an ASSERT leaves the test early; without it later tests would
    // stay in the wrong working folder.
    struct Restore {
        std::filesystem::path previous, scratch;
        ~Restore()
        {
            // The working folder is changed back first, so the scratch folder is no longer in use
            // when it is removed.
            std::filesystem::current_path(previous);
            std::error_code ignored;
            std::filesystem::remove_all(scratch, ignored);
        }
    } restore{previous, pattern};

    run("a = 1");
    // With tracing off not even an empty file is made.
    EXPECT_FALSE(std::filesystem::exists(CScripter::kTraceFile));
    scripter.traceLuaCalls = true;
    run("b = 2");
    scripter.runString("c = = 3", "bad");
    ASSERT_TRUE(scripter.queueScript("d = 4;"));
    scripter.runQueuedScripts();
    scripter.traceLuaCalls = false;
    run("e = 5");
    // Code that does not compile is traced too, as is code from the queue. The chunks run before
    // and after tracing are missing.
    EXPECT_EQ(scripterRunReadWholeFile(CScripter::kTraceFile), "b = 2\nc = = 3\nd = 4;\n");
    // A new scripter starts a new trace.
    CScripter fresh;
    EXPECT_FALSE(std::filesystem::exists(CScripter::kTraceFile));

    // A link planted in place of the trace is not written through.
    std::ofstream("elsewhere.txt") << "kept";
    // The link takes the place of the trace that the new scripter has just removed; the chunk run
    // next with tracing on must leave the link's target unchanged.
    std::filesystem::create_symlink("elsewhere.txt", CScripter::kTraceFile);
    fresh.traceLuaCalls = true;
    fresh.runString("f = 6", "test");
    EXPECT_EQ(scripterRunReadWholeFile("elsewhere.txt"), "kept");
}

TEST_F(ScripterRun, CallHookIfDefinedCallsAtOnceAndReadsTheBoolean)
{
    run("calls = 0 function yes() calls = calls + 1 return true end function no() return nil end "
        "function broken() error('boom') end not_a_function = 3");
    // Only a hook that returns true gives true. A nil result, an undefined name, a value that is
    // no function and a hook that fails all give false.
    EXPECT_TRUE(scripter.callHookIfDefined("yes"));
    EXPECT_FALSE(scripter.callHookIfDefined("no"));
    EXPECT_FALSE(scripter.callHookIfDefined("nothing"));
    EXPECT_FALSE(scripter.callHookIfDefined("not_a_function"));
    // The count is already up although no queue was run, so the hook is called directly and
    // exactly once.
    EXPECT_EQ(eval("calls"), "1");
    warnings.clear();
    EXPECT_FALSE(scripter.callHookIfDefined("broken"));
    // Unlike an ordinary chunk, a failing hook is reported under its own name, followed by "( ):
    // ".
    EXPECT_EQ(lastWarning(), "LUA Syntax Error: <<[string \"test\"]:1: boom>> while running: broken( ): \n\n");
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}

TEST_F(ScripterRun, FunctionLookupsAreByWholeGlobalName)
{
    // The dot has no meaning in a function lookup: "t.f" is not followed into the table, while a
    // global whose key really is "a.b" is found.
    run("t = { f = function() end } g = function() end _G['a.b'] = function() end");
    const struct {
        const char* name;
        bool defined;
    } cases[] = {{"g", true}, {"t", false}, {"t.f", false}, {"a.b", true}, {"", false}, {"nothing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(scripter.isFunctionDefined(c.name), c.defined) << c.name;
    // A failing metamethod on the globals reads as absent, not as a crash.
    run("setmetatable(_G, { __index = function(t, k) error('no ' .. k) end })");
    EXPECT_FALSE(scripter.isFunctionDefined("unknown"));
    EXPECT_FALSE(scripter.hasVariable("unknown"));
    // The lookups above failed inside the metamethod, and their error values must not stay on the
    // stack.
    EXPECT_EQ(lua_gettop(scripter.getState()), 0);
}
