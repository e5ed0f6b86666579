#pragma once
#include <string>

#include "engine/math/Matrix.h"

// A skinned model placed in the world (a unit's body, an animated object), as
// the game flow reaches it. The models subsystem derives the real instance.
class CModelInstance {
public:
    virtual ~CModelInstance() = default;

    // The bone's matrix in model space, scaled by the instance's scale.
    virtual TMatrix getBoneMatrix(int boneId) const = 0;
    // The bone's id in the core skeleton of the instance's model; -1 when the
    // skeleton has no bone of that name.
    virtual int getCoreBoneId(const std::string& boneName) const = 0;
};
