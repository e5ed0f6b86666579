/*
 * Holds the states of an animated mesh, each a keyframe animation with its range, speed, successor
 * and scripts. read must run before readState, which builds file paths from dataPath; the index
 * readState returns is what addEvent and setOnEnter take. checkStates belongs after the last
 * state, since a successor may be defined later than the state that names it. While a mesh plays,
 * configurePlayer hands a state's settings to the player, and fireEvent and runOnEnter pass the
 * current state's scripts to runCode.
 */
#include "models/animated/AnimatedCoreMesh.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/script/Scripter.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimationPlayer.h"
#include "models/animated/KeyframeAnimation.h"

namespace {

const char kCoreMeshWho[] = "AnimatedCoreMesh";
// Range ends and speeds beyond this are typing errors.
constexpr float kMaxStateValue = 1e6f;

// Built on first use and kept until the program ends, so meshes can hold a plain pointer to it.
const TAnimatedMeshServices& defaultServices()
{
    static const TAnimatedMeshServices services;
    return services;
}

// The comparison alone would already refuse infinities and NaN; a value of exactly one million
// still passes.
bool isSaneValue(float value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxStateValue;
}

// Exactly -1 stands for the end of the animation: with a length of 2.5, -1 gives 2.5 and 1.0 stays
// 1.0.
float resolvedEnd(float value, float length)
{
    return value == -1.0f ? length : value;
}

} // namespace

// The services are only pointed to, not owned, so those passed in must outlive the mesh.
CAnimatedCoreMesh::CAnimatedCoreMesh(const TAnimatedMeshServices* services)
    : services(services ? services : &defaultServices())
{
}

CAnimatedCoreMesh::~CAnimatedCoreMesh() = default;

void CAnimatedCoreMesh::read(const CXMLAttributes& attributes)
{
    setName(attributes.getString("name", ""));
    category = attributes.getString("category", "");
    // The animation name is appended to this without a separator, so a given path has to bring its
    // own trailing slash, as the default does.
    dataPath = attributes.getString("data_path", "./");
    alphaOptions = attributes.getString("alpha_options", "");
    adoptTerrainLight = attributes.getBool("adopt_terrain_light", false);
}

// Returns the state's index, or -1 when it was left out; addEvent and setOnEnter ignore -1, so a
// caller may pass the result on unchecked.
int CAnimatedCoreMesh::readState(const CXMLAttributes& attributes)
{
    const std::string stateName = attributes.getString("name", "");
    const int existing = findState(stateName);
    if (existing != -1) {
        logWarning("State '%s' is already defined. Ignoring the new definition", stateName.c_str());
        // The first definition keeps its animation and settings, but its events are emptied, so
        // those added through the returned index do not mix with the old ones.
        states[size_t(existing)].events.clear();
        return existing;
    }
    TAnimatedMeshState state;
    state.name = stateName;
    state.animation = attributes.getString("animation", "");
    // Without a named successor a state follows itself.
    state.nextState = attributes.getString("next_state", stateName);
    state.loops = attributes.getBool("loops", false);
    state.start = attributes.getFloat("start", 0.0f);
    state.end = attributes.getFloat("end", -1.0f);
    // The sign is dropped: a velocity of -2 plays at 2.
    state.velocity = std::fabs(attributes.getFloat("velocity", 1.0f));
    state.initialRandom = attributes.getBool("initial_random", false);
    if (!isSaneValue(state.start) || !isSaneValue(state.end) || !isSaneValue(state.velocity)) {
        logWarning("%s '%s': state '%s' has a range or speed out of range and is left out", kCoreMeshWho, getName().c_str(),
                   stateName.c_str());
        return -1;
    }
    // Level data that a client may fetch: it stays inside the game folder.
    const std::string path = resolveGameFile(dataPath + state.animation, kCoreMeshWho);
    if (path.empty())
        return -1;
    // Registered before parsing, so a file that then fails to parse is on the list as well.
    if (CEngine* engine = CEngine::instance(); engine && engine->getUsedFiles())
        engine->getUsedFiles()->registerFile(path);
    auto animation = std::make_unique<CKeyframeAnimation>();
    if (!animation->parseFile(path))
        return -1;
    // Only states with a parsed animation get into the list; playsNothing relies on this and does
    // not check the pointer. Adding a state can move the others in memory, so pointers from
    // getState do not outlast it.
    state.animationData = std::move(animation);
    states.push_back(std::move(state));
    return int(states.size()) - 1;
}

// True for a state that ends the moment it starts: with a length of 2.5, a start of 2.5 and an end
// of -1 leave an empty range. Looping states and those with velocity 0 do not count, as they never
// reach an end.
bool CAnimatedCoreMesh::playsNothing(const TAnimatedMeshState& state) const
{
    const float length = state.animationData->getLength();
    return !state.loops && state.velocity > 0.0f && resolvedEnd(state.start, length) == resolvedEnd(state.end, length);
}

