#pragma once
#include <set>
#include <string>
#include <vector>

#include "game/script/CodeOrigin.h"
#include "game/script/NetCodeReader.h"

struct lua_State;
class CNetCodeBudget;
class CScripter;

// Carries out the statements CNetCodeReader read from another machine's text,
// through the Lua C API: each function is looked up in its origin's
// allow-list (CNetworkSandbox), each method in the origin's (class, method)
// pairs, the parsed literal arguments are pushed and the call is made. The
// whole text is checked before any of it runs: a name out of reach refuses it
// whole. A statement that fails or finds the sender's budget spent stops the
// text there.
class CNetCodeRunner {
public:
    CNetCodeRunner(CScripter& scripter, ECodeOrigin origin, CNetCodeBudget& budget);

    // Whether every name the statements use is within the origin's reach;
    // false with the reason.
    bool check(const std::vector<TNetStatement>& statements, std::string& reason);
    // Carries the statements out in order (in protected mode); false with the
    // reason at the first one that fails.
    bool run(const std::vector<TNetStatement>& statements, std::string& reason);
    // Whether the text stopped because the sender's budget was spent.
    bool isOverBudget() const { return overBudget; }
    // Whether a statement of the text started: the text was read and checked.
    bool hasRun() const { return started; }

private:
    bool checkStatement(const TNetStatement& statement, std::string& reason);
    bool checkValue(const TNetValue& value, std::string& reason);
    bool checkChain(const TNetChain& chain, std::string& reason);
    bool checkCall(const TNetChain& chain, std::string& reason);

    // Inside lua_pcall: errors leave through Lua's error mechanism.
    static int runProtected(lua_State* L);
    void statement(const TNetStatement& statement);
    void pushValue(const TNetValue& value);
    void pushTable(const TNetValue& value);
    void pushConstant(const TNetValue& value);
    void pushChain(const TNetChain& chain);
    void pushName(const std::string& name);
    void pushFunction(const TNetChain& chain);
    int pushArguments(const std::vector<TNetValue>& arguments);
    void callMethod(const TNetCall& call);
    // Calls the function below its `arguments`, keeping one result.
    void call(int arguments);

    CScripter& scripter;
    lua_State* L;
    ECodeOrigin origin;
    CNetCodeBudget& budget;
    const std::vector<TNetStatement>* running = nullptr;
    // The stack slots of the text's locals and of the names it declared.
    int localsIndex = 0;
    int declaredIndex = 0;
    // The locals declared so far, while checking.
    std::set<std::string> locals;
    bool overBudget = false;
    bool started = false;
};
