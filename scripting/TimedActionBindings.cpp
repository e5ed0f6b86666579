// The timed actions as scripts make them: the "new_timed_" factories hand back
// an action that Lua owns until `attach` gives it to the sequencer of the game
// state on top of the stack (so an action never attached is collected), and
// `insert_callback` schedules a Lua statement at once.
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/math/Color.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/NetworkSandbox.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/Timed3DMessage.h"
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
#include "game/timed/TimedSound.h"
#include "game/timed/TimedSoundVolume.h"
#include "game/timed/TimedSquadronClearEnemy.h"
#include "game/timed/TimedSquadronModifier.h"
#include "game/timed/TimedUnitEffect.h"
#include "game/timed/TimedVariable.h"
#include "game/trackers/Tracker.h"
#include "models/particles/ParticleInstance.h"
#include "scripting/BindingWords.h"

#include <stdexcept>
#include <string>
#include "scripting/LuaBindings.h"
#include "ui/Control.h"

namespace {

// The sequencer of the state on top of the stack; null (after a warning)
// when there is no such state or it runs no sequencer.
CSequencer* currentSequencer(const char* caller)
{
    // The top of the stack is tested before getSequencer is called, so the game is asked for a
    // sequencer only while some state is there to run one. The caller's name serves only the
    // warning, so that the log shows which Lua function lost its action.
    CGame* game = CGame::instance();
    CSequencer* sequencer = game && game->getStateStack().top() ? game->getSequencer() : nullptr;
    if (!sequencer)
        logWarning("%s: no game state runs a sequencer now; the timed action is dropped", caller);
    return sequencer;
}

// Lua gave the action up on the way in: from here it is the sequencer's, or
// it is dropped.
void attach(TGiven<CTimedAction> given, float duration, float delay)
{
    // Taken before any test, so the local pointer owns the action on each way out: an early return
    // or a missing sequencer destroys it, and a script cannot attach the same action a second
    // time.
    std::unique_ptr<CTimedAction> action = given.take();
    CGame* game = CGame::instance();
    // An empty action is dropped without a word, and so is one that does not run on clients when
    // this game is a client. With no game at all the client test is passed over, and
    // currentSequencer below logs the warning instead.
    if (!action || (game && game->isClient() && !action->runsOnClient()))
        return;
    // Ownership moves only once a sequencer is known to exist. Otherwise the action is still held
    // here and is freed when the function ends.
    if (CSequencer* sequencer = currentSequencer("attach"))
        sequencer->addAction(std::move(action), duration, delay);
}

// The form of attach without a delay: attach(2.5) gives the action a duration of 2.5 and a delay
// of 0. Taking the action from Lua is left to attach, so the same drop rules hold.
void attachNow(TGiven<CTimedAction> action, float duration)
{
    attach(action, duration, 0.0f);
}

// Builds the action here instead of taking one from Lua, so nothing is left over if there is no
// sequencer: the object is created only inside the test. A delay of 3 means a duration of 0 that
// begins after 3. It goes straight to the sequencer and does not pass the client test in attach.
void insertCallback(const std::string& code, float delay)
{
    if (CSequencer* sequencer = currentSequencer("insert_callback"))
        sequencer->addAction(new CTimedLua(code), 0.0f, delay);
}

// Like the other factories this only describes the action. How long it lasts and when it starts
// are given later, at attach, and until then it does nothing on a sequencer.
std::unique_ptr<CTimedAction> newTimedVariable(const std::string& name, float from, float to)
{
    return std::make_unique<CTimedVariable>(name, from, to);
}

// The colour is packed into one 32-bit ARGB number and passed as a signed integer, so opaque
// colours come out negative: opaque white, 0xFFFFFFFF, becomes -1. The bits are the same.
std::unique_ptr<CTimedAction> newTimed3DMessage(const std::string& text, const TPoint& point, const TColor& colour)
{
    return std::make_unique<CTimed3DMessage>(text, point, int32_t(colour.toARGB()));
}

// The rotations come in the order Y, X, Z, not X, Y, Z. All three are plain floats, so swapped
// arguments would not be noticed by the compiler or by Lua.
std::unique_ptr<CTimedAction> newTimedMesh(const std::string& name, const TPoint& position, float rotationY,
                                           float rotationX, float rotationZ, float size)
{
    return std::make_unique<CTimedMesh>(name, position, rotationY, rotationX, rotationZ, size);
}

std::unique_ptr<CTimedAction> newTimedCameraVibrate(float amplitude, float frequency, bool onCurrentCamera)
{
    return std::make_unique<CTimedCameraVibrate>(amplitude, frequency, onCurrentCamera);
}

std::unique_ptr<CTimedAction> newTimedCameraBalance(float amplitude, float frequency1, float frequency2,
                                                    bool onCurrentCamera)
{
    return std::make_unique<CTimedCameraBalance>(amplitude, frequency1, frequency2, onCurrentCamera);
}

// nil for the colour is white.
std::unique_ptr<CTimedAction> newTimedFade(const TColor* colour, int mode, const std::string& textureName)
{
    // The pointer is handed on as it came, null included, so the choice of white for nil is left
    // to CTimedFade.
    return std::make_unique<CTimedFade>(colour, mode, textureName);
}

// The control fades for as long as the action is attached for.
std::unique_ptr<CTimedAction> newTimedControlFade(UI::CControl* control, const std::string& mode)
{
    return std::make_unique<CTimedControlFade>(control, 0.0f, mode);
}

// The action owns the tracker from here.
std::unique_ptr<CTimedParticles> newTimedParticles(const std::string& name, TGiven<CTracker> tracker)
{
    // Ownership leaves the smart pointer with release(), so the raw pointer has exactly one owner
    // afterwards. A script that gives nil passes null on. The return type is CTimedParticles
    // rather than the base, so that scripts can reach get_particle_instance and
    // disable_sequencer_save before they attach it.
    return std::make_unique<CTimedParticles>(name, tracker.take().release());
}

std::unique_ptr<CTimedAction> newTimedSimpleParticles(const std::string& name, const CSpatialElem& element)
{
    return std::make_unique<CTimedSimpleParticles>(name, element);
}

std::unique_ptr<CTimedAction> newTimedModel(const std::string& model, const std::string& animation,
                                            const TPoint& position, float yaw)
{
    return std::make_unique<CTimedModel>(model, animation, position, yaw);
}

std::unique_ptr<CTimedAction> newTimedMeshTransition(CUnitInstance* unit, int type, float value)
{
    return std::make_unique<CTimedMeshTransition>(unit, type, value);
}

// Null when there is no engine, or when the engine has no mesh manager yet. The caller treats both
// as having no target mesh.
StaticMeshManager* engineMeshes()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

// The projectile factories take over the mesh that new_mesh_instance made; a
// placed mesh of the level is the manager's, and the binding frame refuses it.
std::unique_ptr<CTimedAttachedProjectile> newTimedAttachedProjectile(TGiven<CMeshInstance> projectile)
{
    // The form with the projectile alone, which names no target. The derived type is returned so
    // that scripts can read get_matrix and mtx on the result.
    return std::make_unique<CTimedAttachedProjectile>(projectile.take().release());
}

// The target is the level's placed mesh at that index.
std::unique_ptr<CTimedAttachedProjectile> newTimedAttachedProjectileOnMesh(TGiven<CMeshInstance> projectile,
                                                                           int targetIndex)
{
    // The target stays null unless each step below succeeds: a mesh manager, an index in range and
    // an instance of the right type.
    StaticMeshManager* meshes = engineMeshes();
    CMeshInstance* target = nullptr;
    if (meshes) {
        const auto placed = meshes->getInstances();
        // With three placed meshes the indexes 0 to 2 are accepted, while -1 and 3 leave the
        // target null. The sign is tested before the cast, because a negative int turns into a
        // huge size_t. The dynamic_cast also gives null for a placed instance that is not a
        // CMeshInstance.
        if (targetIndex >= 0 && size_t(targetIndex) < placed.size())
            target = dynamic_cast<CMeshInstance*>(placed[size_t(targetIndex)]);
    }
    // A missing target is only a warning. The script still receives an action, so its later calls
    // on the result keep working.
    if (!target)
        logWarning("new_timed_attached_projectile: no placed mesh %d; the projectile lies free", targetIndex);
    // The projectile changes owner here, with or without a target. The target is passed as a plain
    // pointer, since it remains the mesh manager's.
    return std::make_unique<CTimedAttachedProjectile>(projectile.take().release(), target);
}

std::unique_ptr<CTimedAttachedProjectile> newTimedAttachedProjectileOnUnit(TGiven<CMeshInstance> projectile,
                                                                           CUnitInstance* unit, int bone)
{
    // Only the projectile changes owner; the unit is passed as a plain pointer and stays with the
    // game. The bone is handed on unchecked by this function.
    return std::make_unique<CTimedAttachedProjectile>(projectile.take().release(), unit, bone);
}

std::unique_ptr<CTimedAction> newTimedUnitEffect(CUnitInstance* unit, int meshIndex, int textureIndex, int kind,
                                                 bool endless)
{
    return std::make_unique<CTimedUnitEffect>(unit, meshIndex, textureIndex, kind, endless);
}

std::unique_ptr<CTimedMagic> newTimedMagic(int kind, const TPoint& centre, float damage, CUnitInstance* owner,
                                           const std::string& startFunction, const std::string& hitFunction)
{
    // Returned as CTimedMagic, so a script can set it up through the methods registered below,
    // such as set_generate_particles, before attach takes it away.
    return std::make_unique<CTimedMagic>(kind, centre, damage, owner, startFunction, hitFunction);
}

// A magic brought back: its system keeps the id the saved particles name.
std::unique_ptr<CTimedMagic> newTimedMagicWithId(int kind, const TPoint& centre, float damage, CUnitInstance* owner,
                                                 const std::string& startFunction, const std::string& hitFunction,
                                                 int systemId)
{
    // The same as the form above but for the system id at the end, which that form leaves to the
    // constructor's default.
    return std::make_unique<CTimedMagic>(kind, centre, damage, owner, startFunction, hitFunction, systemId);
}

std::unique_ptr<CTimedAction> newTimedSound(const std::string& name)
{
    return std::make_unique<CTimedSound>(name);
}

std::unique_ptr<CTimedAction> newTimedSoundVolume(float volume)
{
    return std::make_unique<CTimedSoundVolume>(volume);
}

// A statement that text from the network schedules is read as such text
// when it runs, and must be one already; the level's functions such text
// calls schedule the level's own.
std::unique_ptr<CTimedAction> madeFor(std::unique_ptr<CTimedLua> action, lua_State* L)
{
    // The origin is read while the calling script is still on the Lua stack. By the time the
    // sequencer runs the statement that caller is gone, so the answer has to be stored with the
    // action.
    const ECodeOrigin origin = CNetworkSandbox::callerOrigin(L);
    CScripter* scripter = CScripter::fromState(L);
    std::string reason;
    // Code of the level itself, origin GAME, is not tested. For other origins the statement is
    // checked against the rules for that origin, and a refusal fills in the reason. The throw
    // means the script gets no action back, and the unique_ptr frees the one just made.
    if (origin != ECodeOrigin::GAME && scripter &&
        !scripter->isNetworkStatement(action->getStatement(), origin, reason))
        throw std::runtime_error("new_timed_lua refused: " + reason);
    // Set only after the check has passed, and for level code too, so that the action carries its
    // caller's origin when it runs.
    action->setOrigin(origin);
    return action;
}

// The Lua state is supplied by the binding layer and is not an argument scripts write: they call
// new_timed_lua with the code alone. It is needed to find out who is calling.
std::unique_ptr<CTimedAction> newTimedLua(const std::string& code, lua_State* L)
{
    return madeFor(std::make_unique<CTimedLua>(code), L);
}

// The form that also hands an object to the action. It goes through madeFor as well, so adding an
// object does not get a statement past the origin check.
std::unique_ptr<CTimedAction> newTimedLuaOn(const std::string& code, CSpatialElem* object, lua_State* L)
{
    return madeFor(std::make_unique<CTimedLua>(code, object), L);
}

std::unique_ptr<CTimedAction> newTimedSquadronModifier(int kind, CSquadron* squadron, float value, bool permanent)
{
    return std::make_unique<CTimedSquadronModifier>(kind, squadron, value, permanent);
}

std::unique_ptr<CTimedAction> newTimedSquadronClearEnemy(CSquadron* squadron, CSquadron* enemy)
{
    return std::make_unique<CTimedSquadronClearEnemy>(squadron, enemy);
}

std::unique_ptr<CTimedAction> newTimedSetInValhalla(CUnitInstance* unit)
{
    return std::make_unique<CTimedSetInValhalla>(unit);
}

std::unique_ptr<CTimedAction> newTimedChangeDirector(CUnitInstance* unit, int directorKind)
{
    return std::make_unique<CTimedChangeDirector>(unit, directorKind);
}

} // namespace

