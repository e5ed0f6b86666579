#include "game/script/NetCodeChecker.h"

#include "engine/Engine/Engine.h"
#include "engine/support/VariableDictionary.h"
#include "game/timed/TimedVariable.h"

namespace {

// The bytes of a string, kept whole.
class CStringBytes final : public CNetCodeReader::CStringSink {
public:
    explicit CStringBytes(std::string& out) : out(out) {}
    void add(const char* bytes, size_t size) override { out.append(bytes, size); }

private:
    std::string& out;
};

// The engine variables a peer's text may set: those the status keeps, and
// the black bands, which the game's own cinematics move on the sequencer
// (set_black_bands), so that a status written while they move is the game's.
bool isKeptVariable(const std::string& name)
{
    if (name == CTimedVariable::kBlackBands)
        return true;
    const CEngine* engine = CEngine::instance();
    const CVariableDictionary* variables = engine ? engine->getVariables() : nullptr;
    return variables && variables->isKept(name);
}

bool isSpecial(CNetworkSandbox::EReach reach)
{
    return reach == CNetworkSandbox::EReach::KEPT_ONLY || reach == CNetworkSandbox::EReach::REBUILD_GAME;
}

} // namespace

CNetCodeChecker::CNetCodeChecker(ECodeOrigin origin, long valuesAllowed) : origin(origin), valuesAllowed(valuesAllowed)
{
}

bool CNetCodeChecker::refuse(std::string text)
{
    reason = std::move(text);
    return false;
}

bool CNetCodeChecker::isLocal(std::string_view name) const
{
    return locals.find(name) != locals.end();
}

bool CNetCodeChecker::takeValue()
{
    if (++values <= valuesAllowed)
        return true;
    return refuse("more than the " + std::to_string(valuesAllowed) + " values its sender may send now");
}

CNetCodeChecker::TArgument* CNetCodeChecker::nextArgument()
{
    if (pendingCall < 0)
        return nullptr;
    TArguments& call = calls[size_t(pendingCall)];
    pendingCall = -1;
    return call.count <= 2 ? &call.first[call.count - 1] : nullptr;
}

bool CNetCodeChecker::beginStatement(CNetCodeReader::EStatement kind, std::string_view name)
{
    statementKind = kind;
    statementName = name;
    EReach reach = EReach::CALL;
    if (kind == CNetCodeReader::ASSIGN &&
        (isLocal(name) || !CNetworkSandbox::findName(origin, std::string(name), reach) || reach != EReach::VARIABLE))
        return refuse("may not set '" + std::string(name) + "'");
    return true;
}

bool CNetCodeChecker::endStatement()
{
    if (statementKind == CNetCodeReader::LOCAL)
        locals.emplace(statementName);
    return true;
}

bool CNetCodeChecker::assertEqual(std::string_view name, double)
{
    if (isLocal(name))
        return true;
    return refuse("checks '" + std::string(name) + "', which is no local of it");
}

bool CNetCodeChecker::nil()
{
    nextArgument();
    return takeValue();
}

bool CNetCodeChecker::boolean(bool)
{
    nextArgument();
    return takeValue();
}

bool CNetCodeChecker::number(double)
{
    nextArgument();
    return takeValue();
}

bool CNetCodeChecker::string(std::string_view source, bool quoted)
{
    if (TArgument* argument = nextArgument()) {
        argument->kind = TArgument::STRING;
        if (!quoted) {
            argument->text = source;
        } else {
            CStringBytes bytes(argument->text);
            CNetCodeReader::decodeString(source, bytes);
        }
    }
    return takeValue();
}

bool CNetCodeChecker::constant(std::string_view className, std::string_view)
{
    nextArgument();
    EReach reach = EReach::CALL;
    if (!CNetworkSandbox::findName(origin, std::string(className), reach) || reach != EReach::CONSTANTS)
        return refuse("'" + std::string(className) + "' is out of reach");
    return takeValue();
}

bool CNetCodeChecker::beginTable()
{
    nextArgument();
    return takeValue();
}

bool CNetCodeChecker::beginField(bool)
{
    return true;
}

bool CNetCodeChecker::endField()
{
    return true;
}

bool CNetCodeChecker::endTable()
{
    return true;
}

bool CNetCodeChecker::beginChain(std::string_view head, bool called)
{
    TChain chain;
    chain.head = head;
    chain.called = called;
    if (pendingCall >= 0) {
        chain.argumentOf = pendingCall;
        chain.argumentIndex = calls[size_t(pendingCall)].count - 1;
        pendingCall = -1;
    }
    const bool found = CNetworkSandbox::findName(origin, std::string(head), chain.reach);
    const bool local = isLocal(head);
    const bool reachable = called ? !local && found && chain.reach != EReach::VARIABLE &&
                                        chain.reach != EReach::CONSTANTS
                                  : local || (found && chain.reach == EReach::VARIABLE);
    if (!reachable)
        return refuse("'" + std::string(head) + "' is out of reach");
    chains.push_back(chain);
    return takeValue();
}

bool CNetCodeChecker::method(std::string_view)
{
    ++chains.back().methods;
    return true;
}

bool CNetCodeChecker::beginArguments()
{
    TChain& chain = chains.back();
    TArguments call;
    // The head's call is the chain's first; a method's are ordinary.
    if (chain.called && !chain.argumentsOpened) {
        call.callee = chain.head;
        call.reach = chain.reach;
    }
    chain.argumentsOpened = true;
    calls.push_back(std::move(call));
    return true;
}

bool CNetCodeChecker::argument()
{
    TArguments& call = calls.back();
    ++call.count;
    if (isSpecial(call.reach))
        pendingCall = int(calls.size()) - 1;
    return true;
}

bool CNetCodeChecker::endArguments()
{
    const bool checked = checkArguments(calls.back());
    calls.pop_back();
    return checked;
}

bool CNetCodeChecker::checkArguments(const TArguments& call)
{
    const TArgument& first = call.first[0];
    const TArgument& second = call.first[1];
    if (call.reach == EReach::KEPT_ONLY &&
        (call.count == 0 || first.kind != TArgument::STRING || !isKeptVariable(first.text)))
        return refuse(call.callee + " is refused for a variable the game status does not keep");
    if (call.reach == EReach::REBUILD_GAME &&
        (call.count != 2 || first.kind != TArgument::BARE_GAME || isLocal("game") ||
         second.kind != TArgument::STRING || second.text != "game"))
        return refuse(call.callee + " rebuilds nothing but the game table");
    return true;
}

bool CNetCodeChecker::endChain()
{
    const TChain chain = chains.back();
    chains.pop_back();
    if (chain.argumentOf >= 0 && chain.argumentIndex < 2) {
        TArgument& argument = calls[size_t(chain.argumentOf)].first[chain.argumentIndex];
        const bool bare = !chain.called && chain.methods == 0 && chain.head == "game";
        argument.kind = bare ? TArgument::BARE_GAME : TArgument::OTHER;
    }
    return true;
}
