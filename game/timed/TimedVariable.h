#pragma once
#include <string>

#include "game/timed/TimedAction.h"

class CVariableDictionary;
struct TVariable;

// Drives a game variable from one value to another over the action's duration
// and leaves it at the target when it ends (the black bands of cinematics,
// fades of render settings...). Bool and int variables take the value as
// g_set takes a number.
class CTimedVariable : public CTimedAction {
public:
    // The cinematics' black bands, which set_black_bands moves.
    static constexpr const char* kBlackBands = "r_black_bands";

    // Looks the variable up once in the engine's dictionary; a name it does
    // not know (reported by the dictionary) leaves the action without effect.
    CTimedVariable(const std::string& name, float from, float to);
    // The same over another dictionary (null: no variable).
    CTimedVariable(const std::string& name, float from, float to, const CVariableDictionary* dictionary);

    void onEnd() override;
    bool update(float dt) override;
    // new_timed_variable( "name", from, to )
    bool writeLua(std::ostream& out) const override;

private:
    void set(float value) const;

    float from;
    float to;
    const TVariable* variable = nullptr;
    std::string name;
};
