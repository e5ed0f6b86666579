/*
 * Simulates one visual particle of a group. emit gives it a starting state by drawing variations
 * around the group's settings; update then carries it through a step: age, movement, sprite,
 * rotation and last the key tracks, which set direction, colour, speed and size from the part of
 * its life that has passed. Weight and tracks share the velocity: x and z are rebuilt each step,
 * while y carries on from the step before. update returns false in the step the particle dies.
 */
#include "models/particles/Particle.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "models/particles/ParticleGroup.h"

namespace {

constexpr float kParticleDegreesToRadians = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;

bool animatedSheet(const CParticleGroup& group)
{
    return group.texture_spritesX > 1 || group.texture_spritesY > 1;
}

bool tintedByLevel(const CParticleGroup& group)
{
    return group.affected_by_terrain_color && group.effect != 1;
}

// The index of the first key not yet reached at `ms` of a life of `life`
// milliseconds (the key count when all are): key i - 1 is the last one
// reached. Particles without a life are past every key.
template <class Key>
size_t findKey(const std::vector<Key>& keys, int ms, int life)
{
    if (life == 0)
        return keys.size();
    // Starts at 1 so that keys[i - 1] exists; the list must not be empty. With keys at 0, 0.5 and
    // 1 and a life of 1000, 500 ms still gives 1 and 501 gives 2.
    size_t i = 1;
    while (i < keys.size() && float(ms) > float(life) * keys[i].time)
        ++i;
    return i;
}

// Linear interpolation of a value track at `ms` of the life, from key i - 1.
float valueAt(const std::vector<TValueKey>& keys, size_t i, int ms, int life)
{
    const TValueKey& from = keys[i - 1];
    if (i >= keys.size())
        return from.value;
    // Values 10 at 0 and 20 at 0.5 of a 2000 ms life span 1000 ms, so 500 ms gives 15. Two keys at
    // the same time would divide by zero; the later value is taken.
    const float span = (keys[i].time - from.time) * float(life);
    if (span <= 0.0f)
        return keys[i].value;
    return from.value + (float(ms) - float(life) * from.time) * (keys[i].value - from.value) / span;
}

const CCamera* currentCamera()
{
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->camera : nullptr;
}

} // namespace

int randomModulo(int n)
{
    // Drawn even when n is 0, so the number of draws does not depend on n. The remainder has the
    // sign of the drawn value, so a negative n does not turn it negative.
    const int value = randomNumber();
    return n == 0 ? 0 : value % n;
}

int scaledBound(float value, float factor)
{
    // The product in float, as the draws' bounds have always been taken.
    const float scaled = value * factor;
    // NaN gives 0, and the limits are the outermost floats used for an int, since converting a
    // value out of range is undefined. A variation of 0.005 times 100 ends as 0, so it has no
    // effect.
    if (!(scaled == scaled))
        return 0;
    return int(std::max(-2147483520.0f, std::min(2147483520.0f, scaled)));
}

void tintByModelsFilter(TColor& colour)
{
    CEngine* engine = CEngine::instance();
    const CAtmosphere* atmosphere = engine ? engine->getAtmosphere() : nullptr;
    if (!atmosphere)
        return;
    const TColor filter = atmosphere->getModelsFilterColor();
    // Multiplies in place, so the colour must be set afresh before each call or the tint builds
    // up. Alpha is left alone.
    colour.r *= filter.r;
    colour.g *= filter.g;
    colour.b *= filter.b;
}

