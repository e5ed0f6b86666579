#include "models/effects/AnimCodeEffect.h"

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"

void CAnimCodeEffect::fire(CUnitInstance& unit, const THitRecord* /*hit*/)
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    if (!scripter || !passesGate(unit) || !scripter->isFunctionDefined(function))
        return;
    // The name comes from a data file: it reaches the code only as a
    // literal, looked up as the global of exactly that name.
    scripter->queueScript("_G[" + CScripter::quoteScriptString(function) + "](" + CScripter::objectArgument(&unit) +
                          ")");
}

bool CAnimCodeEffect::read(const CXMLAttributes& attributes, const CCoreModel& /*character*/)
{
    readCommon(attributes, true);
    function = attributes.getString("function", "");
    if (function.empty())
        return reportMissing("code", "function");
    return true;
}
