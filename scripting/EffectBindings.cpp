// Sounds as scripts play them (definitions files, named and 3D sounds, music,
// voices), the 3D sounds they keep (CEffect3D, the named sounds), the effects
// and voices volumes, and the reload of the characters' animation effects.
#include "engine/Engine/Engine.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "media/SoundManager.h"
#include "models/effects/AnimEffectManager.h"
#include "models/effects/NamedEffects.h"
#include "models/skinned/ModelManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

void registerSound(const std::string& name, CEffect3D* sound)
{
    if (CNamedEffects* named = namedEffects())
        named->registerSound(name, sound);
}

// Without the registry the script gets nil, so a caller has to test the result before using it.
CEffect3D* getRegisteredSound(const std::string& name)
{
    CNamedEffects* named = namedEffects();
    return named ? named->getSound(name) : nullptr;
}

void unregisterSound(const std::string& name)
{
    if (CNamedEffects* named = namedEffects())
        named->unregisterSound(name);
}

CAnimEffectManager* animEffects()
{
    CGame* game = CGame::instance();
    return game ? game->getAnimEffectManager() : nullptr;
}

// Units keep the tables their players were made with: every unit gets a
// player of what was read now.
void renewEffectPlayers()
{
    CGame* game = CGame::instance();
    // The null test on each unit is needed because the loop calls straight through the pointer.
    // Without a game or an army there is nobody to renew.
    if (CArmyManager* army = game ? game->getArmyManager() : nullptr)
        for (CUnitInstance* unit : army->getUnits())
            if (unit)
                unit->reloadAnimEffects();
}

bool reloadAnimEffects(const std::string& fileName)
{
    CAnimEffectManager* manager = animEffects();
    const std::string path = resolveGameFile(fileName, "reload_anim_effects");
    // The order of the tests matters: the manager is checked before it is called, and an empty
    // path, the sign of a name that did not resolve, never reaches the loader.
    const bool loaded = manager && !path.empty() && manager->load(path);
    // Runs whatever the load gave; the result returned to the script tells of the load alone.
    renewEffectPlayers();
    return loaded;
}

// Every loaded character's own file, where it has one.
void reloadAllAnimEffects()
{
    CAnimEffectManager* manager = animEffects();
    const CEngine* engine = CEngine::instance();
    // Leaving here renews no players, since no table can have been read.
    if (!manager || !engine || !engine->getModels())
        return;
    for (const auto& model : engine->getModels()->getLoadedModels()) {
        // The folder is the model's name: a model called "guard" gives
        // data/geometry/characters/guard/anim_effects.xml.
        const std::string path = resolveGameFile(
            "data/geometry/characters/" + model->getName() + "/anim_effects.xml", "reload_all_anim_effects");
        // A character without the file is an ordinary case and is passed over without a warning.
        // The result of load is not looked at, so one file that fails does not keep the rest from
        // being read.
        if (!path.empty() && fileExists(path))
            manager->load(path);
    }
    // Once, after the loop, so that the players are made when all the files have been read and not
    // again for each model.
    renewEffectPlayers();
}

// The volumes scripts name by kind.
enum EVolumeKind { EFFECTS_VOLUME = 0, VOICES_VOLUME = 1 };

CSoundManager* soundManager()
{
    CGame* game = CGame::instance();
    return game ? game->getSoundManager() : nullptr;
}

// 0 is also the answer for an unknown kind, such as 2, and when there is no sound manager, so a
// script cannot tell these from a volume turned fully down.
float getEffectVolume(int kind)
{
    const CSoundManager* sounds = soundManager();
    if (!sounds)
        return 0.0f;
    if (kind == EFFECTS_VOLUME)
        return sounds->getVolume();
    return kind == VOICES_VOLUME ? sounds->getVoicesVolume() : 0.0f;
}

