#pragma once
#include <string>
#include <vector>

#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

class CalCoreModel;

// Small Cal3D models built in memory with the library's own classes, for
// tests of what plays and draws them.
namespace caltest {

struct TKey {
    float time;
    CalVector translation;
    CalQuaternion rotation;
};

struct TTrack {
    int boneId;
    std::vector<TKey> keys;
};

// A rotation of `angle` radians about the axis, in Cal3D's convention
// (`CalVector *= CalQuaternion` turns the vector by it).
CalQuaternion turn(const CalVector& axis, float angle);

// Adds a bone under `parent` (-1: a root) at its rest translation and rotation
// relative to the parent; returns its id.
int addBone(CalCoreModel& model, const std::string& name, int parent, const CalVector& translation,
            const CalQuaternion& rotation = CalQuaternion());
// Computes the rest pose's absolute and bone-space transforms (what an
// exporter writes into the file), after the last bone is added.
void finishSkeleton(CalCoreModel& model);

int addAnimation(CalCoreModel& model, const std::string& name, float duration, const std::vector<TTrack>& tracks);

struct TInfluence {
    int boneId;
    float weight;
};
struct TVertex {
    CalVector position;
    std::vector<TInfluence> influences;
    float u = 0.0f, v = 0.0f;
};
// A mesh of one submesh; faces are triples of vertex indices.
int addMesh(CalCoreModel& model, const std::vector<TVertex>& vertices, const std::vector<int>& faces);

// A skeleton of a root ("Root", at height 1), a spine above it and an arm to
// its side, with the animations
//   "walk"  (1 s): the root moves 2 units along +z and bobs; the spine sways;
//   "idle"  (1 s): the root bobs in place; the spine and the arm turn;
//   "sway"  (1 s): the spine and the arm turn the other way;
//   "slow"  (2 s): the spine turns slowly;
//   "swing" (1 s): the arm swings up;
//   "step_back" (0.5 s): the root moves 1 unit along -z.
// Bone and animation ids follow the order above (0 root, 1 spine, 2 arm).
struct TWalker {
    enum { root, spine, arm };
    enum { walk, idle, sway, slow, swing, stepBack };
    static constexpr float stride = 2.0f;
};
void buildWalker(CalCoreModel& model);

} // namespace caltest
