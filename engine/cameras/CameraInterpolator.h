#pragma once
#include <iosfwd>
#include <memory>

class CCamera;
class CCameraController;

// The blend between two controllers. Every frame both controllers move the
// camera in turn; the camera is then put between their two views, the weight
// rising along a quarter sine so the glide starts fast and settles gently.
class CCameraInterpolator {
public:
    // `ownsFrom`: the blend deletes `from` with itself (a controller taken off
    // the stack, or a snapshot).
    CCameraInterpolator(CCameraController* from, CCameraController* to, float seconds, bool removing, bool ownsFrom);
    ~CCameraInterpolator();

    // True once the blend has run its time.
    bool update(float elapsedSeconds, CCamera& camera);

    // Debug text: "Interpolator Adding (elapsed/duration)" (or Removing), then
    // the Lua code of the controller blended from and of the one blended to,
    // one line each.
    void print(std::ostream& out) const;

    bool isRemoving() const { return removing; }
    float getElapsed() const { return elapsed; }

private:
    CCameraController* next;
    CCameraController* previous;
    std::unique_ptr<CCameraController> ownedPrevious;
    float duration;
    float elapsed = 0.0f;
    bool removing;
};
