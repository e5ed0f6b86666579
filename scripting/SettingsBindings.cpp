// The settings scripts save and load: the configuration file and the input
// profiles. The projectile names of the same step arrive with projectiles.
#include "scripting/LuaBindings.h"

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/GameConfig.h"
#include "scripting/BindingWords.h"

namespace {

// The values the running game may have changed since the file was read.
TConfigLiveValues liveValues(const GameConfig& config)
{
    TConfigLiveValues live;
    live.volume = config.volume;
    live.volumeVoices = config.volume_voices;
    live.scanHeightOffsets[0] = config.order_scan_height_offset;
    live.scanHeightOffsets[1] = config.bow_scan_height_offset;
    live.scanHeightOffsets[2] = config.magic_scan_height_offset;
    return live;
}

void saveConfig()
{
    if (CEngine* engine = CEngine::instance())
        engine->getConfig()->save(liveValues(*engine->getConfig()));
}

IOManager* input()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getInput() : nullptr;
}

void saveInput()
{
    if (IOManager* manager = input())
        manager->saveInputConfiguration(CEngine::instance()->getConfig()->input_file);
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
    defineFunction(L, "save_config", &saveConfig);
    defineFunction(L, "save_input", &saveInput);
    defineFunction(L, "load_input", &loadInput);
    defineFunction(L, "bind_profile_input", &bindProfileInput);
}
