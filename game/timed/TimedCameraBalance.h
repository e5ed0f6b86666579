#pragma once
#include "game/timed/TimedAction.h"

class CCamera;

// An endless sway of the camera (a ship's deck, a drunken walk): the offset
// circles on two frequencies of the game clock.
class CTimedCameraBalance : public CTimedAction {
public:
    // On the current camera: the engine's camera at construction; otherwise
    // whichever camera renders, and the sway is then not saved.
    CTimedCameraBalance(float amplitude, float frequency1, float frequency2, bool onCurrentCamera);
    CTimedCameraBalance(float amplitude, float frequency1, float frequency2, CCamera* camera);

    bool isEndless() const override { return true; }
    bool update(float dt) override { (void)dt; return false; }
    void render(TRenderContext& context) override;
    // new_timed_camera_balance( amplitude, frequency 1, frequency 2, true ),
    // only with a fixed camera.
    bool writeLua(std::ostream& out) const override;

private:
    CCamera* camera;
    float amplitude;
    float frequency1;
    float frequency2;
};
