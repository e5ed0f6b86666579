#pragma once
#include <cstddef>

#include "engine/math/Color.h"
#include "engine/math/Point.h"

class CParticleGroup;

// One particle slot of an emitter's pool. The first 80 bytes and the alive
// flag after them are the billboard record the batches read (TBillboard), so
// a pool goes to a batch as it is, this record's size apart.
//
// `emit` restarts the slot from its group; `update` moves it by a time step
// along the group's tracks and answers whether it still lives. Both draw
// from the game's one random sequence in a fixed order, so a seed fixes
// every particle.
struct TParticle {
    TPoint position;
    float size = 1.0f;
    TColor colour;
    float cosAngle = 1.0f;
    float sinAngle = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float firstAxis[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float secondAxis[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    bool alive = false;
    float speed = 0.0f;
    float speedVariation = 0.0f;
    float sizeVariation = 0.0f;
    // Seconds since emission; above 0 once the slot has lived.
    float age = 0.0f;
    // Milliseconds; 0 lives until the slot is emitted again.
    int life = 0;
    float weight = 0.0f;
    // Radians per second.
    float spin = 0.0f;
    float angle = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    TPoint velocity;
    TPoint direction;
    // Where the slot's system stands (link_move groups follow it).
    TPoint origin;
    TPoint previousPosition;
    int spriteFrame = 0;
    float frameTime = 0.0f;
    // Seconds a late emission adds to the first update, so that particles
    // emitted together for a long frame do not bunch up.
    float catchUpTime = 0.0f;

    // `shared` is the direction the slots of a fixed-angle pool share: read
    // when set, and written with the direction drawn otherwise.
    void emit(const CParticleGroup& group, const TPoint& emitterDirection, float scale, float catchUp,
              TPoint& shared, const TPoint& emitterPosition);
    bool update(const CParticleGroup& group, float dt, float scale);

private:
    void emitDirection(const CParticleGroup& group, const TPoint& base, TPoint& shared);
    void emitSpeedAndWeight(const CParticleGroup& group, float scale);
    void emitColour(const CParticleGroup& group);
    void animateSprite(const CParticleGroup& group, float t);
    void turnToMotion(const CParticleGroup& group);
    void followTracks(const CParticleGroup& group, int ms, float scale);
    void followDirectionTrack(const CParticleGroup& group, int ms);
    void followColourTrack(const CParticleGroup& group, int ms);
    void followSpeedTrack(const CParticleGroup& group, int ms, float scale);
    void followSizeTrack(const CParticleGroup& group, int ms, float scale);
};

static_assert(offsetof(TParticle, alive) == 80, "the billboard batches read the alive flag at byte 80");

// The game's draw modulo n: 0 for n = 0 (the draw is still made), and in
// 0 .. |n| - 1 for a negative n.
int randomModulo(int n);
// value x factor truncated toward zero, held within the int range (0 for
// what is not a number): the bound of a variation's draw.
int scaledBound(float value, float factor);
// Colour r, g and b times the level's models filter colour (white without a level).
void tintByModelsFilter(TColor& colour);
