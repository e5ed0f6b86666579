/*
 * Runs Lua text and files through the game's scripter, and reads or writes variables by name as
 * text. Formatted text ends up in runScript, and so does text for the server, unless this machine
 * is a client, which sends it over the session. Variable access asks the engine's dictionary first
 * and falls back to the scripter. Without a scripter, local scripts are dropped.
 */
#include "game/Game.h"

#include <cstdarg>
#include <cstdio>

#include "engine/Engine/Engine.h"
#include "engine/support/VariableDictionary.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

namespace {

// Formatted Lua text is cut to this many characters.
constexpr size_t kScriptBufferSize = 1024;

CVariableDictionary* engineVariables()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getVariables() : nullptr;
}

} // namespace

void CGame::runScriptf(const char* format, ...)
{
    char code[kScriptBufferSize];
    va_list args;
    va_start(args, format);
    // The size counts the closing zero, so at most 1023 characters reach runScript.
    std::vsnprintf(code, sizeof code, format, args);
    va_end(args);
    runScript(code);
}

void CGame::runScript(const std::string& code)
{
    if (scripter)
        scripter->execute(code, "");
}

void CGame::runScriptFile(const std::string& name)
{
    if (scripter)
        scripter->runFile(name + ".lua");
}

void CGame::runOnServer(const std::string& code)
{
    // Addressed to this machine's own user: the server runs it for him.
    if (isClient())
        session->sendScript(code, session->getLocalUserId());
    else
        runScript(code);
}

bool CGame::variableExists(const std::string& name) const
{
    const CVariableDictionary* variables = engineVariables();
    // An engine variable hides a Lua one of the same name; the getter and the setter below keep
    // the same order.
    if (variables && variables->checkVariable(name, CVariableDictionary::CHECK_SILENT))
        return true;
    return scripter && scripter->hasVariable(name);
}

std::string CGame::getVariableAsText(const std::string& name)
{
    const CVariableDictionary* variables = engineVariables();
    if (variables && variables->checkVariable(name, CVariableDictionary::CHECK_SILENT)) {
        // "abc" with its quotes has 5 characters, so 3 are taken from index 1 and abc is left; a
        // bare pair of quotes has 2 and gives empty text.
        std::string text = variables->getValueText(name);
        // A string variable's text is quoted: the quotes go.
        if (!text.empty() && text.front() == '"')
            text = text.size() < 3 ? std::string() : text.substr(1, text.size() - 2);
        return text;
    }
    return scripter ? scripter->getVariableAsText(name) : std::string();
}

void CGame::setVariableFromText(const std::string& name, const std::string& text)
{
    CVariableDictionary* variables = engineVariables();
    if (variables && variables->checkVariable(name, CVariableDictionary::CHECK_SILENT))
        variables->setValueFromText(name, text);
    else if (scripter)
        scripter->setVariable(name, text);
}
