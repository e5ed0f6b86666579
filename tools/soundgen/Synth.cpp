/*
 * Computes sound sample by sample, from noise and decaying sines through filters and envelopes to
 * a reverb. The noise source, the filters and the reverb carry state from one call to the next, so
 * samples must be fed in order and each separate signal needs its own filter. The struck, plucked
 * and looped sounds are added to what the buffer already holds, so layers can be built up in it.
 * Scaling to a peak therefore belongs after the mixing.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Rounds to the nearest sample: 0.5 s at 22050 gives 11025. `seconds` must not be negative, as the
// result is unsigned.
size_t frames(float seconds, int rate)
{
    return size_t(std::lround(double(seconds) * rate));
}

CNoise::CNoise(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u)
{
    // The shifts and xors in next() turn 0 into 0 for ever, so the state must start at another
    // value.
    if (state == 0)
        state = 1;
}

float CNoise::next()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The top 24 bits, which a float holds exactly, are divided by 2^23 to give 0 to just under 2,
    // then moved down to -1 to just under 1.
    return float(state >> 8) / float(1 << 23) - 1.0f;
}

float CNoise::uniform(float from, float to)
{
    return from + (to - from) * (next() * 0.5f + 0.5f);
}

// The leak takes 0.5% a step while at most 0.05 is added, so the walk is bounded by 0.05 / 0.005 =
// 10, not by 1. Callers must scale it to suit.
float CNoise::brown()
{
    walk = walk * 0.995f + next() * 0.05f;
    return walk;
}

CBiquad::CBiquad(EKind kind, float frequency, float q, int rate) : kind(kind), q(q)
{
    design(frequency, rate);
}

CBiquad CBiquad::lowPass(float frequency, float q, int rate)
{
    return CBiquad(EKind::Low, frequency, q, rate);
}

CBiquad CBiquad::highPass(float frequency, float q, int rate)
{
    return CBiquad(EKind::High, frequency, q, rate);
}

CBiquad CBiquad::bandPass(float frequency, float q, int rate)
{
    return CBiquad(EKind::Band, frequency, q, rate);
}

// Only the coefficients change. The remembered inputs and outputs stay, so a sweep carries on from
// the running signal instead of restarting from silence.
void CBiquad::retune(float frequency, int rate)
{
    design(frequency, rate);
}

void CBiquad::design(float frequency, int rate)
{
    // Keep the corner below Nyquist, where the formulas break down.
    const float w = 2.0f * kPi * std::min(frequency, 0.45f * float(rate)) / float(rate);
    const float cosW = std::cos(w);
    // `q` must be above 0. It sets the width: a larger q gives a smaller alpha and a sharper
    // resonance.
    const float alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    switch (kind) {
    case EKind::Low:
        // These add up to the same as 1 + a1 + a2, so a constant input passes with gain 1.
        b0 = (1.0f - cosW) / 2.0f / a0;
        b1 = (1.0f - cosW) / a0;
        b2 = b0;
        break;
    case EKind::High:
        // These add up to 0, so a constant offset is removed.
        b0 = (1.0f + cosW) / 2.0f / a0;
        b1 = -(1.0f + cosW) / a0;
        b2 = b0;
        break;
    case EKind::Band:
        b0 = alpha / a0;
        b1 = 0.0f;
        b2 = -alpha / a0;
        break;
    }
    a1 = -2.0f * cosW / a0;
    a2 = (1.0f - alpha) / a0;
}

float CBiquad::process(float x)
{
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value moves first; the other way round, x2 would receive the new input.
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

void strike(TSamples& out, int rate, float start, const std::vector<TMode>& modes)
{
    // A mode lasts 9.2 time constants, as e^-9.2 is about 0.0001: a decay of 0.5 s rings for 4.6
    // s. The buffer's end cuts it short, and a start past the end gives length 0 rather than an
    // unsigned wrap.
    const size_t first = frames(start, rate);
    for (const TMode& mode : modes) {
        // Ring until the mode has fallen below -80 dB.
        const size_t length = std::min(out.size() - std::min(out.size(), first), frames(mode.decay * 9.2f, rate));
        const float step = 2.0f * kPi * mode.frequency / float(rate);
        for (size_t i = 0; i < length; ++i) {
            const float t = float(i) / float(rate);
            out[first + i] += mode.amplitude * std::exp(-t / mode.decay) * std::sin(step * float(i));
        }
    }
}

// With attack 0.1 and decay 0.5, t = 0.05 gives 0.5 and t = 0.6 gives 1/e. An attack of 0 skips
// the division and starts at 1.
float attackDecay(float t, float attack, float decay)
{
    if (t < 0.0f)
        return 0.0f;
    if (t < attack)
        return t / attack;
    return std::exp(-(t - attack) / decay);
}

// The peak of 1 is at the middle: a length of 2 gives 0.5 at t = 0.5 and 1 at t = 1. `length` must
// be above 0.
float swell(float t, float length)
{
    if (t < 0.0f || t > length)
        return 0.0f;
    return 0.5f - 0.5f * std::cos(2.0f * kPi * t / length);
}

void pluck(TSamples& out, int rate, float start, float frequency, float seconds, float amplitude, float brightness,
           CNoise& noise)
{
    // The line's length sets the pitch in whole samples: 440 Hz at 44100 gives 100. Filling it
    // draws that many values from `noise`, which shifts whatever the caller draws next.
    const size_t period = std::max<size_t>(2, size_t(float(rate) / frequency));
    std::vector<float> line(period);
    // A soft pick: noise smoothed once, so the first period is not harsh.
    float previous = 0.0f;
    for (float& value : line) {
        const float x = noise.next();
        value = 0.5f * (x + previous);
        previous = x;
    }
    const size_t first = frames(start, rate);
    const size_t length = frames(seconds, rate);
    // Brightness 0 averages neighbouring samples equally and dulls the string fastest; 1 leaves
    // only the 0.996 loss per round.
    const float blend = 0.5f + 0.5f * brightness;
    size_t at = 0;
    for (size_t i = 0; i < length && first + i < out.size(); ++i) {
        const size_t next = (at + 1) % period;
        const float value = line[at];
        line[at] = 0.996f * (blend * value + (1.0f - blend) * line[next]);
        out[first + i] += amplitude * value;
        at = next;
    }
}

void mixLooped(TSamples& out, const TSamples& sound, size_t at, float gain)
{
    // Guards the remainder below against a size of 0. In a loop of 10, a sound of 4 at 8 lands on
    // 8, 9, 0 and 1.
    if (out.empty())
        return;
    for (size_t i = 0; i < sound.size(); ++i)
        out[(at + i) % out.size()] += gain * sound[i];
}

void normalise(TSamples& samples, float peak)
{
    float largest = 0.0f;
    for (float value : samples)
        largest = std::max(largest, std::fabs(value));
    // A silent buffer stays as it is, since there is nothing to divide by.
    if (largest <= 0.0f)
        return;
    const float scale = peak / largest;
    for (float& value : samples)
        value *= scale;
}

// The first and last samples are multiplied by 0. Fades longer than the buffer are cut to its
// size, and where the two overlap both gains apply.
void fadeEnds(TSamples& samples, int rate, float fadeIn, float fadeOut)
{
    const size_t in = std::min(samples.size(), frames(fadeIn, rate));
    for (size_t i = 0; i < in; ++i)
        samples[i] *= float(i) / float(in);
    const size_t out = std::min(samples.size(), frames(fadeOut, rate));
    for (size_t i = 0; i < out; ++i)
        samples[samples.size() - 1 - i] *= float(i) / float(out);
}

namespace {

// Delay lengths of the classic tuning at 44.1 kHz; the right channel's are a
// little longer so that the two sides differ.
constexpr int kCombDelays[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassDelays[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;

} // namespace

// Room sizes 0..1 give a feedback of 0.7 to 0.98; it must stay below 1 or the tail would never die
// away.
CReverb::CReverb(int rate, float roomSize, float damping)
    : feedback(0.7f + 0.28f * roomSize), damping(damping)
{
    // Scaling keeps the delay times the same at other rates: at 22050 the first comb holds 558
    // samples on the left and 569 on the right.
    const float scale = float(rate) / 44100.0f;
    for (int side = 0; side < 2; ++side) {
        for (int delay : kCombDelays) {
            TComb comb;
            comb.line.assign(size_t(float(delay + side * kStereoSpread) * scale), 0.0f);
            combs[side].push_back(comb);
        }
        for (int delay : kAllPassDelays) {
            TAllPass pass;
            pass.line.assign(size_t(float(delay + side * kStereoSpread) * scale), 0.0f);
            passes[side].push_back(pass);
        }
    }
}

float CReverb::comb(TComb& comb, float in)
{
    // The old sample is read before its place is refilled, so an input returns after one full trip
    // round the line. The low-pass in the feedback makes high tones fade sooner.
    const float out = comb.line[comb.at];
    comb.filtered = out * (1.0f - damping) + comb.filtered * damping;
    comb.line[comb.at] = in + comb.filtered * feedback;
    comb.at = (comb.at + 1) % comb.line.size();
    return out;
}

float CReverb::allPass(TAllPass& pass, float in)
{
    const float delayed = pass.line[pass.at];
    pass.line[pass.at] = in + delayed * 0.5f;
    pass.at = (pass.at + 1) % pass.line.size();
    return delayed - in;
}

// Both sides get the same input, and only their delay lengths make them differ. The input is
// scaled down because eight resonating combs are summed.
void CReverb::process(float in, float& left, float& right)
{
    float* outs[2] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        float sum = 0.0f;
        for (TComb& c : combs[side])
            sum += comb(c, in * 0.015f);
        for (TAllPass& pass : passes[side])
            sum = allPass(pass, sum);
        *outs[side] = sum;
    }
}

void reverberateLoop(TSamples& left, TSamples& right, int rate, float roomSize, float damping, float wet)
{
    CReverb reverb(rate, roomSize, damping);
    const size_t length = left.size();
    TSamples wetLeft(length), wetRight(length);
    // The first pass leaves the loop's tail in the delay lines; the second overwrites the wet
    // buffers with output that begins with that tail. The dry channels must stay untouched until
    // both passes are done.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < length; ++i) {
            float l = 0.0f, r = 0.0f;
            reverb.process(0.5f * (left[i] + right[i]), l, r);
            wetLeft[i] = l;
            wetRight[i] = r;
        }
    }
    for (size_t i = 0; i < length; ++i) {
        left[i] += wet * wetLeft[i];
        right[i] += wet * wetRight[i];
    }
}

// The buffer does not grow, so a caller who wants the tail to ring out adds silence at the end
// first, as dress does in Voices.cpp.
void reverberate(TSamples& samples, int rate, float roomSize, float wet)
{
    CReverb reverb(rate, roomSize, 0.4f);
    for (float& value : samples) {
        float l = 0.0f, r = 0.0f;
        reverb.process(value, l, r);
        value += wet * 0.5f * (l + r);
    }
}

} // namespace synth
