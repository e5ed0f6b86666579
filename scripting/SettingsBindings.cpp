// The cinematic black bands, and the settings scripts save and load: the
// configuration file and the input profiles.
#include "scripting/LuaBindings.h"
#include "scripting/RemotePlayerScripts.h"

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/GameConfig.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/states/GameStateStack.h"
#include "game/timed/TimedVariable.h"
#include "scripting/BindingWords.h"

namespace {

// Moves "r_black_bands" from one value to the other over the seconds, on the
// sequencer of the state on top, starting at once.
void setBlackBands(float from, float to, float seconds)
{
    CGame* game = CGame::instance();
    CSequencer* sequencer = game && game->getStateStack().top() ? game->getSequencer() : nullptr;
    if (sequencer)
        sequencer->addAction(new CTimedVariable(CTimedVariable::kBlackBands, from, to), seconds, 0.0f);
    else
        logWarning("set_black_bands: no game state runs a sequencer now");
}

// The values the running game may have changed since the file was read
// (volumes, scan offsets) come from the game.
void saveConfig()
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    if (engine && game)
        engine->getConfig()->save(game->getConfigLiveValues());
}

IOManager* input()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getInput() : nullptr;
}

// The configuration names the file: it is written only inside the game folder.
void saveInput()
{
    IOManager* manager = input();
    if (!manager || refuseFileWriteForRemotePlayer("save_input"))
        return;
    const std::string& file = CEngine::instance()->getConfig()->input_file;
    const std::string path = resolveGameFile(file, "save_input");
    if (path.empty() && !file.empty())
        return;
    manager->saveInputConfiguration(path);
}

void loadInput(const std::string& file)
{
    if (IOManager* manager = input())
        manager->loadInput(file);
}

void bindProfileInput(const std::string& profile)
{
    if (IOManager* manager = input())
        manager->bindProfile(profile);
}

} // namespace

void register_settings_bindings(lua_State* L)
{
    defineFunction(L, "set_black_bands", &setBlackBands);
    defineFunction(L, "save_config", &saveConfig);
    defineFunction(L, "save_input", &saveInput);
    defineFunction(L, "load_input", &loadInput);
    defineFunction(L, "bind_profile_input", &bindProfileInput);
}
