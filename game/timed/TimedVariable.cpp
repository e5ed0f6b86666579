/*
 * Moves a variable in step with the action's clock. The constructor looks the variable up once,
 * each update writes a value worked out from the elapsed time, and the end writes the target. All
 * writes go through one setter that fits the number to the variable's type and does nothing when
 * the lookup found none.
 */
#include "game/timed/TimedVariable.h"

#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/math/FloatText.h"
#include "engine/math/WholeNumber.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"

namespace {

const CVariableDictionary* engineVariableTable()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getVariables() : nullptr;
}

} // namespace

CTimedVariable::CTimedVariable(const std::string& name, float from, float to)
    : CTimedVariable(name, from, to, engineVariableTable())
{
}

CTimedVariable::CTimedVariable(const std::string& name, float from, float to, const CVariableDictionary* dictionary)
    : CTimedAction(SPACE_WORLD), from(from), to(to), name(name)
{
    if (dictionary)
        variable = dictionary->getVariable(name);
}

bool CTimedVariable::update(float)
{
    // Worked out afresh from the elapsed time, so uneven frames add up no error: from 0 to 10 over
    // 4 seconds, 1 second in gives 2.5. A duration of 0 takes the target at once instead of
    // dividing by it.
    const float duration = getDuration();
    set(duration > 0.0f ? from + (to - from) * getElapsed() / duration : to);
    return false;
}

// The last update may fall short of the full duration, so the exact target is written here.
void CTimedVariable::onEnd()
{
    set(to);
}

void CTimedVariable::set(float value) const
{
    if (!variable)
        return;
    // An int drops the fraction, so a run from 0 to 1 stays 0 until the target; a bool turns true
    // at the first value that is not 0.
    if (auto* number = variable->as<float>())
        number->set(value);
    else if (auto* whole = variable->as<int>())
        whole->set(truncateToInt(value));
    else if (auto* flag = variable->as<bool>())
        flag->set(value != 0.0f);
}

bool CTimedVariable::writeLua(std::ostream& out) const
{
    out << "new_timed_variable( " << luaStringLiteral(name) << ", " << floatToText(from) << ", " << floatToText(to)
        << " )";
    return true;
}
