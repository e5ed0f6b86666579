// The localised texts as scripts read them: a text by id with up to two
// parameters, the messages of a folder, and the locale they come in.
#include "engine/app/GameConfig.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

std::string text(const std::string& id, const std::vector<std::string>& parameters)
{
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getText(id, parameters) : std::string();
}

std::string gt(const std::string& id)
{
    return text(id, {});
}

std::string gtWithOne(const std::string& id, const std::string& first)
{
    return text(id, {first});
}

std::string gtWithTwo(const std::string& id, const std::string& first, const std::string& second)
{
    return text(id, {first, second});
}

void loadMessages(const std::string& folder)
{
    if (CEngine* engine = CEngine::instance())
        engine->loadMessages(folder);
}

// Texts loaded already stay until messages are loaded again.
void setLocale(const std::string& locale)
{
    CEngine* engine = CEngine::instance();
    if (GameConfig* config = engine ? engine->getConfig() : nullptr)
        config->locale = locale;
}

} // namespace

void register_text_bindings(lua_State* L)
{
    defineFunction(L, "gt", &gt);
    defineFunction(L, "gt", &gtWithOne);
    defineFunction(L, "gt", &gtWithTwo);
    defineFunction(L, "load_messages", &loadMessages);
    defineFunction(L, "set_locale", &setLocale);
}
