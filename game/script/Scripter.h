#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/support/Log.h"
#include "game/script/CodeOrigin.h"
#include "game/script/NetCodeBudget.h"

struct lua_State;
struct lua_Debug;
class CNetCodeRunner;
class CItemInstance;
class CKillingParticleSystem;
class CSpatialElem;
class CUnitInstance;

// A Lua statement waiting for the next frame, with the network user it runs for.
struct TQueuedScript {
    std::string code;
    int32_t playerId = -1;
    // The Lua expressions that find again the level's objects a call is made
    // for (its unit, vehicle or item): such a call belongs to the level, and
    // does nothing once one of them is gone.
    std::vector<std::string> objects;
    // Code a server sent runs later as it would have run at once.
    ECodeOrigin origin = ECodeOrigin::GAME;
};

// Owner of the one Lua state of the process and the only way the rest of the
// game runs Lua text. The sandbox is decided here and nowhere else:
//  - only the base, coroutine, math, string and table libraries exist (no io,
//    os, debug or package);
//  - every chunk is compiled as text: precompiled chunks are refused by the
//    scripter, `load`, `dofile` and `loadfile` alike;
//  - `dofile`, `loadfile` and runFile read only files inside the data folder;
//  - math.random and math.randomseed draw from the game's own 15-bit sequence,
//    so that C++ and scripts share one seed;
//  - string.find, match, gmatch and gsub run over the scripter's own matcher,
//    with the library's rules, which keeps to the time limit;
//  - script files run inside one another at most kMaxFileNesting deep, and
//    `dump` texts stop at the dump limit.
// Lua never stops the game: every chunk runs in protected mode and a failure
// becomes one logWarning report with a traceback of the failing levels and
// their locals. While `traceLuaCalls` is on, "lua_log.txt" receives the text
// of every chunk run (never through a link in its place).
//
// Lua text from another machine is never compiled: it is read as data
// (CNetCodeReader), checked whole (CNetCodeChecker) and carried out statement
// by statement as it is read again, through the allow-lists of its origin
// (CNetCodeRunner, CNetworkSandbox), within its sender's budget
// (CNetCodeBudget). A refused or failing text is one network-log line naming
// its sender.
//
// Saved state and network commands travel as Lua text: `dump` turns a value
// back into source text that reads back as the same value.
class CScripter {
public:
    static constexpr const char* kTraceFile = "lua_log.txt";

    CScripter();
    virtual ~CScripter();
    CScripter(const CScripter&) = delete;
    CScripter& operator=(const CScripter&) = delete;

    lua_State* getState() const { return state; }
    // The scripter that owns the state (bound functions reach it this way);
    // null for a state of no scripter.
    static CScripter* fromState(lua_State* L);

    // Compiles and runs a chunk; an empty chunk name makes the code its own
    // name. What the chunk returns stays on the Lua stack.
    bool runString(const std::string& code, const std::string& chunkName);
    // runString, dropping the results; false when the chunk failed.
    bool execute(const std::string& code, const std::string& chunkName);
    // The text of the chunk's topmost result ("" on failure).
    std::string evaluate(const std::string& code, const std::string& chunkName);
    // Runs a whole file under its path as chunk name; names outside the data
    // folder are refused with a warning.
    void runFile(const std::string& path);

    // Reports the error value on top of the Lua stack, with a traceback of
    // the active levels, and pops it. While `game` is a server's table
    // (CServerGameTable) the report is one network-log line instead.
    void reportError(const std::string& chunkName);
    // The error function of every protected call made by runString.
    static int errorHandler(lua_State* L);
    // The Lua message of the last error reported (the report's first part),
    // whatever ran; empty before any.
    const std::string& getLastErrorMessage() const { return lastErrorMessage; }
    // While set, each line the scripts print goes here too, after the lines
    // before it (the console shows a line's output under its prompt); null
    // stops it. Printing still writes to standard output.
    void capturePrints(std::string* into);

    bool isFunctionDefined(const std::string& name) const;

