#pragma once
#include "game/timed/TimedAction.h"

class CCamera;

// A vertical camera shake that dies away over the action's duration (a blast,
// a heavy footfall). Each frame adds its offset to the camera's shake offset,
// which the camera applies to one frame's view only.
class CTimedCameraVibrate : public CTimedAction {
public:
    // On the current camera: the engine's camera at construction is shaken
    // even when another one draws later; otherwise whichever camera renders.
    CTimedCameraVibrate(float amplitude, float frequency, bool onCurrentCamera);
    // The same on a given camera (null: whichever camera renders).
    CTimedCameraVibrate(float amplitude, float frequency, CCamera* camera);

    bool update(float dt) override { (void)dt; return false; }
    // y += e^(-5 t) sin(elapsed x frequency) x amplitude, t = elapsed / duration.
    void render(TRenderContext& context) override;
    // new_timed_camera_vibrate( amplitude, frequency, true|false )
    bool writeLua(std::ostream& out) const override;

private:
    CCamera* camera;
    float amplitude;
    float frequency;
    bool onCurrentCamera;
};
