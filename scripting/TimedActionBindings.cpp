// The timed actions as scripts make them: the "new_timed_" factories hand back
// an action that Lua owns until `attach` gives it to the sequencer of the game
// state on top of the stack (so an action never attached is collected), and
// `insert_callback` schedules a Lua statement at once.
#include <algorithm>

#include <luabind/adopt_policy.hpp>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedAttachedProjectile.h"
#include "game/timed/TimedCameraBalance.h"
#include "game/timed/TimedCameraVibrate.h"
#include "game/timed/TimedChangeDirector.h"
#include "game/timed/TimedControlFade.h"
#include "game/timed/TimedFade.h"
#include "game/timed/TimedLua.h"
#include "game/timed/TimedMagic.h"
#include "game/timed/TimedMesh.h"
#include "game/timed/TimedMeshTransition.h"
#include "game/timed/TimedModel.h"
#include "game/timed/TimedParticles.h"
#include "game/timed/TimedSetInValhalla.h"
#include "game/timed/TimedSimpleParticles.h"
#include "game/timed/TimedSoundVolume.h"
#include "game/timed/TimedSquadronClearEnemy.h"
#include "game/timed/TimedSquadronModifier.h"
#include "game/timed/TimedUnitEffect.h"
#include "game/timed/TimedVariable.h"
#include "game/trackers/Tracker.h"
#include "models/particles/ParticleInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/Control.h"