// Registers the classes first and the functions after them. The base CTimedAction has to come
// before the classes that name it as their base, since luabind looks the base up when it registers
// them.
void register_timed_action_bindings(lua_State* L)
{
    using namespace luabind;
    // The two attach forms are told apart by their argument count: action:attach(2) starts with no
    // delay, action:attach(2, 0.5) waits 0.5 first. Actions whose factory returns the base type
    // offer only these methods, while the three derived classes add their own and inherit attach.
    module(L)[class_<CTimedAction>("CTimedAction")
                  .def(consoleWord("attach"), &attachNow)
                  .def(consoleWord("attach"), &attach)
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

    // The factories, in the order of the full list; new_timed_sound beside
    // the sound volume.
    defineFunction(L, "new_timed_3d_message", &newTimed3DMessage);
    defineFunction(L, "new_timed_mesh", &newTimedMesh);
    defineFunction(L, "new_timed_particles", &newTimedParticles);
    defineFunction(L, "new_timed_simple_particles", &newTimedSimpleParticles);
    defineFunction(L, "new_timed_sound", &newTimedSound);
    defineFunction(L, "new_timed_sound_volume", &newTimedSoundVolume);
    // Both forms share one Lua name, and luabind picks by the arguments: the code alone, or the
    // code and an object.
    defineFunction(L, "new_timed_lua", &newTimedLua);
    defineFunction(L, "new_timed_lua", &newTimedLuaOn);
    // Unlike the factories around it, this one returns nothing and needs no attach, because it
    // puts its action on the sequencer itself.
    defineFunction(L, "insert_callback", &insertCallback);
    defineFunction(L, "new_timed_camera_vibrate", &newTimedCameraVibrate);
    defineFunction(L, "new_timed_camera_balance", &newTimedCameraBalance);
    defineFunction(L, "new_timed_fade", &newTimedFade);
    defineFunction(L, "new_timed_control_fade", &newTimedControlFade);
    defineFunction(L, "new_timed_model", &newTimedModel);
    defineFunction(L, "new_timed_mesh_transition", &newTimedMeshTransition);
    defineFunction(L, "new_timed_unit_effect", &newTimedUnitEffect);
    // Three forms under one name, chosen by what follows the projectile: nothing, the index of a
    // placed mesh, or a unit and a bone. A new form must differ from these in number or type of
    // arguments, or the call becomes ambiguous.
    defineFunction(L, "new_timed_attached_projectile", &newTimedAttachedProjectile);
    defineFunction(L, "new_timed_attached_projectile", &newTimedAttachedProjectileOnMesh);
    defineFunction(L, "new_timed_attached_projectile", &newTimedAttachedProjectileOnUnit);
    // Six arguments make a new magic; a seventh, the system id, selects the form below.
    defineFunction(L, "new_timed_magic", &newTimedMagic);
    defineFunction(L, "new_timed_magic", &newTimedMagicWithId);
    defineFunction(L, "new_timed_variable", &newTimedVariable);
    defineFunction(L, "new_timed_squadron_modifier", &newTimedSquadronModifier);
    defineFunction(L, "new_timed_squadron_clear_enemy", &newTimedSquadronClearEnemy);
    defineFunction(L, "new_timed_set_in_valhalla", &newTimedSetInValhalla);
    defineFunction(L, "new_timed_change_director", &newTimedChangeDirector);
}
