#pragma once
#include "game/states/LoadingState.h"

// "loading": pushed by a screen entered over a state of another kind. Its
// first update loads the resources of the screen's kind (once until they are
// released) and pops itself; meanwhile the splash and the progress lines are
// drawn. Leaving, it stops the sounds and plays the titles' music.
class CUILoadingState : public CLoadingState {
public:
    explicit CUILoadingState(int resourceKind) : resourceKind(resourceKind) {}

    void update(TRenderContext& context) override;
    void leave(bool kindChanged) override;
    int getKind() const override { return resourceKind; }

private:
    int resourceKind;
};