// Only warns and changes nothing; getNextState still gives -1 for a missing successor.
void CAnimatedCoreMesh::checkStates() const
{
    for (int i = 0; i < getStateCount(); ++i) {
        const TAnimatedMeshState& state = states[size_t(i)];
        if (getNextState(i) == -1) {
            logWarning("%s '%s': state '%s' names no state '%s' to follow it; it has no successor", kCoreMeshWho,
                       getName().c_str(), state.name.c_str(), state.nextState.c_str());
            continue;
        }
        // Following successors through states that end as soon as they
        // start: coming back to this one means they would switch forever.
        int next = i;
        // For empty states A and B that follow each other, the walk from A reaches B, then A
        // again, and warns. A state that merely leads into such a ring never meets itself, so the
        // number of steps is limited to the number of states.
        for (int step = 0; step < getStateCount(); ++step) {
            if (!playsNothing(states[size_t(next)]))
                break;
            next = getNextState(next);
            if (next == -1)
                break;
            if (next == i) {
                logWarning("%s '%s': state '%s' starts a loop of states that play nothing; it stops when it comes round",
                           kCoreMeshWho, getName().c_str(), state.name.c_str());
                break;
            }
        }
    }
}

int CAnimatedCoreMesh::findState(const std::string& stateName) const
{
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName)
            return int(i);
    }
    return -1;
}

// The successor is looked up by name on each call, so states may be defined in any order. The
// result is -1 for a bad index as well as for an unknown name.
int CAnimatedCoreMesh::getNextState(int state) const
{
    const TAnimatedMeshState* current = getState(state);
    return current ? findState(current->nextState) : -1;
}

std::vector<std::string> CAnimatedCoreMesh::getStateNames() const
{
    std::vector<std::string> names;
    for (const TAnimatedMeshState& state : states)
        names.push_back(state.name);
    return names;
}

const TAnimatedMeshState* CAnimatedCoreMesh::getState(int state) const
{
    return state >= 0 && state < getStateCount() ? &states[size_t(state)] : nullptr;
}

const CKeyframeAnimation* CAnimatedCoreMesh::getStateAnimation(int state) const
{
    const TAnimatedMeshState* found = getState(state);
    return found ? found->animationData.get() : nullptr;
}

// Start and end go over as read, so an end of -1 reaches the player unresolved. With a bad index
// the player keeps its settings.
void CAnimatedCoreMesh::configurePlayer(CAnimationPlayer& player, int state) const
{
    if (const TAnimatedMeshState* found = getState(state))
        player.configure(found->velocity, found->start, found->end, found->loops, found->initialRandom);
}

// Events are keyed by time, so a second one at the same time replaces the first.
void CAnimatedCoreMesh::addEvent(int state, float time, const std::string& code)
{
    if (state >= 0 && state < getStateCount())
        states[size_t(state)].events[time] = code;
}

void CAnimatedCoreMesh::setOnEnter(int state, const std::string& code)
{
    if (state >= 0 && state < getStateCount())
        states[size_t(state)].onEnter = code;
}

void CAnimatedCoreMesh::fireEvent(const CAnimatedMeshInstance& instance, float from, float to) const
{
    const TAnimatedMeshState* state = getState(instance.getCurrentState());
    if (!state)
        return;
    // The window includes from but not to: an event at 0.5 is passed over for 0.25 to 0.5 and runs
    // for 0.5 to 0.75, so adjoining windows run it once. At most one event runs per call, the
    // earliest in the window.
    const auto event = state->events.lower_bound(from);
    if (event != state->events.end() && event->first < to)
        runCode(event->second, instance);
}

void CAnimatedCoreMesh::runOnEnter(const CAnimatedMeshInstance& instance) const
{
    const TAnimatedMeshState* state = getState(instance.getCurrentState());
    if (state && !state->onEnter.empty())
        runCode(state->onEnter, instance);
}

void CAnimatedCoreMesh::runCode(const std::string& code, const CAnimatedMeshInstance& instance) const
{
    CScripter* scripter = services->getScripter();
    // The level editor shows the level without playing it: the states'
    // scripts are the level's game logic, and the editor binds none of it.
    const CEngine* engine = CEngine::instance();
    if (!scripter || !instance.isListed() || (engine && engine->inEditor))
        return;
    // The block keeps the name mesh local to this one script. The line break before the closing
    // end matters: without it, a script finishing in a Lua line comment would swallow the end.
    scripter->execute("do local mesh = " + instance.to_net_code() + "; " + code + "\nend", "");
}