void TParticle::emit(const CParticleGroup& group, const TPoint& emitterDirection, float scale, float catchUp,
                     TPoint& shared, const TPoint& emitterPosition)
{
    alive = true;
    if (group.life == 0) {
        life = 0;
    } else {
        life = group.life_var > 0 ? group.life + randomModulo(group.life_var) : group.life;
        catchUpTime = catchUp;
    }
    age = 0.0f;
    position = group.link_move ? origin : emitterPosition;
    position = position + group.initial_pos_var * scale;
    if (!group.sizeKeys.empty())
        size = group.sizeKeys.front().value;
    // A size_var of 0.25 gives a bound of 25 and so steps of 0.01. Kept unscaled, because
    // followSizeTrack adds it before it scales.
    sizeVariation = group.size_var == 0.0f ? 0.0f : float(randomModulo(scaledBound(group.size_var, 100.0f))) * 0.01f;
    size = (size + sizeVariation) * scale;

    const float theta = float(randomModulo(360)) * kParticleDegreesToRadians;
    TPoint base = emitterDirection;
    if (group.type == 1) {
        base.x = std::sin(theta);
        base.z = std::cos(theta);
        base.normalize();
    }
    emitDirection(group, base, shared);

    const float radius = group.emitter_radius;
    // Type 1 is pushed out along its own direction, so emitDirection must have run; the others
    // start on a level circle at theta.
    if (radius != 0.0f && group.type == 1) {
        position = position + direction * (scale * radius);
    } else if (radius != 0.0f) {
        position.x += std::sin(theta) * scale * radius;
        position.z += std::cos(theta) * scale * radius;
    }
    spin = group.spin * kParticleDegreesToRadians;
    if (group.spin_var != 0.0f) {
        const int n = scaledBound(group.spin_var * kParticleDegreesToRadians, 100.0f);
        const float variation = float(randomModulo(n)) * 0.01f;
        spin = n < 0 ? spin - variation : spin + variation;
    }
    emitSpeedAndWeight(group, scale);

    if (animatedSheet(group) && group.texture_change_vel == 0.0f) {
        const int column = randomModulo(group.texture_spritesX);
        spriteFrame = column + randomModulo(group.texture_spritesY);
        u = float(spriteFrame % group.texture_spritesX);
        v = float(spriteFrame / group.texture_spritesX);
    } else {
        spriteFrame = 0;
        u = v = 0.0f;
    }
    frameTime = 0.0f;
    emitColour(group);
    // update recomputes the cosine and sine just for particles that spin or turn to their motion,
    // so the three must agree from the start.
    angle = 0.0f;
    cosAngle = 1.0f;
    sinAngle = 0.0f;
}

void TParticle::emitDirection(const CParticleGroup& group, const TPoint& base, TPoint& shared)
{
    // A zero vector means that no direction is shared yet. The first particle fills it below, and
    // with fixed_angle the next ones given the same point copy it.
    const bool sharedSet = shared.x != 0.0f || shared.y != 0.0f || shared.z != 0.0f;
    if (group.fixed_angle && sharedSet) {
        direction = shared;
        return;
    }
    if (group.range_angle > 0) {
        const int a = randomModulo(group.range_angle);
        // The tilt from the axis, centred on 0: a range of 90 and a draw of 30 give -15 degrees.
        const double alpha = (double(a) - double(group.range_angle) * 0.5) * M_PI / 180.0;
        TPoint c = base;
        c.normalize();
        // A vertical axis needs another helper, as the cross product of parallel vectors vanishes.
        // e and f are then square to the axis, and beta picks the side to tilt towards.
        const TPoint up = std::fabs(c.y) > 0.9999f ? TPoint(0.0f, 0.0f, 1.0f) : TPoint(0.0f, 1.0f, 0.0f);
        TPoint e = up.cross(c);
        e.normalize();
        const TPoint f = e.cross(c);
        const float beta = float(randomModulo(360)) * kParticleDegreesToRadians;
        const TPoint h = e * std::cos(beta) + f * std::sin(beta);
        direction = c * float(std::cos(alpha)) + h * float(std::sin(alpha));
        direction.normalize();
        yaw = std::atan2(direction.x, direction.z);
        // Level flight gives 0, straight up -pi/2 and straight down pi/2.
        pitch = kHalfPi - std::atan2(std::sqrt(direction.x * direction.x + direction.z * direction.z), -direction.y);
    } else {
        direction = base;
    }
    shared = direction;
}

