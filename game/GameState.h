#pragma once

struct TRenderContext;

// A game state: boot, level loading, waiting for a key, playing, restoring
// resources. States live on the game's state stack; the state on top is
// updated and drawn every frame.
class CGameState {
public:
    virtual ~CGameState() = default;
    // May replace the frame's elapsed time (for a fixed or zero step).
    virtual void adjustElapsed(float& dt) { (void)dt; }
    // True while game time must not advance (loading, restoring, waiting).
    virtual bool isTimeFrozen() const { return false; }
    virtual void update(TRenderContext& context) = 0;
    virtual void render(TRenderContext& context) = 0;
    // User interface and on-screen texts, drawn after the post effects.
    virtual void renderOverlay(TRenderContext& context) { (void)context; }
    // differs: the kind of the state left or entered differs from this one's.
    virtual void enter(bool differs) { (void)differs; }
    virtual void leave(bool differs) { (void)differs; }
    // Once for every whole second of game time crossed.
    virtual void onSecond(float gameTime) { (void)gameTime; }
    virtual int getKind() const = 0;
    virtual const char* getName() const = 0;
};
