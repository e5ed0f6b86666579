#pragma once
#include <string>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

// The walker of CalTestModels as a game core model: its animations recorded
// with their game data ("swing" auto-locks; every active window runs from
// 0.2 s to 0.6 s), and one mesh of a vertex on each bone so that every bone
// has a hit volume.
class CWalkerCore : public CCoreModel {
public:
    CWalkerCore() : CCoreModel("walker")
    {
        using caltest::TWalker;
        caltest::buildWalker(*this);
        const char* names[] = {"walk", "idle", "sway", "slow", "swing", "step_back"};
        for (int id = 0; id < getCoreAnimationCount(); ++id) {
            TAnimationInfo info;
            info.startRange = 0.2f;
            info.endRange = 0.6f;
            info.autoblock = id == TWalker::swing;
            addAnimation(id, names[id], id == TWalker::swing ? "attack" : "move", info);
        }
        caltest::addMesh(*this,
                         {{CalVector(0, 1, 0), {{TWalker::root, 1.0f}}},
                          {CalVector(0, 1.5f, 0), {{TWalker::spine, 1.0f}}},
                          {CalVector(0.5f, 1.5f, 0), {{TWalker::arm, 1.0f}}}},
                         {0, 1, 2});
        computeBoneBounds();
    }

    // Gives the bone's volume in `list` the box, in the bone's own space.
    void setVolume(int list, int bone, const TPoint& boxMin, const TPoint& boxMax, bool enabled = true)
    {
        TBoneParams& params = *findBoneParams(list, bone);
        params.boxMin = boxMin;
        params.boxMax = boxMax;
        params.enabled = enabled;
    }
};