void TParticle::emitSpeedAndWeight(const CParticleGroup& group, float scale)
{
    // The group needs at least one velocity key, as front() of an empty vector is undefined.
    speed = group.velocityKeys.front().value;
    speedVariation =
        group.velocity_var == 0.0f ? 0.0f : float(randomModulo(scaledBound(group.velocity_var, 1000.0f))) * 0.001f;
    speed = group.velocity_var < 0.0f ? speed - speedVariation : speed + speedVariation;
    speed *= scale;
    velocity = direction * speed;
    const float variation =
        group.weight_var == 0.0f ? 0.0f : float(randomModulo(scaledBound(group.weight_var, 100000.0f))) * 0.00001f;
    weight = group.weight_var < 0.0f ? variation - scale * group.weight : scale * group.weight + variation;
}

void TParticle::emitColour(const CParticleGroup& group)
{
    const std::vector<TColorKey>& keys = group.colorKeys;
    size_t chosen = 0;
    // The key drawn for a constant colour holds for life, because followColourTrack leaves such
    // groups alone.
    if (keys.size() > 1 && group.constantColor)
        chosen = size_t(randomModulo(int(keys.size())));
    const TColorKey& key = keys[chosen];
    colour = TColor(key.r, key.g, key.b, key.a);
    if (tintedByLevel(group))
        tintByModelsFilter(colour);
}

bool TParticle::update(const CParticleGroup& group, float dt, float scale)
{
    float t = dt;
    // Used up by the first step: 0.03 to catch up and a step of 0.02 move the particle by 0.05.
    if (catchUpTime > 0.0f) {
        t += catchUpTime;
        catchUpTime = 0.0f;
    }
    age += t;
    int ms = int(age * 1000.0f);
    if (t > 0.0f && ms == 0)
        ms = 1;
    // Reaching the life exactly is death: a life of 1000 ends at 1000 ms, without a last move. A
    // life of 0 does not run out.
    if (life != 0 && life - ms <= 0) {
        alive = false;
        previousPosition = position;
        return alive;
    }
    position = position + velocity * t;
    velocity.y -= t * weight;
    animateSprite(group, t);
    // Needs the position after the move and previousPosition from before it. It sets the angle
    // outright, so the spin added next does not build up for such particles.
    if (group.direction_orientation)
        turnToMotion(group);
    angle += t * spin;
    if (spin != 0.0f) {
        cosAngle = std::cos(angle);
        sinAngle = std::sin(angle);
    }
    followTracks(group, ms, scale);
    previousPosition = position;
    return alive;
}

void TParticle::animateSprite(const CParticleGroup& group, float t)
{
    if (!animatedSheet(group) || group.texture_change_vel <= 0.0f)
        return;
    frameTime += t;
    // One frame a step at most; surplus time is dropped.
    if (frameTime <= group.texture_change_vel)
        return;
    frameTime = 0.0f;
    const int frames = group.texture_spritesX * group.texture_spritesY;
    spriteFrame = group.textures_random ? randomModulo(frames) : spriteFrame + 1;
    if (spriteFrame == frames)
        spriteFrame = 0;
    // On a sheet of 4 by 2, frame 5 is column 1 of row 1.
    u = float(spriteFrame % group.texture_spritesX);
    v = float(spriteFrame / group.texture_spritesX);
}

void TParticle::turnToMotion(const CParticleGroup& group)
{
    const TPoint moved = position - previousPosition;
    if (group.type_particle == 1) {
        angle = std::atan2(moved.x, moved.z);
    } else {
        const CCamera* camera = currentCamera();
        const TPoint right = camera ? camera->getRight() : TPoint(1.0f, 0.0f, 0.0f);
        const TPoint up = camera ? camera->getUp() : TPoint(0.0f, 1.0f, 0.0f);
        // Measured in the camera's plane: moving up gives 0, moving right -pi/2.
        angle = std::atan2(-(moved * right), moved * up);
    }
    cosAngle = std::cos(angle);
    sinAngle = std::sin(angle);
}

