#pragma once
#include <string>
#include <string_view>

#include "game/script/CodeOrigin.h"
#include "game/script/NetCodeReader.h"

struct lua_State;
class CNetCodeBudget;
class CScripter;

// Carries out a text from another machine through the Lua C API, each
// statement as CNetCodeReader reads it: each function is looked up in its
// origin's allow-list (CNetworkSandbox), each method in the origin's (class,
// method) pairs, the literal values are pushed as they come and the call is
// made. The whole text is checked first (CNetCodeChecker): a name out of
// reach, or more values than the sender may send, refuses it whole. A
// statement that fails or finds the sender's budget spent stops the text
// there. Nothing but the Lua values of the statement running is built, so
// what a text costs in memory follows what it gives, not its length.
class CNetCodeRunner : private CNetCodeReader::CHandler {
public:
    CNetCodeRunner(CScripter& scripter, ECodeOrigin origin, CNetCodeBudget& budget);

    // Whether the text is in the language and every name it uses within the
    // origin's reach, its values within the sender's; false with the reason.
    // A text checked takes its values from the budget.
    bool check(const std::string& text, std::string& reason);
    // Carries a checked text out in order (in protected mode); false with the
    // reason at the first statement that fails.
    bool run(const std::string& text, std::string& reason);
    // Whether the text stopped because the sender's budget was spent.
    bool isOverBudget() const { return overBudget; }
    // Whether a statement of the text started: the text was read and checked.
    bool hasRun() const { return started; }

private:
    // Inside lua_pcall: errors leave through Lua's error mechanism, across
    // the reader's frames, which hold nothing to release.
    static int runProtected(lua_State* L);

    bool beginStatement(CNetCodeReader::EStatement kind, std::string_view name) override;
    bool endStatement() override;
    bool assertEqual(std::string_view name, double number) override;
    bool nil() override;
    bool boolean(bool value) override;
    bool number(double value) override;
    bool string(std::string_view source, bool quoted) override;
    bool constant(std::string_view className, std::string_view field) override;
    bool beginTable() override;
    bool beginField(bool positional) override;
    bool endField() override;
    bool endTable() override;
    bool beginChain(std::string_view head, bool called) override;
    bool method(std::string_view name) override;
    bool beginArguments() override;
    bool argument() override;
    bool endArguments() override;
    bool endChain() override;

    // Room on the stack for one more value.
    void makeRoom();
    void pushText(std::string_view text);
    // Raises the Lua error "<before>'<name>'<after>" (and so never returns).
    void raise(const char* before, std::string_view name, const char* after);
    void takeStatement();
    void pushName(std::string_view name);
    void pushFunction(std::string_view head);
    // Sets the global to the value on top, which it pops.
    void setGlobal(std::string_view name);
    // Calls the function below its `arguments`, keeping one result.
    void call(int arguments);

    CScripter& scripter;
    lua_State* L;
    ECodeOrigin origin;
    CNetCodeBudget& budget;
    // It lives outside the protected call, which it is left from on errors.
    CNetCodeReader reader;
    const std::string* running = nullptr;
    // The stack slots of the text's locals and of the names it declared.
    int localsIndex = 0;
    int declaredIndex = 0;
    CNetCodeReader::EStatement statementKind = CNetCodeReader::CALL;
    std::string_view statementName;
    // The open tables and argument lists, innermost last: a table's next
    // position, an argument list's first stack slot.
    struct TFrame {
        int position;
        int base;
        bool method;
    };
    TFrame frames[CNetCodeReader::kMaxDepth + 1] = {};
    int openFrames = 0;
    // Whether the chain read now has had its head's arguments.
    bool methodNext = false;
    bool overBudget = false;
    bool started = false;
};
