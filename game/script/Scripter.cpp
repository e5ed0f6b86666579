/*
 * Runs Lua text for the game and meters it through the state's allocator and a count hook. Text
 * enters at runString, mostly by way of execute or evaluate. There it is compiled and called above
 * errorHandler or, inside a CForeignCode scope, passed to runNetworkText, which checks it and lets
 * a CNetCodeRunner carry it out on a sender's budget. Runs nest, so the deadline, the instruction
 * count, the memory cap and the running chunk's name belong to the outermost run or are saved and
 * put back around an inner one. Calls made for game objects wait in the queue as text until
 * runQueuedScripts finds their objects again.
 */
#include "game/script/Scripter.h"

#include "engine/Profiler/Profiler.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/script/NetCodeRunner.h"
#include "game/script/NetworkSandbox.h"
#include "game/script/ServerGameTable.h"
#include "net/NetSession.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The report reaches the warning handler cut to 1023 characters; building far
// more than that would only cost time on deep or wide stacks.
constexpr size_t kMaxReportBytes = 8192;
// Caps the text of one local, so that a single large table cannot use up the whole report.
constexpr size_t kMaxLocalTextBytes = 512;
// A statement that keeps queueing statements would hold the frame for ever:
// past this many runs in one frame the rest waits for the next frame.
constexpr int kMaxQueuedRunsPerFrame = 10000;

const char kChunkSetVariable[] = "setVariable";
const char kChunkErrorHandler[] = "errorHandler";
const char kProfilerMark[] = "Scripts";
// Its address keys the scripter in the state's registry.
const char kRegistryKey = 0;
// How often, in Lua instructions, the time limit is checked.
constexpr int kInstructionsPerCheck = 100000;

// Null while there is no game or the game has no session; callers must test it.
CNetSession* currentSession()
{
    CGame* game = CGame::instance();
    return game ? game->getSession() : nullptr;
}

// The text of a string or number value; "" for any other.
std::string stringOrNumberText(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return std::string();
    size_t length = 0;
    // lua_tolstring turns a number into a string in place, so it works on a copy and the caller's
    // value keeps its type. The length is taken along because a Lua string may hold zero bytes.
    lua_pushvalue(L, index);
    const char* text = lua_tolstring(L, -1, &length);
    std::string message(text, length);
    lua_pop(L, 1);
    return message;
}

// t[k] under lua_pcall: metamethods of bound objects may fail.
int indexValue(lua_State* L)
{
    // Expects the object at 1 and the key at 2; the value replaces the key on top and is the one
    // result.
    lua_gettable(L, 1);
    return 1;
}

// Pushes object[key] for the object at `object`; false (nothing pushed) when
// the object cannot be indexed.
bool pushIndexed(lua_State* L, int object, const std::string& key)
{
    // The pushes below would shift a relative index such as -1, so it is made absolute first.
    object = lua_absindex(L, object);
    lua_pushcfunction(L, indexValue);
    lua_pushvalue(L, object);
    lua_pushlstring(L, key.data(), key.size());
    // A missing key is no failure: it pushes nil and the result is true. Only an error raised by
    // the lookup gives false, and its error value is popped here.
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// Pushes the global's value, nil for an undefined one. The lookup goes through pushIndexed because
// the globals table may have a metatable whose __index fails.
bool pushGlobal(lua_State* L, const std::string& name)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    const bool found = pushIndexed(L, -1, name);
    // With a value found, the globals table lies under it at -2; after a failure it is itself on
    // top. Either way it goes, leaving the value or nothing.
    lua_remove(L, found ? -2 : -1);
    return found;
}

// The source is the chunk name given at load time, so a chunk run under its own text shows that
// text here. A level without a known name reads "root", and a C function has line -1.
std::string frameLine(lua_State* L, lua_Debug& level)
{
    if (!lua_getinfo(L, "Sln", &level))
        return std::string();
    return std::string(level.source) + "::" + (level.name ? level.name : "root") +
           " | Line: " + std::to_string(level.currentline);
}