    // Hooks: global functions the game calls at once, with game objects as
    // arguments (ScripterHooks.cpp). The Lua bindings tell the scripter how
    // each bound class goes on the stack; an argument of a class they did
    // not name is refused with a warning and the hook is not called. A hook
    // never stops the caller: a Lua error is reported under the hook's name
    // followed by its argument text ("( unit, item ): "), a result that is no
    // boolean where one is expected is reported as a failed conversion, and
    // either failure reads as false.
    using TObjectPusher = void (*)(lua_State* L, void* object);
    template <class T>
    void setObjectPusher(TObjectPusher pusher)
    {
        pushers[std::type_index(typeid(T))] = pusher;
    }
    struct THookArgument {
        std::type_index type;
        void* object;
    };
    // T must be complete: its type names the pusher.
    template <class T>
    static THookArgument hookArgument(T* object)
    {
        return THookArgument{std::type_index(typeid(T)), const_cast<void*>(static_cast<const void*>(object))};
    }
    // Calls the global function `name` with the arguments in protected mode;
    // with `result`, its boolean goes there. False after any failure.
    bool callHook(const std::string& name, const std::string& errorContext, const std::vector<THookArgument>& arguments,
                  bool* result);
    // The boolean of name() and of name(unit, item).
    bool callLuaBoolHook(const std::string& name);
    bool callLuaBoolHook(const std::string& name, CUnitInstance* unit, CItemInstance* item);
    // name(system), with no existence test: a system made with a name no
    // function bears gets Lua's own error, reported.
    void callLuaHook(const std::string& name, CKillingParticleSystem* system);
    // callLuaBoolHook when the function exists, else false without a call.
    bool callHookIfDefined(const std::string& name);
    bool callHookIfDefined(const std::string& name, CUnitInstance* unit, CItemInstance* item);

    // Queues a statement for the next frame. A text with neither ")" nor ";"
    // must be the name of a defined function and becomes its call; anything
    // else is dropped (false).
    bool queueScript(const std::string& code, ECodeOrigin origin = ECodeOrigin::GAME);
    // Queues name(arg1,arg2,...) when the function exists. Each argument is a
    // Lua expression (see the argument helpers below).
    bool queueCall(const std::string& name, const std::vector<std::string>& arguments);
    // The next entry queued carries this player instead of the session's.
    void setPlayerId(int32_t playerId) { pendingPlayerId = playerId; }
    // Once per frame: runs the queue until it is empty, statements queued by
    // the running code included.
    void runQueuedScripts();
    void clearQueue() { queue.clear(); }
    // The level ends: the calls queued for its objects go with it.
    void dropLevelCalls();
    const std::deque<TQueuedScript>& getQueue() const { return queue; }

    // Lua variables as text for the game's variable interface. A name
    // "#getter#setter" is an accessor: the getter is an expression, the setter
    // a statement with "$" where the value goes.
    bool hasVariable(const std::string& name) const;
    std::string getVariableAsText(const std::string& name);
    void setVariable(const std::string& name, const std::string& value);
    // "name=" followed by the dump text of the global; "" after a warning
    // when that text would reach the dump limit.
    std::string getGlobalAsAssignment(const std::string& name);
    // The text of the value on top of the stack: booleans, numbers ("%.14g")
    // and strings; "" for anything else.
    std::string getTopAsText() const;

    // The Lua function `dump`: pushes the source text of its last argument,
    // or raises an error when that text would reach the dump limit.
    static int dumpValue(lua_State* L);
    // The source text of the value at `index`.
    static std::string dumpText(lua_State* L, int index);
    // The same, cut short once the text reaches `limit` bytes (0: no limit).
    static std::string dumpText(lua_State* L, int index, size_t limit);
    // The same into `text`; false when the text was cut short.
    static bool dumpWithin(lua_State* L, int index, size_t limit, std::string& text);
    // Whether the value at `index` has a callable to_net_code field.
    static bool hasNetCodeFunction(lua_State* L, int index);
    // A Lua string literal that reads back as the same bytes.
    static std::string quoteScriptString(const std::string& text);
    // The path of a script file a script or the game names, or "" (with the
    // reason in `refusal`) when it lies outside the data folder.
    static std::string resolveScriptFile(const std::string& name, std::string* refusal);
    // Reads a whole file; false with the reason in `failure` when it cannot.
    static bool readScriptFile(const std::string& path, std::string& text, std::string* failure);
    // Script files running inside one another (runFile, `include`, `dofile`)
    // stop at this depth: a file that runs itself would otherwise recurse
    // until the C stack gives out.
    static constexpr int kMaxFileNesting = 32;
    // Whether one more script file may start inside those running now on
    // L's stack (through `dofile`) and through runFile.
    static bool mayNestAnotherFile(lua_State* L);
    // Argument texts for queueCall: a placed object (unit, item) as the Lua
    // expression that finds it again, "nil" for none; a vehicle the same,
    // seen as a vehicle; an integer in decimal.
    static std::string objectArgument(const CSpatialElem* object);
    static std::string vehicleArgument(const CSpatialElem* vehicle);
    static std::string integerArgument(int value) { return std::to_string(value); }
    // The hook calls with game objects: (unit), (vehicle, unit), (unit, item).
    bool queueCall(const std::string& name, const CUnitInstance* unit);
    bool queueCallVehicleUnit(const std::string& name, const CSpatialElem* vehicle, const CUnitInstance* unit);
    bool queueCallUnitItem(const std::string& name, const CUnitInstance* unit, const CSpatialElem* item);