void setVolume(int kind, float volume)
{
    CSoundManager* sounds = soundManager();
    if (!sounds)
        return;
    // Written as a negated range so that NaN is refused as well: both comparisons are false for
    // it, and the negation makes that a refusal. 0 and 1 are accepted, 1.5 is not.
    if (!(volume >= 0.0f && volume <= 1.0f)) {
        logWarning("set_volumen: refusing a volume of %g: outside 0..1", double(volume));
        return;
    }
    // The volume was checked before the kind, so an unknown kind with a volume in range changes
    // nothing and logs nothing.
    if (kind == EFFECTS_VOLUME)
        sounds->setVolume(volume);
    else if (kind == VOICES_VOLUME)
        sounds->setVoicesVolume(volume);
}

int loadSounds(const std::string& file)
{
    if (CSoundManager* sounds = soundManager())
        sounds->loadSounds(file);
    // The result is 0 whether or not anything was loaded; a script can learn nothing from it.
    return 0;
}

void playSound(const std::string& name, int variant)
{
    if (CGame* game = CGame::instance())
        game->playSound(name, variant);
}

CEffect3D* play3DSound(const std::string& name, int variant, CSpatialElem& element)
{
    CGame* game = CGame::instance();
    // The game takes the element before the variant, the reverse of the order scripts use.
    return game ? game->play3DSound(name, element, variant) : nullptr;
}

void playVoice(const std::string& key, bool fade)
{
    if (CSoundManager* sounds = soundManager())
        sounds->playVoice(key, fade);
}

void stopVoices(bool fade)
{
    if (CSoundManager* sounds = soundManager())
        sounds->stopVoices(fade);
}

float getVoiceDuration(const std::string& key)
{
    const CSoundManager* sounds = soundManager();
    // -1 marks that there is no sound manager, which keeps it apart from a voice of length 0.
    return sounds ? sounds->getVoiceDuration(key) : -1.0f;
}

void stopSound(const std::string& name, int variant)
{
    CSoundManager* sounds = soundManager();
    // The manager stops a definition, not a name, so the name and variant are looked up first. A
    // sound that is not found is left without a warning.
    if (CSoundDefinition* definition = sounds ? sounds->findSound(name, variant) : nullptr)
        sounds->stopSound(*definition);
}

void stopAmbient(bool fade)
{
    if (CSoundManager* sounds = soundManager())
        sounds->stopAmbient(fade);
}

void stopBattleAmbient()
{
    if (CSoundManager* sounds = soundManager())
        sounds->stopBattleAmbient();
}

void resetSounds()
{
    if (CSoundManager* sounds = soundManager())
        sounds->resetSounds();
}

void setMuteEffects(bool on)
{
    if (CSoundManager* sounds = soundManager())
        sounds->setMuteEffects(on);
}

} // namespace

void register_effect_bindings(lua_State* L)
{
    using namespace luabind;
    // Of a 3D sound's methods, scripts are given stop alone. The class is registered ahead of the
    // functions that take or return such sounds.
    module(L)[class_<CEffect3D>("CEffect3D").def("stop", &CEffect3D::stop)];
    defineFunction(L, "load_sounds", &loadSounds);
    defineFunction(L, "play_sound", &playSound);
    defineFunction(L, "play_3d_sound", &play3DSound);
    defineFunction(L, "play_voice", &playVoice);
    defineFunction(L, "get_duration_voice", &getVoiceDuration);
    defineFunction(L, "stop_sound", &stopSound);
    defineFunction(L, "stop_ambient", &stopAmbient);
    defineFunction(L, "stop_battle_ambient", &stopBattleAmbient);
    defineFunction(L, "stop_voices", &stopVoices);
    defineFunction(L, "reset_sounds", &resetSounds);
    defineFunction(L, "register_sound", &registerSound);
    defineFunction(L, "get_registered_sound", &getRegisteredSound);
    defineFunction(L, "unregister_sound", &unregisterSound);
    defineFunction(L, "set_volumen", &setVolume);
    defineFunction(L, "get_volumen", &getEffectVolume);
    defineFunction(L, "set_mute_effects", &setMuteEffects);
    defineFunction(L, "reload_anim_effects", &reloadAnimEffects);
    defineFunction(L, "reload_all_anim_effects", &reloadAllAnimEffects);
}