// Lists the locals of one level by counting up until lua_getlocal returns null. Each found value
// is pushed by that call and must be popped before the next one.
std::string localsBlock(lua_State* L, lua_Debug& level)
{
    std::string block;
    if (!lua_checkstack(L, 8))
        return block;
    for (int n = 1;; ++n) {
        const char* name = lua_getlocal(L, &level, n);
        if (!name)
            break;
        std::string value;
        // An object that cannot write itself as Lua text gets a fixed label instead of going to
        // dumpText.
        if (lua_type(L, -1) == LUA_TUSERDATA && !CScripter::hasNetCodeFunction(L, -1))
            value = "Unknown class";
        else
            value = CScripter::dumpText(L, -1, kMaxLocalTextBytes);
        lua_pop(L, 1);
        block += "local \t" + std::string(name) + "\t= " + value + "\n";
        if (block.size() >= kMaxReportBytes)
            break;
    }
    return block;
}

// The report of one error: its first line, then each active level's frame
// line and locals, level 1 first.
std::string errorReport(lua_State* L, const std::string& message, const std::string& chunkName)
{
    std::string report = "LUA Syntax Error: <<" + message + ">> while running: " + chunkName + "\n\n";
    lua_Debug level;
    // Level 0 is the function running now, which is the handler itself when errorHandler asks, so
    // the walk starts at 1. The size is tested between levels, so the report may pass the maximum
    // by the last level added.
    for (int n = 1; report.size() < kMaxReportBytes && lua_getstack(L, n, &level); ++n) {
        report += frameLine(L, level) + "\n";
        report += localsBlock(L, level) + "\n";
    }
    return report;
}

// An accessor name "#getter#setter" split into its two parts.
struct TAccessor {
    std::string getter;
    std::string setter;
};

// An empty name is tested for first and is no accessor.
bool isAccessor(const std::string& name)
{
    return !name.empty() && name[0] == '#';
}

// Expects a name that isAccessor accepted. "#a()#b($)" has its second mark at 4, giving getter
// "a()" and setter "b($)"; "#a()" has none and gets an empty setter, which setVariable takes as
// read-only.
TAccessor splitAccessor(const std::string& name)
{
    const size_t second = name.find('#', 1);
    if (second == std::string::npos)
        return {name.substr(1), std::string()};
    return {name.substr(1, second - 1), name.substr(second + 1)};
}

} // namespace

// lua_newstate already allocates through allocate, which reads memoryUsed, memoryLimit and
// memoryCap. Those members must stay declared before `state`, or the first allocations would count
// with uninitialised values.
CScripter::CScripter() : state(lua_newstate(allocate, this))
{
    openSandbox();
    lua_pushlightuserdata(state, this);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &kRegistryKey);
    // Coroutines inherit the hook of the state they are made in.
    lua_sethook(state, checkTimeLimit, LUA_MASKCOUNT, kInstructionsPerCheck);
    // The trace is only ever appended to, so the file is removed here to begin anew with this
    // scripter.
    std::remove(kTraceFile);
}

// Follows Lua's allocator contract: a new size of 0 frees, anything else allocates or resizes, and
// null means failure. memoryUsed changes only when the operation succeeded, so it stays the sum of
// the live blocks.
void* CScripter::allocate(void* self, void* block, size_t oldSize, size_t newSize)
{
    CScripter& scripter = *static_cast<CScripter*>(self);
    // Without a block the old size names the kind of object being made.
    if (!block)
        oldSize = 0;
    if (newSize == 0) {
        std::free(block);
        scripter.memoryUsed -= oldSize;
        return nullptr;
    }
    const size_t limit = std::min(scripter.memoryLimit, scripter.memoryCap);
    // Only growth is refused, since Lua counts on shrinking to succeed. With 1000 bytes used and a
    // limit of 1100, growing a block from 100 to 300 would make 1200 and returns null, which Lua
    // answers with a memory error if a collection does not help.
    if (newSize > oldSize && scripter.memoryUsed + (newSize - oldSize) > limit)
        return nullptr;
    void* resized = std::realloc(block, newSize);
    if (resized)
        scripter.memoryUsed = scripter.memoryUsed - oldSize + newSize;
    return resized;
}

// Coroutines share the registry of their main state, so this works from any thread of it.
CScripter* CScripter::fromState(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kRegistryKey);
    CScripter* self = static_cast<CScripter*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return self;
}