void TParticle::followTracks(const CParticleGroup& group, int ms, float scale)
{
    // Direction comes before speed, which needs the new y. Only x and z are rewritten below, as
    // velocity.y holds the pull of the weight.
    followDirectionTrack(group, ms);
    followColourTrack(group, ms);
    followSpeedTrack(group, ms, scale);
    velocity.x = direction.x * speed;
    velocity.z = direction.z * speed;
    followSizeTrack(group, ms, scale);
}

void TParticle::followDirectionTrack(const CParticleGroup& group, int ms)
{
    const std::vector<TDirectionKey>& keys = group.directionKeys;
    if (keys.size() < 2)
        return;
    const size_t i = findKey(keys, ms, life);
    // A life of 0 leaves here too, before the division by life.
    if (i >= keys.size())
        return;
    const TDirectionKey& from = keys[i - 1];
    const TDirectionKey& to = keys[i];
    const float span = to.time - from.time;
    const float f = span > 0.0f ? (float(ms) / float(life) - from.time) / span : 1.0f;
    // The first segment blends from the particle's current direction, not from key 0, so the
    // spread drawn at emission is not lost at once.
    const TPoint previous = i == 1 ? direction : TPoint(from.x, from.y, from.z);
    direction = previous * (1.0f - f) + TPoint(to.x, to.y, to.z) * f;
    direction.normalize();
}

void TParticle::followColourTrack(const CParticleGroup& group, int ms)
{
    const std::vector<TColorKey>& keys = group.colorKeys;
    if (keys.size() < 2 || group.constantColor)
        return;
    const size_t i = findKey(keys, ms, life);
    const TColorKey& from = keys[i - 1];
    // Restarted from the key each step, so the tint below is applied once. For r going from 1 at 0
    // to 0 at 0.5 of a 1000 ms life, 250 ms gives 0.5.
    colour = TColor(from.r, from.g, from.b, from.a);
    if (i < keys.size()) {
        const TColorKey& to = keys[i];
        const int elapsed = int(float(ms) - float(life) * from.time);
        const int span = int((to.time - from.time) * float(life));
        // A segment shorter than a millisecond is already over.
        if (span <= 0) {
            colour = TColor(to.r, to.g, to.b, to.a);
        } else {
            colour.r += (to.r - from.r) / float(span) * float(elapsed);
            colour.g += (to.g - from.g) / float(span) * float(elapsed);
            colour.b += (to.b - from.b) / float(span) * float(elapsed);
            colour.a += (to.a - from.a) / float(span) * float(elapsed);
        }
    }
    if (tintedByLevel(group))
        tintByModelsFilter(colour);
}

void TParticle::followSpeedTrack(const CParticleGroup& group, int ms, float scale)
{
    const std::vector<TValueKey>& keys = group.velocityKeys;
    if (keys.size() < 2)
        return;
    const size_t i = findKey(keys, ms, life);
    if (i < keys.size() && speed == keys[i].value)
        return;
    // velocity.y is scaled by the ratio of the vertical speeds, which keeps what the weight has
    // done: when 2 becomes 3, a y of 1 becomes 1.5.
    const float before = direction.y * speed;
    speed = (speedVariation + valueAt(keys, i, ms, life)) * scale;
    const float after = speed * direction.y;
    if (before != 0.0f)
        velocity.y = after * velocity.y / before;
    else if (velocity.y != 0.0f)
        velocity.y = after * velocity.y;
    else
        velocity.y = after;
}

void TParticle::followSizeTrack(const CParticleGroup& group, int ms, float scale)
{
    const std::vector<TValueKey>& keys = group.sizeKeys;
    if (keys.size() < 2)
        return;
    const size_t i = findKey(keys, ms, life);
    // Halfway between 1 and 3, a variation of 0.2 and a scale of 2 give 4.4.
    size = (sizeVariation + valueAt(keys, i, ms, life)) * scale;
}
