#pragma once
#include "game/timed/TimedAction.h"

// Moves the game's effects volume from where it is when the action is made to
// a target over the action's duration (cross-fades of cinematics and menus).
class CTimedSoundVolume : public CTimedAction {
public:
    // The volume is a fraction 0..1.
    explicit CTimedSoundVolume(float targetVolume);

    bool update(float dt) override;
    void onEnd() override;
    // new_timed_sound_volume(0.5)
    bool writeLua(std::ostream& out) const override;

private:
    float targetVolume;
    float startVolume;
};
