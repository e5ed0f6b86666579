/*
 * Blends by letting both controllers write to the same camera in turn and reading the pose after
 * each. The second controller therefore starts from the pose the first one left. The camera ends
 * the frame with the mixed pose.
 */
#include "engine/cameras/CameraInterpolator.h"

#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/math/Angles.h"
#include "engine/math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <ostream>

// With ownsFrom set, previous and ownedPrevious point to the same controller; next is not owned
// and must outlive the blend.
CCameraInterpolator::CCameraInterpolator(CCameraController* from, CCameraController* to, float seconds, bool removing,
                                         bool ownsFrom)
    : next(to), previous(from), ownedPrevious(ownsFrom ? from : nullptr), duration(seconds), removing(removing)
{
}

CCameraInterpolator::~CCameraInterpolator() = default;

bool CCameraInterpolator::update(float elapsedSeconds, CCamera& camera)
{
    // A blend without duration shows where it ends.
    float weight = duration > 0.0f ? std::sin(elapsed / duration * PI_F * 0.5f) : 1.0f;
    previous->update(elapsedSeconds, camera);
    TQuaternion rotationA = quaternionOf(camera.getView());
    TPoint positionA = camera.getPosition();
    next->update(elapsedSeconds, camera);
    TQuaternion rotationB = quaternionOf(camera.getView());
    TPoint positionB = camera.getPosition();

    TPoint eye = positionA + (positionB - positionA) * weight;
    if (camera.getEyeFloor())
        eye.y = std::max(eye.y, camera.getEyeFloor()(eye));
    camera.setPosition(eye);
    camera.setOrientation(rotationMatrixOf(slerp(rotationA, rotationB, weight)));
    // Added after the weight was taken, so a timed blend opens at weight 0; halfway through, the
    // weight is about 0.71.
    elapsed += elapsedSeconds;
    return elapsed >= duration;
}

void CCameraInterpolator::print(std::ostream& out) const
{
    out << (removing ? "Interpolator Removing " : "Interpolator Adding ") << "(" << elapsed << "/" << duration << ")\n";
    if (previous) {
        out << "  Prev: ";
        previous->to_lua_code(out);
        out << "\n";
    }
    if (next) {
        out << "  Next: ";
        next->to_lua_code(out);
        out << "\n";
    }
}