void CScripter::checkTimeLimit(lua_State* L, lua_Debug*)
{
    // The hook count of this thread is the number of instructions run since its last call:
    // normally kInstructionsPerCheck, but 1 after an overrun. Both checks leave by a Lua error
    // when their limit is passed.
    enforceInstructionBudget(L, lua_gethookcount(L));
    enforceTimeLimit(L);
    // Reached only when no limit is passed. A coroutine slowed to a count of 1 by an earlier
    // overrun is not reset by endRun, which touches the main thread alone, so it returns to the
    // normal count here.
    if (lua_gethookcount(L) != kInstructionsPerCheck)
        lua_sethook(L, checkTimeLimit, LUA_MASKCOUNT, kInstructionsPerCheck);
}

void CScripter::enforceTimeLimit(lua_State* L)
{
    const CScripter* self = fromState(L);
    // Outside a run the deadline is left over from the last one and must not be compared.
    if (!self || self->runDepth == 0 || std::chrono::steady_clock::now() <= self->deadline)
        return;
    // Past the limit every instruction fails, in this thread and in the main
    // one (which new coroutines copy), so a pcall or a coroutine inside the
    // script cannot keep the loop alive.
    lua_sethook(L, checkTimeLimit, LUA_MASKCOUNT, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_sethook(lua_tothread(L, -1), checkTimeLimit, LUA_MASKCOUNT, 1);
    lua_pop(L, 1);
    // luaL_error does not return, so the hooks must be set before it.
    luaL_error(L, "script ran longer than %f seconds", lua_Number(self->timeLimit));
}

// Past its budget every instruction fails, as past the time limit, so that
// neither a pcall of the level's code nor a coroutine keeps the chunk alive.
void CScripter::enforceInstructionBudget(lua_State* L, int instructionsRun)
{
    CScripter* self = fromState(L);
    if (!self || self->instructionsLeft < 0)
        return;
    // Stops at 0 because a negative count means that no network text runs. With 30000 left and
    // 100000 just run, the plain difference of -70000 would switch the check off instead of
    // stopping the text.
    self->instructionsLeft = std::max(0L, self->instructionsLeft - instructionsRun);
    if (self->instructionsLeft > 0)
        return;
    lua_sethook(L, checkTimeLimit, LUA_MASKCOUNT, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_sethook(lua_tothread(L, -1), checkTimeLimit, LUA_MASKCOUNT, 1);
    lua_pop(L, 1);
    luaL_error(L, "the level's functions called by code from the network ran past the sender's instructions");
}

// Only the outermost end restores the normal count. When an inner run ends after an overrun, the
// count of 1 stays, so the chunk around it is stopped too.
void CScripter::endRun() const
{
    if (--runDepth == 0)
        lua_sethook(state, checkTimeLimit, LUA_MASKCOUNT, kInstructionsPerCheck);
}

void CScripter::beginRun() const
{
    // Nested runs keep the outermost deadline: with a limit of 20 seconds, a chunk started 15
    // seconds into the outer one has 5 left. Every beginRun needs its endRun, or later runs would
    // be judged by an old deadline.
    if (runDepth++ == 0)
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(timeLimit));
}

CScripter::~CScripter()
{
    // Closing frees the remaining blocks through allocate, which still writes memoryUsed, so it
    // has to happen while the members are alive.
    lua_close(state);
}

// Called before the text is compiled or checked, so text that then fails to compile or is refused
// is in the file as well.
void CScripter::trace(const std::string& code) const
{
    if (!traceLuaCalls)
        return;
    appendToFile(kTraceFile, code + "\n");
}

int CScripter::callChunk()
{
    beginRun();
    // Before the call the chunk is on top and the handler at -2. The protected call returns on
    // errors too, so endRun is always reached.
    const int status = lua_pcall(state, 0, LUA_MULTRET, -2);
    endRun();
    return status;
}

// Finds or makes the sender's budget and refills it by the game clock at each request. The
// reference stays valid while other senders are added, because map entries do not move.
CNetCodeBudget& CScripter::senderBudget(int sender)
{
    auto found = senderBudgets.find(sender);
    if (found == senderBudgets.end()) {
        const std::string name = sender == kServerSender ? "the server" : "player " + std::to_string(sender);
        found = senderBudgets.emplace(sender, CNetCodeBudget(sender, name, CNetCodeBudget::kPerSecond)).first;
    }
    found->second.refill(engineGameTime());
    return found->second;
}

bool CScripter::runMessageCode(const std::string& code, ECodeOrigin origin, int sender)
{
    if (origin == ECodeOrigin::GAME)
        return execute(code, std::string());
    // Only a peer's text is his own; the server's is the server's.
    CNetCodeBudget& budget = senderBudget(origin == ECodeOrigin::CLIENT_MESSAGE ? sender : kServerSender);
    // The length is tested before anything reads the text, and a text that is too long counts
    // against its sender.
    if (code.size() > CNetworkSandbox::kMaxMessageCodeBytes) {
        refuseNetworkText(budget, std::to_string(code.size()) + " bytes, longer than any text the game sends", true);
        return false;
    }
    CForeignCode foreign(*this, origin, &budget);
    return execute(code, std::string());
}

bool CScripter::isNetworkStatement(const std::string& code, ECodeOrigin origin, std::string& reason)
{
    // A throwaway budget for the check alone, so that asking about a text costs no sender
    // anything.
    CNetCodeBudget unused(kServerSender, std::string(), CNetCodeBudget::kPerSecond);
    return CNetCodeRunner(*this, origin, unused).check(code, reason);
}

// Checks the whole text before carrying out any of it, so a text refused by the check has run no
// statement. The same runner does both, and its state afterwards decides whether the failure
// counts against the sender.
bool CScripter::runNetworkText(const std::string& code)
{
    const ECodeOrigin origin = codeOrigin;
    CNetCodeBudget& budget = foreignBudget ? *foreignBudget : senderBudget(kServerSender);
    // The level's functions it calls run their own chunks as the level's.
    foreignText = false;
    trace(code);
    CNetCodeRunner runner(*this, origin, budget);
    std::string reason;
    bool ran = false;
    const bool spent = !budget.takeBytes(code.size()) || budget.getInstructionsLeft() <= 0;
    if (spent)
        reason = "the sender's budget for now is spent";
    else if (runner.check(code, reason))
        ran = runStatements(runner, budget, code, reason);
    // Back to foreign, so that the next text handed over in the same CForeignCode scope is again
    // read as data.
    foreignText = true;
    if (ran)
        return true;
    // A statement that failed on its own may be a race with this machine's
    // world (a unit gone); anything else no proper sender writes.
    refuseNetworkText(budget, reason, spent || runner.isOverBudget() || !runner.hasRun());
    return false;
}

void CScripter::refuseNetworkText(const CNetCodeBudget& budget, const std::string& reason, bool countsAgainstSender)
{
    logNetwork("CScripter: Lua from %s refused: %s", budget.getSender().c_str(), reason.c_str());
    CNetSession* session = currentSession();
    // The log line is written in any case; the session hears of it only when the refusal counts
    // against the sender.
    if (session && countsAgainstSender)
        session->refuseBlockOf(budget.getSenderId());
}

bool CScripter::runStatements(CNetCodeRunner& runner, CNetCodeBudget& budget, const std::string& code,
                              std::string& reason)
{
    // The outer values are kept because this text may run inside another. Outside network text the
    // count is -1 and must return to that, or the hook would go on charging the game's own chunks.
    const long outerInstructions = instructionsLeft;
    const size_t outerCap = memoryCap;
    const long instructions = budget.getInstructionsLeft();
    instructionsLeft = instructions;
    // The cap is what is held now plus the budget, and a nested text can only lower it, never
    // raise the one around it.
    memoryCap = std::min(memoryCap, memoryUsed + CNetworkSandbox::kMemoryBudget);
    beginRun();
    // The count starts afresh with the text.
    lua_sethook(state, checkTimeLimit, LUA_MASKCOUNT, kInstructionsPerCheck);
    const bool ran = runner.run(code, reason);
    endRun();
    // Charges what the hook counted off: starting at 500000 with 300000 left, 200000 are spent.
    budget.spendInstructions(instructions - instructionsLeft);
    instructionsLeft = outerInstructions;
    memoryCap = outerCap;
    // What a stopped text built is garbage now: it goes back at once.
    if (!ran)
        lua_gc(state, LUA_GCCOLLECT, 0);
    return ran;
}

bool CScripter::runString(const std::string& code, const std::string& chunkName)
{
    if (foreignText && codeOrigin != ECodeOrigin::GAME)
        return runNetworkText(code);
    trace(code);
    // A reference to one of the caller's strings, which outlive the call, so runningChunk can
    // point at it safely during the run.
    const std::string& name = chunkName.empty() ? code : chunkName;
    // Over a server's game table the level's code reads what the server
    // sent: whatever it reports is a sender's doing.
    const CNetworkReportScope reports(CServerGameTable::isCurrent(state));
    const int base = lua_gettop(state);
    // Mode "t" makes Lua refuse precompiled chunks. A failed load leaves its message on top for
    // reportError.
    if (luaL_loadbufferx(state, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
        reportError(name);
        lua_settop(state, base);
        return false;
    }
    lua_pushcfunction(state, errorHandler);
    // The handler goes under the chunk, at base + 1, where callChunk expects it. Removing it after
    // the call moves the results, or the error value, down to start at base + 1.
    lua_insert(state, base + 1);
    // Chunks nest when a bound function runs more Lua; the outer name is put back so that a later
    // error of the outer chunk is reported under its own name.
    const std::string* const outerChunk = runningChunk;
    runningChunk = &name;
    const int status = callChunk();
    runningChunk = outerChunk;
    lua_remove(state, base + 1);
    if (status == LUA_OK)
        return true;
    // Memory errors and failures of the handler itself never reached it.
    if (status != LUA_ERRRUN)
        reportError(name);
    lua_settop(state, base);
    return false;
}

bool CScripter::execute(const std::string& code, const std::string& chunkName)
{
    const int base = lua_gettop(state);
    const bool ran = runString(code, chunkName);
    lua_settop(state, base);
    return ran;
}

std::string CScripter::evaluate(const std::string& code, const std::string& chunkName)
{
    const int base = lua_gettop(state);
    std::string text;
    // The stack is compared with the base because a chunk may return nothing, and the value on top
    // would then be someone else's. Of several results the last counts: "return 1, 2" gives "2".
    if (runString(code, chunkName) && lua_gettop(state) > base)
        text = getTopAsText();
    lua_settop(state, base);
    return text;
}

void CScripter::runFile(const std::string& path)
{
    std::string reason;
    const std::string resolved = resolveScriptFile(path, &reason);
    if (resolved.empty()) {
        logWarning("CScripter: %s", reason.c_str());
        return;
    }
    // Tested before the file is read, so a file that runs itself stops with a warning and not by
    // exhausting the C stack.
    if (!mayNestAnotherFile(state)) {
        logWarning("CScripter: refusing '%s': script files nested deeper than %d", path.c_str(), kMaxFileNesting);
        return;
    }
    std::string text;
    if (!readScriptFile(resolved, text, &reason)) {
        logWarning("%s", reason.c_str());
        return;
    }
    // The chunk runs in protected mode: nothing jumps past the count.
    ++filesRunning;
    execute(text, path);
    --filesRunning;
}

void CScripter::reportError(const std::string& chunkName)
{
    const bool hasValue = lua_gettop(state) > 0;
    std::string message = hasValue ? stringOrNumberText(state, -1) : std::string();
    // An error value that is an empty string is reported as it is; a missing value, a table or nil
    // becomes "Unknown error".
    if (message.empty() && !(hasValue && lua_type(state, -1) == LUA_TSTRING))
        message = "Unknown error";
    lastErrorMessage = message;
    if (!reportOverServerGame(state, message, chunkName))
        logWarning("%s", errorReport(state, message, chunkName).c_str());
    if (hasValue)
        lua_pop(state, 1);
}

// Runs at the point of the error, before the stack unwinds, so the report can still show the
// failing levels and their locals. It returns no value since the report is finished here;
// runString sees LUA_ERRRUN and does not report again.
int CScripter::errorHandler(lua_State* L)
{
    std::string message = stringOrNumberText(L, 1);
    if (message.empty())
        message = "Unknown error";
    CScripter* self = fromState(L);
    if (self) {
        self->lastErrorMessage = message;
        if (self->runningChunk && reportOverServerGame(L, message, *self->runningChunk))
            return 0;
    }
    logWarning("%s", errorReport(L, message, kChunkErrorHandler).c_str());
    return 0;
}

// One line without the locals, which change from one failure to the next:
// the log folds it when the level's hook fails again each second.
bool CScripter::reportOverServerGame(lua_State* L, const std::string& message, const std::string& chunkName)
{
    if (!CServerGameTable::isCurrent(L))
        return false;
    logNetwork("CScripter: Lua failed over the server's game status: %s while running: %s", message.c_str(),
               chunkName.c_str());
    return true;
}

bool CScripter::isFunctionDefined(const std::string& name) const
{
    // The lookup may run a metamethod of the globals table, so it needs the time limit as a chunk
    // does.
    const CRunGuard guard(*this);
    if (name.empty() || !pushGlobal(state, name))
        return false;
    const bool function = lua_isfunction(state, -1);
    lua_pop(state, 1);
    return function;
}

void CScripter::append(const std::string& code, std::vector<std::string> objects, ECodeOrigin origin)
{
    // A player set through setPlayerId serves one entry and is then cleared. Without one, the
    // entry carries the session's own user, or -1 when there is no session.
    int32_t playerId = pendingPlayerId;
    if (playerId != -1)
        pendingPlayerId = -1;
    else if (CNetSession* session = currentSession())
        playerId = session->getOwnUserId();
    queue.push_back({code, playerId, std::move(objects), origin});
}

void CScripter::dropLevelCalls()
{
    // Entries without object expressions are not tied to the level and stay queued.
    const auto forObjects = [](const TQueuedScript& entry) { return !entry.objects.empty(); };
    queue.erase(std::remove_if(queue.begin(), queue.end(), forObjects), queue.end());
}

// For "a" and "b" the test reads "return true and a ~= nil and b ~= nil". An expression that
// raises an error makes evaluate return no text, which counts as gone.
bool CScripter::objectsExist(const std::vector<std::string>& objects)
{
    std::string test = "return true";
    for (const std::string& object : objects)
        test += " and " + object + " ~= nil";
    return evaluate(test, "CScripter::objectsExist") == "true";
}

bool CScripter::queueScript(const std::string& code, ECodeOrigin origin)
{
    if (code.find_first_of(");") != std::string::npos) {
        append(code, {}, origin);
        return true;
    }
    if (!isFunctionDefined(code))
        return false;
    append(code + "()");
    return true;
}

bool CScripter::queueCall(const std::string& name, const std::vector<std::string>& arguments)
{
    return queueObjectCall(name, arguments, {});
}

// Builds the call as text: "f" with "1" and "nil" becomes "f(1,nil)". A null object leaves no
// reference behind, so a call made with nil from the start is not dropped later as if its object
// had gone.
bool CScripter::queueObjectCall(const std::string& name, const std::vector<std::string>& arguments,
                                const std::vector<const CSpatialElem*>& objects)
{
    if (!isFunctionDefined(name))
        return false;
    std::string code = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i)
        code += (i > 0 ? "," : "") + arguments[i];
    std::vector<std::string> references;
    for (const CSpatialElem* object : objects)
        if (object)
            references.push_back(object->to_net_code());
    append(code + ")", std::move(references));
    return true;
}

std::string CScripter::objectArgument(const CSpatialElem* object)
{
    return object ? object->to_net_code() : "nil";
}

std::string CScripter::vehicleArgument(const CSpatialElem* vehicle)
{
    return vehicle ? vehicle->to_net_code() + ":as_vehicle()" : "nil";
}

bool CScripter::queueCall(const std::string& name, const CUnitInstance* unit)
{
    return queueObjectCall(name, {objectArgument(unit)}, {unit});
}

bool CScripter::queueCallVehicleUnit(const std::string& name, const CSpatialElem* vehicle, const CUnitInstance* unit)
{
    // The argument is the vehicle seen through as_vehicle, while the existence test uses its plain
    // expression.
    return queueObjectCall(name, {vehicleArgument(vehicle), objectArgument(unit)}, {vehicle, unit});
}

bool CScripter::queueCallUnitItem(const std::string& name, const CUnitInstance* unit, const CSpatialElem* item)
{
    return queueObjectCall(name, {objectArgument(unit), objectArgument(item)}, {unit, item});
}

void CScripter::runQueuedScripts()
{
    CProfiler* profiler = CProfiler::instance();
    profiler->beginMark(kProfilerMark);
    CNetSession* session = currentSession();
    const bool server = session && session->isServer();
    // Entries skipped because an object is gone count towards the maximum as well.
    for (int runs = 0; !queue.empty(); ++runs) {
        if (runs == kMaxQueuedRunsPerFrame) {
            logWarning("CScripter: %d queued scripts ran this frame; %d wait for the next one",
                       kMaxQueuedRunsPerFrame, int(queue.size()));
            break;
        }
        // Taken off first: the running code may queue more or clear the queue.
        const TQueuedScript entry = std::move(queue.front());
        queue.pop_front();
        // Tested just before the run, since an earlier entry of this frame may have removed the
        // object, and before the entry's CForeignCode begins, so the generated test is not read as
        // the sender's text.
        if (!entry.objects.empty() && !objectsExist(entry.objects))
            continue;
        // On a server the statement acts for the user it was queued for; the user is cleared again
        // whether or not the statement failed.
        if (server)
            session->setActingUser(entry.playerId);
        // A timed statement from the network is read, at its sender's cost,
        // as when it came.
        const int sender = entry.origin == ECodeOrigin::CLIENT_MESSAGE ? entry.playerId : kServerSender;
        CForeignCode foreign(*this, entry.origin,
                             entry.origin == ECodeOrigin::GAME ? nullptr : &senderBudget(sender));
        execute(entry.code, std::string());
        if (server)
            session->clearActingUser();
    }
    profiler->endMark(kProfilerMark);
}

// Splits at the first dot only: "a.b.c" looks up the key "b.c" in the global `a`. An undefined
// name pushes nil and still returns true, so callers look at the type.
bool CScripter::pushVariable(const std::string& name) const
{
    const size_t dot = name.find('.');
    if (!pushGlobal(state, name.substr(0, dot)))
        return false;
    if (dot == std::string::npos)
        return true;
    const bool found = pushIndexed(state, -1, name.substr(dot + 1));
    lua_remove(state, found ? -2 : -1);
    return found;
}

bool CScripter::hasVariable(const std::string& name) const
{
    // An accessor counts as present without its getter being run.
    if (isAccessor(name))
        return true;
    const CRunGuard guard(*this);
    if (!pushVariable(name))
        return false;
    const int type = lua_type(state, -1);
    lua_pop(state, 1);
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

std::string CScripter::getVariableAsText(const std::string& name)
{
    if (isAccessor(name))
        return evaluate("return " + splitAccessor(name).getter, "CScripter::getVariableAsText( " + name + " )");
    const CRunGuard guard(*this);
    if (!pushVariable(name))
        return std::string();
    std::string text = getTopAsText();
    lua_pop(state, 1);
    return text;
}

void CScripter::setVariable(const std::string& name, const std::string& value)
{
    if (!isAccessor(name)) {
        // The value is assigned as a string literal whatever it looks like: setting x to 5 stores
        // the string "5". Dotted names work too, as the name is pasted into the statement.
        execute(name + "=" + quoteScriptString(value), kChunkSetVariable);
        return;
    }
    const std::string setter = splitAccessor(name).setter;
    if (setter.empty())
        return;
    // Only the first "$" is replaced, and the value goes in unquoted: "setA($)" with 5 runs
    // "setA(5)". A setter without the mark runs as it stands.
    const size_t slot = setter.find('$');
    if (slot == std::string::npos)
        execute(setter, kChunkSetVariable);
    else
        execute(setter.substr(0, slot) + value + setter.substr(slot + 1), kChunkSetVariable);
}

std::string CScripter::getGlobalAsAssignment(const std::string& name)
{
    const CRunGuard guard(*this);
    // Stays "nil" when the lookup itself fails, so the result is still a valid assignment.
    std::string text = "nil";
    if (pushGlobal(state, name)) {
        // A text cut short would not read back as the value, so nothing is returned in its place.
        const bool complete = dumpWithin(state, -1, dumpLimit, text);
        lua_pop(state, 1);
        if (!complete) {
            logWarning("CScripter: the text of '%s' reaches %zu bytes; it is not written", name.c_str(), dumpLimit);
            return std::string();
        }
    }
    return name + "=" + text;
}

std::string CScripter::getTopAsText() const
{
    switch (lua_type(state, -1)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(state, -1) ? "true" : "false";
    case LUA_TNUMBER:
    case LUA_TSTRING:
        return stringOrNumberText(state, -1);
    default:
        return std::string();
    }
}
