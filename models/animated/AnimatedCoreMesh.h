#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/NamedObject.h"
#include "models/animated/AnimatedMeshServices.h"

class CAnimationPlayer;
class CAnimatedMeshInstance;
class CKeyframeAnimation;
class CXMLAttributes;

// One state of an animated mesh: a range of a keyframe animation played at
// a speed, once or looping, the state that follows it, Lua code at given
// animation times and Lua code run on entering it.
struct TAnimatedMeshState {
    std::string name;
    std::string animation;
    // The state's own name when it has no successor.
    std::string nextState;
    // Animation seconds per game second, never negative: direction comes
    // from the range.
    float velocity = 1.0f;
    // -1: the animation's length.
    float start = 0.0f;
    float end = -1.0f;
    bool loops = false;
    bool initialRandom = false;
    std::unique_ptr<CKeyframeAnimation> animationData;
    // At most one code per exact time.
    std::map<float, std::string> events;
    std::string onEnter;
};

// The definition of an animated mesh (a mill, a gate, a drawbridge): its
// states, read from an "animated_mesh" element, and the folder ("data_path",
// ending in a separator) that holds their animation files and the parts'
// IMesh files. A core serves every instance made from it and keeps nothing
// of any one instance; states are only appended, so an index stays valid.
//
// Event and on-enter code runs through the scripter with the local `mesh`
// bound to the instance, found again by its index in the manager's list; an
// instance outside that list (a viewport's) has no Lua identity, and its
// code does not run.
class CAnimatedCoreMesh : public CNamedObject {
public:
    explicit CAnimatedCoreMesh(const TAnimatedMeshServices* services = nullptr);
    ~CAnimatedCoreMesh() override;
    CAnimatedCoreMesh(const CAnimatedCoreMesh&) = delete;
    CAnimatedCoreMesh& operator=(const CAnimatedCoreMesh&) = delete;

    // The attributes of an "animated_mesh" element.
    void read(const CXMLAttributes& attributes);
    // The state that the following events belong to; -1 when none was made.
    int readState(const CXMLAttributes& attributes);
    // Reports states whose successor names no state and chains of states
    // that would enter one another without playing.
    void checkStates() const;

    int findState(const std::string& stateName) const;
    // -1 when the successor names no state.
    int getNextState(int state) const;
    std::vector<std::string> getStateNames() const;
    int getStateCount() const { return int(states.size()); }
    const TAnimatedMeshState* getState(int state) const;
    const CKeyframeAnimation* getStateAnimation(int state) const;
    void configurePlayer(CAnimationPlayer& player, int state) const;

    void addEvent(int state, float time, const std::string& code);
    void setOnEnter(int state, const std::string& code);
    // Runs the earliest event of the instance's state in [from, to).
    void fireEvent(const CAnimatedMeshInstance& instance, float from, float to) const;
    void runOnEnter(const CAnimatedMeshInstance& instance) const;
    void runCode(const std::string& code, const CAnimatedMeshInstance& instance) const;

    const std::string& getCategory() const { return category; }
    const std::string& getDataPath() const { return dataPath; }
    const std::string& getAlphaOptions() const { return alphaOptions; }
    bool adoptsTerrainLight() const { return adoptTerrainLight; }
    // The file the core was read from (the editor's "file" of a core).
    const std::string& getFileName() const { return fileName; }
    void setFileName(const std::string& value) { fileName = value; }
    const TAnimatedMeshServices& getServices() const { return *services; }

private:
    bool playsNothing(const TAnimatedMeshState& state) const;

    const TAnimatedMeshServices* services;
    std::string category;
    std::string dataPath = "./";
    std::string alphaOptions;
    std::vector<TAnimatedMeshState> states;
    bool adoptTerrainLight = false;
    std::string fileName;
};