namespace {

// The sequencer of the state on top of the stack; null (after a warning)
// when there is no such state or it runs no sequencer.
CSequencer* currentSequencer(const char* caller)
{
    CGame* game = CGame::instance();
    CSequencer* sequencer = game && game->getStateStack().top() ? game->getSequencer() : nullptr;
    if (!sequencer)
        logWarning("%s: no game state runs a sequencer now; the timed action is dropped", caller);
    return sequencer;
}

// Lua gave up its ownership on the way in (the adopt policy): from here the
// action is the sequencer's, or deleted.
void attach(CTimedAction* action, float duration, float delay)
{
    if (!action)
        return;
    if (action->isAttached()) {
        // Its sequencer owns it; it must neither be added again nor deleted here.
        logWarning("attach: the timed action is attached already");
        return;
    }
    CGame* game = CGame::instance();
    if (game && game->isClient() && !action->runsOnClient()) {
        delete action;
        return;
    }
    CSequencer* sequencer = currentSequencer("attach");
    if (sequencer)
        sequencer->addAction(action, duration, delay);
    else
        delete action;
}

void attachNow(CTimedAction* action, float duration)
{
    attach(action, duration, 0.0f);
}

void insertCallback(const std::string& code, float delay)
{
    if (CSequencer* sequencer = currentSequencer("insert_callback"))
        sequencer->addAction(new CTimedLua(code), 0.0f, delay);
}

CTimedAction* newTimedVariable(const std::string& name, float from, float to)
{
    return new CTimedVariable(name, from, to);
}

CTimedAction* newTimedMesh(const std::string& name, const TPoint& position, float rotationY, float rotationX,
                           float rotationZ, float size)
{
    return new CTimedMesh(name, position, rotationY, rotationX, rotationZ, size);
}

CTimedAction* newTimedCameraVibrate(float amplitude, float frequency, bool onCurrentCamera)
{
    return new CTimedCameraVibrate(amplitude, frequency, onCurrentCamera);
}

CTimedAction* newTimedCameraBalance(float amplitude, float frequency1, float frequency2, bool onCurrentCamera)
{
    return new CTimedCameraBalance(amplitude, frequency1, frequency2, onCurrentCamera);
}

// nil for the colour is white.
CTimedAction* newTimedFade(const TColor* colour, int mode, const std::string& textureName)
{
    return new CTimedFade(colour, mode, textureName);
}

// The control fades for as long as the action is attached for.
CTimedAction* newTimedControlFade(UI::CControl* control, const std::string& mode)
{
    return new CTimedControlFade(control, 0.0f, mode);
}

// The action owns the tracker from here.
CTimedParticles* newTimedParticles(const std::string& name, CTracker* tracker)
{
    return new CTimedParticles(name, tracker);
}

CTimedAction* newTimedSimpleParticles(const std::string& name, const CSpatialElem& element)
{
    return new CTimedSimpleParticles(name, element);
}

CTimedAction* newTimedModel(const std::string& model, const std::string& animation, const TPoint& position, float yaw)
{
    return new CTimedModel(model, animation, position, yaw);
}

CTimedAction* newTimedMeshTransition(CUnitInstance* unit, int type, float value)
{
    return new CTimedMeshTransition(unit, type, value);
}

StaticMeshManager* engineMeshes()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

// The projectile factories take over the mesh that new_mesh_instance made. A
// mesh the level has placed stays the manager's: it is refused.
CMeshInstance* adoptProjectile(CMeshInstance* projectile)
{
    StaticMeshManager* meshes = engineMeshes();
    if (projectile && meshes) {
        const auto placed = meshes->getInstances();
        if (std::find(placed.begin(), placed.end(), projectile) != placed.end()) {
            logWarning("new_timed_attached_projectile: '%s' is a placed mesh of the level, not a projectile",
                       projectile->getName().c_str());
            return nullptr;
        }
    }
    return projectile;
}

CTimedAttachedProjectile* newTimedAttachedProjectile(CMeshInstance* projectile)
{
    return new CTimedAttachedProjectile(adoptProjectile(projectile));
}

// The target is the level's placed mesh at that index.
CTimedAttachedProjectile* newTimedAttachedProjectileOnMesh(CMeshInstance* projectile, int targetIndex)
{
    StaticMeshManager* meshes = engineMeshes();
    CMeshInstance* target = nullptr;
    if (meshes) {
        const auto placed = meshes->getInstances();
        if (targetIndex >= 0 && size_t(targetIndex) < placed.size())
            target = dynamic_cast<CMeshInstance*>(placed[size_t(targetIndex)]);
    }
    if (!target)
        logWarning("new_timed_attached_projectile: no placed mesh %d; the projectile lies free", targetIndex);
    return new CTimedAttachedProjectile(adoptProjectile(projectile), target);
}

CTimedAttachedProjectile* newTimedAttachedProjectileOnUnit(CMeshInstance* projectile, CUnitInstance* unit, int bone)
{
    return new CTimedAttachedProjectile(adoptProjectile(projectile), unit, bone);
}

CTimedAction* newTimedUnitEffect(CUnitInstance* unit, int meshIndex, int textureIndex, int kind, bool endless)
{
    return new CTimedUnitEffect(unit, meshIndex, textureIndex, kind, endless);
}

CTimedMagic* newTimedMagic(int kind, const TPoint& centre, float damage, CUnitInstance* owner,
                           const std::string& startFunction, const std::string& hitFunction)
{
    return new CTimedMagic(kind, centre, damage, owner, startFunction, hitFunction);
}

// A magic brought back: its system keeps the id the saved particles name.
CTimedMagic* newTimedMagicWithId(int kind, const TPoint& centre, float damage, CUnitInstance* owner,
                                 const std::string& startFunction, const std::string& hitFunction, int systemId)
{
    return new CTimedMagic(kind, centre, damage, owner, startFunction, hitFunction, systemId);
}

CTimedAction* newTimedSoundVolume(float volume)
{
    return new CTimedSoundVolume(volume);
}

CTimedAction* newTimedLua(const std::string& code)
{
    return new CTimedLua(code);
}

CTimedAction* newTimedLuaOn(const std::string& code, CSpatialElem* object)
{
    return new CTimedLua(code, object);
}

CTimedAction* newTimedSquadronModifier(int kind, CSquadron* squadron, float value, bool permanent)
{
    return new CTimedSquadronModifier(kind, squadron, value, permanent);
}

CTimedAction* newTimedSquadronClearEnemy(CSquadron* squadron, CSquadron* enemy)
{
    return new CTimedSquadronClearEnemy(squadron, enemy);
}

CTimedAction* newTimedSetInValhalla(CUnitInstance* unit)
{
    return new CTimedSetInValhalla(unit);
}

CTimedAction* newTimedChangeDirector(CUnitInstance* unit, int directorKind)
{
    return new CTimedChangeDirector(unit, directorKind);
}

// Lua owns what a factory returns until `attach`.
template <typename Function>
void defineFactory(lua_State* L, const char* name, Function function)
{
    defineFunction(L, name, function, luabind::adopt(luabind::result));
}

} // namespace

