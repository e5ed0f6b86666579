#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/script/CodeOrigin.h"
#include "game/script/NetCodeReader.h"
#include "game/script/NetworkSandbox.h"

// Checks a whole text from another machine as CNetCodeReader reads it,
// before any of it runs: every name it uses within its origin's reach
// (CNetworkSandbox), the few calls that take only certain arguments given
// those, and its values (keys, tables and calls among them) within the
// count the sender may still send. It builds nothing of the text: what it
// keeps is the text's locals and the open calls' arguments it must see.
class CNetCodeChecker : public CNetCodeReader::CHandler {
public:
    CNetCodeChecker(ECodeOrigin origin, long valuesAllowed);

    const std::string& getReason() const { return reason; }
    long getValues() const { return values; }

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

private:
    using EReach = CNetworkSandbox::EReach;

    // The first two arguments of a call that takes only certain ones.
    struct TArgument {
        enum EKind { OTHER, STRING, BARE_GAME };
        EKind kind = OTHER;
        std::string text;
    };
    struct TArguments {
        std::string callee;
        EReach reach = EReach::CALL;
        int count = 0;
        TArgument first[2];
    };
    struct TChain {
        std::string_view head;
        bool called = false;
        EReach reach = EReach::CALL;
        int methods = 0;
        bool argumentsOpened = false;
        // The argument of a call it is (index into `calls`), or -1.
        int argumentOf = -1;
        int argumentIndex = 0;
    };

    // Counts one more value; false past the count allowed.
    bool takeValue();
    // The argument that the value starting now is, when its call must see it.
    TArgument* nextArgument();
    bool isLocal(std::string_view name) const;
    bool refuse(std::string text);
    bool checkArguments(const TArguments& arguments);

    ECodeOrigin origin;
    long valuesAllowed;
    long values = 0;
    std::string reason;
    std::set<std::string, std::less<>> locals;
    CNetCodeReader::EStatement statementKind = CNetCodeReader::CALL;
    std::string_view statementName;
    std::vector<TChain> chains;
    std::vector<TArguments> calls;
    // The call whose next argument's value comes next, or -1.
    int pendingCall = -1;
};