    // While one lives, the text the game hands runString comes from another
    // machine: it is read as data in its origin's language and allow-lists,
    // at the cost of the budget given (a server's status shares one) or of
    // the sender's own. The level's functions such text calls, and the
    // chunks they run in turn, are the level's own code, though getCodeOrigin
    // still tells the origin while they run. What any of them reports
    // meanwhile is reported for the network: a sender's failure is a log
    // line, never a message box.
    class CForeignCode {
    public:
        CForeignCode(CScripter& scripter, ECodeOrigin origin, CNetCodeBudget* budget = nullptr)
            : scripter(scripter), outer(scripter.codeOrigin), outerText(scripter.foreignText),
              outerBudget(scripter.foreignBudget), reports(origin != ECodeOrigin::GAME)
        {
            scripter.codeOrigin = origin;
            scripter.foreignText = origin != ECodeOrigin::GAME;
            if (budget)
                scripter.foreignBudget = budget;
        }
        ~CForeignCode()
        {
            scripter.codeOrigin = outer;
            scripter.foreignText = outerText;
            scripter.foreignBudget = outerBudget;
        }
        CForeignCode(const CForeignCode&) = delete;
        CForeignCode& operator=(const CForeignCode&) = delete;

    private:
        CScripter& scripter;
        const ECodeOrigin outer;
        const bool outerText;
        CNetCodeBudget* const outerBudget;
        const CNetworkReportScope reports;
    };
    // The origin of the text running now, or of the text whose level
    // functions run now; GAME for the game's own code.
    ECodeOrigin getCodeOrigin() const { return codeOrigin; }
    // A run-Lua message's text from that origin and sender (a player's id, or
    // kServerSender for the server): a text longer than any the game sends
    // is refused whole. False when it did not run or failed (reported).
    static constexpr int kServerSender = -1;
    bool runMessageCode(const std::string& code, ECodeOrigin origin, int sender = kServerSender);
    // Whether the text is a statement text from that origin would be read
    // and carried out as (its names within the origin's reach); false with
    // the reason. A timed statement such text makes is held to it.
    bool isNetworkStatement(const std::string& code, ECodeOrigin origin, std::string& reason);
    // The budget of a sender's text for the present second of game clock.
    CNetCodeBudget& senderBudget(int sender);
    // The origin of the text whose statement calls the running bound
    // function itself; GAME otherwise (CNetworkSandbox::callerOrigin).
    ECodeOrigin getStatementCaller() const { return statementCaller; }
    void setStatementCaller(ECodeOrigin origin) { statementCaller = origin; }
    // How the bindings tell a bound object's class: whether the value at the
    // index is an object of that class or of one derived from it.
    using TClassTest = bool (*)(lua_State* L, int index, const char* className);
    void setClassTest(TClassTest test) { classTest = test; }
    bool isInstanceOf(lua_State* L, int index, const char* className) const
    {
        return classTest && classTest(L, index, className);
    }
    // The bytes the Lua state holds now.
    size_t getMemoryUsed() const { return memoryUsed; }

    // A chunk run from the game (not from another chunk) that runs longer is
    // stopped with an error, so an endless loop cannot hang the game.
    void setTimeLimit(double seconds) { timeLimit = seconds; }
    static constexpr double kDefaultTimeLimit = 20.0;
    // Raises the time-limit error when the running chunk is past its limit.
    // For C functions that can work long without running a Lua instruction
    // (the count hook never fires inside them).
    static void enforceTimeLimit(lua_State* L);
    // Allocations past this many bytes fail with Lua's memory error, so a
    // script cannot take all the machine's memory.
    void setMemoryLimit(size_t bytes) { memoryLimit = bytes; }
    static constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;
    // Dump texts (saved games, network state) stop at this many bytes: a
    // value that shares its tables along a deep chain would otherwise
    // write exponentially long text.
    void setDumpLimit(size_t bytes) { dumpLimit = bytes; }
    static constexpr size_t kDefaultDumpLimit = size_t(64) << 20;

