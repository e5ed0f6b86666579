#pragma once
#include <memory>

#include "game/timed/TimedAction.h"

class CSoundStream;

// Moves one stream up from silence to a volume while another falls from that
// volume to silence, over the action's duration on a sequencer; the falling
// one is stopped at the end, its volume restored. Either may be missing.
// Fades are not saved with the game: the music's section starts it again.
//
// A fade whose sequencer goes before its time is up (the state that ran it
// was left, the game was reloaded) finishes at once, so that no stream is
// left playing half faded for ever.
class CSoundCrossFade : public CTimedAction {
public:
    CSoundCrossFade(std::shared_ptr<CSoundStream> fadeIn, std::shared_ptr<CSoundStream> fadeOut, float targetVolume);
    ~CSoundCrossFade() override;

    void onStart() override;
    void onEnd() override;
    // Never ends by itself: its duration does.
    bool update(float dt) override;

private:
    std::shared_ptr<CSoundStream> fadeIn;
    std::shared_ptr<CSoundStream> fadeOut;
    float targetVolume;
    bool ended = false;
};
