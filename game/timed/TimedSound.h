#pragma once
#include <string>

#include "game/timed/TimedAction.h"

// Plays a sound definition when its time comes. Which variant plays is drawn
// when the action is made; the action keeps the name and the variant's place,
// not the definition, since the sounds may be read again before it starts.
class CTimedSound : public CTimedAction {
public:
    // An unknown name plays nothing, and reports nothing.
    explicit CTimedSound(const std::string& name);

    void onStart() override;
    // Done once started: the sound plays on by itself.
    bool update(float dt) override;

private:
    std::string name;
    int variant = -1;
};