    // The game variable l_trace_lua_calls: registered by the game object.
    bool traceLuaCalls = false;

private:
    // Opens the libraries scripts may use and installs the guarded loaders
    // and the game's random sequence.
    void openSandbox();
    // string.find, match, gmatch and gsub over a matcher that keeps to the
    // time limit.
    void replacePatternFunctions();
    // Compiles and runs; on success the results stay above `base`.
    bool runChunk(const std::string& code, const std::string& chunkName);
    // Calls the chunk on top, below which lies the error handler.
    int callChunk();
    // The network-log line of a failure of the level's code while `game` is
    // a server's table; false (nothing reported) otherwise.
    static bool reportOverServerGame(lua_State* L, const std::string& message, const std::string& chunkName);
    // Reads and carries out a text from another machine (runString's part
    // for it); false, with one network-log line, when refused or failed.
    bool runNetworkText(const std::string& code);
    // The checked text's statements, with the level's functions they call
    // bounded by the budget's instructions and by the memory budget; false
    // with the reason.
    bool runStatements(CNetCodeRunner& runner, CNetCodeBudget& budget, const std::string& code, std::string& reason);
    // One network-log line naming the sender; a refusal no proper sender
    // causes counts against him (CNetSession::refuseBlockOf).
    void refuseNetworkText(const CNetCodeBudget& budget, const std::string& reason, bool countsAgainstSender);
    // Raises the error of network text whose level functions ran past the
    // sender's instructions.
    static void enforceInstructionBudget(lua_State* L, int instructionsRun);
    void trace(const std::string& code) const;
    void append(const std::string& code, std::vector<std::string> objects = {},
                ECodeOrigin origin = ECodeOrigin::GAME);
    // name(arguments), made for the objects (null ones left out).
    bool queueObjectCall(const std::string& name, const std::vector<std::string>& arguments,
                         const std::vector<const CSpatialElem*>& objects);
    // Whether every object expression still finds its object.
    bool objectsExist(const std::vector<std::string>& objects);
    // Pushes the value a plain or dotted variable name designates; false
    // (nothing pushed) when its first part cannot be indexed.
    bool pushVariable(const std::string& name) const;

    // Raises the error of a chunk past its time limit; a Lua count hook.
    static void checkTimeLimit(lua_State* L, lua_Debug* hook);
    // Around every chunk run and every lookup that may run script code
    // (metamethods, to_net_code): the outermost one starts the time limit.
    void beginRun() const;
    void endRun() const;
    struct CRunGuard {
        explicit CRunGuard(const CScripter& scripter) : scripter(scripter) { scripter.beginRun(); }
        ~CRunGuard() { scripter.endRun(); }
        const CScripter& scripter;
    };

    // The Lua allocator, counting against the memory limit.
    static void* allocate(void* self, void* block, size_t oldSize, size_t newSize);

    // The name of the chunk runString runs now (the error handler's report).
    const std::string* runningChunk = nullptr;
    // Files running through runFile now.
    int filesRunning = 0;
    size_t memoryUsed = 0;
    size_t memoryLimit = kDefaultMemoryLimit;
    // The memory budget of the foreign chunk running now (none: the limit).
    size_t memoryCap = size_t(-1);
    ECodeOrigin codeOrigin = ECodeOrigin::GAME;
    // Whether the next text runString reads is the foreign one.
    bool foreignText = false;
    // The budget of the foreign text: a status's own, or the sender's.
    CNetCodeBudget* foreignBudget = nullptr;
    std::map<int, CNetCodeBudget> senderBudgets;
    ECodeOrigin statementCaller = ECodeOrigin::GAME;
    TClassTest classTest = nullptr;
    // Instructions left to the network text running now; negative: none runs.
    long instructionsLeft = -1;
    size_t dumpLimit = kDefaultDumpLimit;
    lua_State* state = nullptr;
    // Nesting of chunks run through runString and the hooks; the time
    // limit runs from the outermost one's start.
    mutable int runDepth = 0;
    double timeLimit = kDefaultTimeLimit;
    mutable std::chrono::steady_clock::time_point deadline;
    std::deque<TQueuedScript> queue;
    int32_t pendingPlayerId = -1;
    std::map<std::type_index, TObjectPusher> pushers;
    std::string lastErrorMessage;
};
