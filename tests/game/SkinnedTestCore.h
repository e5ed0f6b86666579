#pragma once
#include <string>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/CoreModel.h"

// A skinned core model for tests of what holds or places model instances: a
// chain of bones along x, bone i standing i units out, and no animations.
class CTestSkinnedCore : public CCoreModel {
public:
    explicit CTestSkinnedCore(const std::string& name, int bones = 1, const std::string& namedBone = "",
                              int namedBoneId = -1)
        : CCoreModel(name)
    {
        for (int id = 0; id < bones; ++id) {
            const std::string boneName = id == namedBoneId ? namedBone : "bone" + std::to_string(id);
            caltest::addBone(*this, boneName, id - 1, CalVector(id == 0 ? 0.0f : 1.0f, 0.0f, 0.0f));
        }
        caltest::finishSkeleton(*this);
    }
};