void register_timed_action_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<CTimedAction>("CTimedAction")
                  .def(consoleWord("attach"), &attachNow, adopt(_1))
                  .def(consoleWord("attach"), &attach, adopt(_1))
                  .enum_("constants")[value("FADE_OUT", CTimedAction::FADE_OUT), value("FADE_IN", CTimedAction::FADE_IN),
                                      value("FADE_CONSTANT", CTimedAction::FADE_CONSTANT)],
              class_<CTimedParticles, CTimedAction>("CTimedParticles")
                  .def(consoleWord("get_particle_instance"), &CTimedParticles::get_particle_instance)
                  .def(consoleWord("disable_sequencer_save"), &CTimedParticles::disable_sequencer_save),
              class_<CTimedAttachedProjectile, CTimedAction>("CTimedAttachedProjectile")
                  .def(consoleWord("get_matrix"), &CTimedAttachedProjectile::get_matrix)
                  .def(consoleWord("mtx"), &CTimedAttachedProjectile::mtx),
              class_<CTimedMagic, CTimedAction>("CTimedMagic")
                  .def(consoleWord("get_kps"), &CTimedMagic::get_kps)
                  .def(consoleWord("enable_secondary_kps"), &CTimedMagic::enable_secondary_kps)
                  .def(consoleWord("set_reset_units_hitted_interval"), &CTimedMagic::set_reset_units_hitted_interval)
                  .def(consoleWord("set_generate_particles"), &CTimedMagic::set_generate_particles)
                  .def(consoleWord("set_internal_state"), &CTimedMagic::set_internal_state)];

    // The factories of the kinds built so far, in the order of the full list;
    // the 3D-message kind joins with its subsystem.
    defineFactory(L, "new_timed_mesh", &newTimedMesh);
    defineFactory(L, "new_timed_particles", &newTimedParticles);
    defineFactory(L, "new_timed_simple_particles", &newTimedSimpleParticles);
    defineFactory(L, "new_timed_sound_volume", &newTimedSoundVolume);
    defineFactory(L, "new_timed_lua", &newTimedLua);
    defineFactory(L, "new_timed_lua", &newTimedLuaOn);
    defineFunction(L, "insert_callback", &insertCallback);
    defineFactory(L, "new_timed_camera_vibrate", &newTimedCameraVibrate);
    defineFactory(L, "new_timed_camera_balance", &newTimedCameraBalance);
    defineFactory(L, "new_timed_fade", &newTimedFade);
    defineFactory(L, "new_timed_control_fade", &newTimedControlFade);
    defineFactory(L, "new_timed_model", &newTimedModel);
    defineFactory(L, "new_timed_mesh_transition", &newTimedMeshTransition);
    defineFactory(L, "new_timed_unit_effect", &newTimedUnitEffect);
    defineFactory(L, "new_timed_attached_projectile", &newTimedAttachedProjectile);
    defineFactory(L, "new_timed_attached_projectile", &newTimedAttachedProjectileOnMesh);
    defineFactory(L, "new_timed_attached_projectile", &newTimedAttachedProjectileOnUnit);
    defineFactory(L, "new_timed_magic", &newTimedMagic);
    defineFactory(L, "new_timed_magic", &newTimedMagicWithId);
    defineFactory(L, "new_timed_variable", &newTimedVariable);
    defineFactory(L, "new_timed_squadron_modifier", &newTimedSquadronModifier);
    defineFactory(L, "new_timed_squadron_clear_enemy", &newTimedSquadronClearEnemy);
    defineFactory(L, "new_timed_set_in_valhalla", &newTimedSetInValhalla);
    defineFactory(L, "new_timed_change_director", &newTimedChangeDirector);
}
