/*
 * Hands text lookup, message loading and locale changes to the given engine; parameters are passed
 * on in the order given.
 */
#include "engine/Engine/TextFunctions.h"

#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"

std::string gt(const CEngine& engine, const std::string& id)
{
    return engine.getText(id);
}

std::string gt(const CEngine& engine, const std::string& id, const std::string& parameter1)
{
    return engine.getText(id, {parameter1});
}

std::string gt(const CEngine& engine, const std::string& id, const std::string& parameter1,
               const std::string& parameter2)
{
    return engine.getText(id, {parameter1, parameter2});
}

void load_messages(CEngine& engine, const std::string& folder)
{
    engine.loadMessages(folder);
}

// The code is stored in the configuration first, so it is already in place when applyLocaleToInput
// runs.
void set_locale(CEngine& engine, const std::string& code)
{
    engine.getConfig()->locale = code;
    engine.applyLocaleToInput();
}
