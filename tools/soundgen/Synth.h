#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The building blocks the sound recipes are made of: a seeded noise source,
// filters, envelopes, a plucked string, a reverb and the mixing of events
// into a buffer. Everything is plain float arithmetic on the samples in
// order, so a recipe with the same seed gives the same samples on every run.
namespace synth {

constexpr float kPi = 3.14159265f;

using TSamples = std::vector<float>;

// Samples of `seconds` at `rate`.
size_t frames(float seconds, int rate);

// White noise in -1..1 from a 32-bit xorshift generator: the C library's
// generator differs between platforms, this one does not.
class CNoise {
public:
    explicit CNoise(uint32_t seed);
    float next();
    // A value in from..to.
    float uniform(float from, float to);
    // Brown noise: white noise integrated with a leak, which keeps it near 0.
    float brown();

private:
    uint32_t state;
    float walk = 0.0f;
};

// A second-order filter in the usual cookbook forms.
class CBiquad {
public:
    static CBiquad lowPass(float frequency, float q, int rate);
    static CBiquad highPass(float frequency, float q, int rate);
    // Peak gain 1 at the centre frequency.
    static CBiquad bandPass(float frequency, float q, int rate);
    float process(float x);
    // A new centre or corner for a sweeping filter of the same kind.
    void retune(float frequency, int rate);

private:
    enum class EKind { Low, High, Band };
    CBiquad(EKind kind, float frequency, float q, int rate);
    void design(float frequency, int rate);

    EKind kind;
    float q;
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// A decaying sine: the ring of one mode of a struck body.
struct TMode {
    float frequency;
    float amplitude;
    // Seconds for the amplitude to fall to 1/e.
    float decay;
};

// Adds the modes, struck at `start` (seconds), into the buffer.
void strike(TSamples& out, int rate, float start, const std::vector<TMode>& modes);

// Rises over `attack` seconds, then falls exponentially with time constant
// `decay`.
float attackDecay(float t, float attack, float decay);
// 0 outside 0..length; a raised-cosine swell inside.
float swell(float t, float length);

// A plucked string (Karplus-Strong): `brightness` 0..1 sets how long the
// upper partials ring. Added into the buffer at `start`, `seconds` long.
void pluck(TSamples& out, int rate, float start, float frequency, float seconds, float amplitude, float brightness,
           CNoise& noise);

// Adds `sound` into `out` from sample `at`, wrapping round the end: the
// buffer is a loop, so what runs past its end sounds at its start.
void mixLooped(TSamples& out, const TSamples& sound, size_t at, float gain);

// Scales the buffer so that its largest sample is `peak`.
void normalise(TSamples& samples, float peak);
// Short fades at both ends, so that a one-shot sound starts and ends at 0.
void fadeEnds(TSamples& samples, int rate, float fadeIn, float fadeOut);

// A small stereo room (parallel combs into series all-passes, Schroeder's
// arrangement). Run over a loop twice, its tail wraps round seamlessly.
class CReverb {
public:
    CReverb(int rate, float roomSize, float damping);
    // One input sample to a left and right output (the wet part only).
    void process(float in, float& left, float& right);

private:
    struct TComb {
        std::vector<float> line;
        size_t at = 0;
        float filtered = 0;
    };
    struct TAllPass {
        std::vector<float> line;
        size_t at = 0;
    };
    float comb(TComb& comb, float in);
    static float allPass(TAllPass& pass, float in);

    std::vector<TComb> combs[2];
    std::vector<TAllPass> passes[2];
    float feedback;
    float damping;
};

// A stereo loop: the dry left and right channels plus what the reverb adds,
// the reverb run over the loop twice so that its tail at the end carries on
// into the start.
void reverberateLoop(TSamples& left, TSamples& right, int rate, float roomSize, float damping, float wet);

// A mono one-shot sound given a touch of room, its tail kept within the
// buffer.
void reverberate(TSamples& samples, int rate, float roomSize, float wet);

} // namespace synth
