#include "Music.h"

#include <cmath>
#include <vector>

using namespace synth;

namespace music {

namespace {

float midiFrequency(float note)
{
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// The loop being written: notes are placed by time and pan and wrap round
// its end.
class CLoopMix {
public:
    explicit CLoopMix(float seconds) : left(frames(seconds, kRate), 0.0f), right(left.size(), 0.0f) {}

    // pan -1 (left) .. 1 (right), at constant power.
    void add(const TSamples& sound, float start, float gain, float pan)
    {
        const float angle = (pan + 1.0f) * kPi / 4.0f;
        const size_t at = frames(start, kRate);
        mixLooped(left, sound, at, gain * std::cos(angle));
        mixLooped(right, sound, at, gain * std::sin(angle));
    }

    TStereo finish(float room, float damping, float wet, float peak)
    {
        reverberateLoop(left, right, kRate, room, damping, wet);
        // One scale for both sides keeps the balance.
        TSamples both = left;
        both.insert(both.end(), right.begin(), right.end());
        normalise(both, peak);
        std::copy(both.begin(), both.begin() + long(left.size()), left.begin());
        std::copy(both.begin() + long(left.size()), both.end(), right.begin());
        return {left, right};
    }

private:
    TSamples left;
    TSamples right;
};

// A bowed string section note: three players a little out of tune with
// each other, each with a slow vibrato of his own, a few harmonics falling
// off gently, a slow swell and a long release.
TSamples stringNote(float frequency, float seconds)
{
    const float attack = 1.2f;
    const float release = 1.5f;
    TSamples out(frames(seconds + release, kRate), 0.0f);
    for (int player = 0; player < 3; ++player) {
        const float tuning = frequency * (1.0f + 0.004f * float(player - 1));
        const float vibratoRate = 4.8f + 0.5f * float(player);
        float phase = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            const float t = float(i) / float(kRate);
            phase += 2.0f * kPi * tuning * (1.0f + 0.002f * std::sin(2.0f * kPi * vibratoRate * t)) / float(kRate);
            // Kept small, where floats are fine enough for a clean tone.
            phase = std::fmod(phase, 2.0f * kPi);
            float tone = 0.0f;
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                tone += std::sin(float(harmonic) * phase) / float(harmonic * harmonic);
            out[i] += tone / 3.0f;
        }
    }
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        const float rise = std::min(1.0f, t / attack);
        const float fall = t > seconds ? std::exp(-(t - seconds) / (release / 4.0f)) : 1.0f;
        out[i] *= rise * rise * fall;
    }
    return out;
}

TSamples luteNote(float frequency, CNoise& noise)
{
    TSamples out(frames(2.5f, kRate), 0.0f);
    pluck(out, kRate, 0.0f, frequency, 2.5f, 1.0f, 0.3f, noise);
    fadeEnds(out, kRate, 0.0f, 0.3f);
    return out;
}

// A wooden flute: a nearly pure tone with a little breath and a vibrato
// that grows as the note is held.
TSamples fluteNote(float frequency, float seconds, CNoise& noise)
{
    const float release = 0.25f;
    TSamples out(frames(seconds + release, kRate), 0.0f);
    CBiquad breath = CBiquad::bandPass(frequency * 2.0f, 3.0f, kRate);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        const float vibrato = 1.0f + 0.006f * std::min(1.0f, t / 0.6f) * std::sin(2.0f * kPi * 5.0f * t);
        phase += 2.0f * kPi * frequency * vibrato / float(kRate);
        const float tone = std::sin(phase) + 0.25f * std::sin(2.0f * phase) + 0.08f * std::sin(3.0f * phase);
        const float envelope = std::min(1.0f, t / 0.08f) * (t > seconds ? std::exp(-(t - seconds) / 0.08f) : 1.0f);
        out[i] = envelope * (tone + 0.3f * breath.process(noise.next()));
    }
    return out;
}

struct TMelodyNote {
    float note;
    float beat;
    float beats;
};

// A skin drum: a pitch that sags as the skin settles, the slap of the
// beater and a couple of the skin's higher modes.
TSamples drumHit(float pitch, float decay, float slap, CNoise& noise)
{
    TSamples out(frames(decay * 7.0f + 0.05f, kRate), 0.0f);
    CBiquad skin = CBiquad::lowPass(900.0f, 0.7f, kRate);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        const float frequency = pitch * (1.0f + 0.8f * std::exp(-t / 0.025f));
        phase += 2.0f * kPi * frequency / float(kRate);
        const float body = std::sin(phase) + 0.3f * std::sin(1.59f * phase) * std::exp(-t / 0.05f) +
                           0.15f * std::sin(2.14f * phase) * std::exp(-t / 0.03f);
        out[i] = body * std::exp(-t / decay) + slap * std::exp(-t / 0.012f) * skin.process(noise.next());
    }
    return out;
}

TSamples stickClick(CNoise& noise)
{
    TSamples out(frames(0.08f, kRate), 0.0f);
    strike(out, kRate, 0.0f, {{1200.0f, 0.6f, 0.008f}, {2750.0f, 0.4f, 0.005f}});
    CBiquad crack = CBiquad::highPass(3000.0f, 0.7f, kRate);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += 0.3f * std::exp(-float(i) / float(kRate) / 0.002f) * crack.process(noise.next());
    return out;
}

// A low horn: a brassy tone whose brightness follows its loudness.
TSamples hornNote(float frequency, float seconds)
{
    const float release = 0.6f;
    TSamples out(frames(seconds + release, kRate), 0.0f);
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        const float level = std::min(1.0f, t / 0.35f) * (t > seconds ? std::exp(-(t - seconds) / 0.15f) : 1.0f);
        phase += 2.0f * kPi * frequency * (1.0f + 0.003f * std::sin(2.0f * kPi * 4.5f * t)) / float(kRate);
        phase = std::fmod(phase, 2.0f * kPi);
        float tone = 0.0f;
        for (int harmonic = 1; harmonic <= 10; ++harmonic)
            tone += std::sin(float(harmonic) * phase) * std::pow(0.3f + 0.45f * level, float(harmonic - 1));
        out[i] = level * tone;
    }
    return out;
}

} // namespace

TStereo valleyAir(uint32_t seed)
{
    CNoise noise(seed);
    const float beat = 60.0f / 76.0f;
    const float bar = 4.0f * beat;
    // Sixteen bars in D dorian; the last bar's A major leads back to the
    // first bar's D minor.
    const std::vector<std::vector<float>> chords = {
        {50, 62, 65, 69}, {46, 62, 65, 70}, {41, 60, 65, 69}, {48, 60, 64, 67},
        {50, 62, 65, 69}, {46, 62, 65, 70}, {43, 62, 67, 70}, {45, 61, 64, 69},
        {50, 62, 65, 69}, {46, 62, 65, 70}, {41, 60, 65, 69}, {48, 60, 64, 67},
        {43, 62, 67, 70}, {50, 62, 65, 69}, {48, 60, 64, 67}, {45, 61, 64, 69}};
    CLoopMix mix(bar * float(chords.size()));
    // The lute picks the chord in eighths: these steps through its notes.
    const int pattern[] = {0, 2, 3, 1, 3, 2, 1, 2};
    for (size_t b = 0; b < chords.size(); ++b) {
        const std::vector<float>& chord = chords[b];
        const float start = bar * float(b);
        for (size_t n = 0; n < chord.size(); ++n) {
            const TSamples note = stringNote(midiFrequency(chord[n]), bar);
            mix.add(note, start, n == 0 ? 0.11f : 0.06f, n % 2 == 0 ? -0.35f : 0.35f);
        }
        for (int step = 0; step < 8; ++step) {
            const float note = chord[size_t(pattern[step])] + (pattern[step] == 0 ? 12.0f : 0.0f);
            const float swing = step % 2 == 1 ? 0.04f * beat : 0.0f;
            const float accent = step == 0 ? 0.32f : 0.2f + 0.05f * noise.next();
            mix.add(luteNote(midiFrequency(note), noise), start + float(step) * beat / 2.0f + swing, accent, 0.4f);
        }
    }
    // The flute answers in the second half of each eight-bar phrase.
    const std::vector<TMelodyNote> melody = {
        {74, 16, 2}, {76, 18, 1}, {77, 19, 1}, {74, 20, 3}, {72, 23, 1}, {70, 24, 2}, {74, 26, 1}, {79, 27, 1},
        {76, 28, 2}, {73, 30, 2},
        {79, 48, 2}, {77, 50, 1}, {74, 51, 1}, {77, 52, 2}, {76, 54, 1}, {74, 55, 1}, {76, 56, 2}, {72, 58, 1},
        {76, 59, 1}, {73, 60, 2}, {69, 62, 2}};
    for (const TMelodyNote& note : melody)
        mix.add(fluteNote(midiFrequency(note.note), note.beats * beat * 0.95f, noise), note.beat * beat, 0.22f, -0.25f);
    return mix.finish(0.8f, 0.5f, 0.9f, 0.6f);
}

TStereo battleDrums(uint32_t seed)
{
    CNoise noise(seed);
    const float beat = 60.0f / 100.0f;
    const float step = beat / 4.0f;
    const int bars = 16;
    CLoopMix mix(float(bars) * 4.0f * beat);
    // Sixteenth steps of one bar: the war drum's march, the two side drums
    // answering each other, and the sticks keeping time.
    const std::vector<int> big = {0, 6, 8, 14};
    const std::vector<int> sides = {4, 12};
    const std::vector<int> sticks = {2, 6, 10, 14};
    // Tiny pushes and drags, so the drummers sound like people.
    const auto when = [&](int barIndex, int at) {
        return (float(barIndex) * 16.0f + float(at)) * step + noise.uniform(-0.004f, 0.004f);
    };
    for (int b = 0; b < bars; ++b) {
        for (int at : big) {
            const float velocity = (at == 14 ? 0.55f : 1.0f) * noise.uniform(0.85f, 1.0f);
            mix.add(drumHit(52.0f, 0.35f, 0.6f, noise), when(b, at), 0.9f * velocity, 0.0f);
        }
        for (size_t s = 0; s < sides.size(); ++s)
            mix.add(drumHit(s == 0 ? 140.0f : 110.0f, 0.15f, 0.8f, noise), when(b, sides[s]),
                    0.45f * noise.uniform(0.85f, 1.0f), s == 0 ? -0.5f : 0.5f);
        for (int at : sticks)
            mix.add(stickClick(noise), when(b, at), 0.18f * noise.uniform(0.7f, 1.0f), 0.3f);
        // Every fourth bar ends in a roll on the side drums, growing.
        if (b % 4 == 3) {
            for (int at = 8; at < 16; ++at)
                mix.add(drumHit(at % 2 == 0 ? 140.0f : 110.0f, 0.12f, 0.8f, noise), when(b, at),
                        0.2f + 0.04f * float(at - 8), at % 2 == 0 ? -0.5f : 0.5f);
        }
        // From the second half the low strings drive on in eighths.
        if (b >= 8) {
            for (int at = 0; at < 16; at += 2)
                mix.add(hornNote(midiFrequency(38), step * 1.2f), when(b, at), at % 8 == 0 ? 0.07f : 0.045f, -0.2f);
        }
    }
    // The horns: a long ominous fifth, and later a call.
    mix.add(hornNote(midiFrequency(38), 8.0f * beat), 0.0f, 0.12f, -0.3f);
    mix.add(hornNote(midiFrequency(45), 8.0f * beat), 0.0f, 0.08f, 0.3f);
    const std::vector<TMelodyNote> call = {{50, 32, 2}, {53, 34, 2}, {57, 36, 4}, {55, 40, 2}, {53, 42, 2},
                                           {50, 44, 4}, {50, 48, 2}, {53, 50, 1}, {57, 51, 1}, {62, 52, 4},
                                           {60, 56, 2}, {57, 58, 2}, {52, 60, 4}};
    for (const TMelodyNote& note : call)
        mix.add(hornNote(midiFrequency(note.note), note.beats * beat * 0.9f), note.beat * beat, 0.09f, -0.3f);
    return mix.finish(0.85f, 0.4f, 0.7f, 0.8f);
}

TStereo titleTheme(uint32_t seed)
{
    CNoise noise(seed);
    const float beat = 1.0f; // sixty to the minute
    const float bar = 4.0f * beat;
    // Eight slow bars in D minor under a horn call; the last bar's A major
    // leads back to the first.
    const std::vector<std::vector<float>> chords = {{38, 57, 62, 65}, {34, 58, 62, 65}, {36, 55, 60, 64},
                                                    {33, 57, 61, 64}, {38, 57, 62, 65}, {31, 55, 62, 67},
                                                    {34, 53, 58, 62}, {33, 55, 61, 64}};
    CLoopMix mix(bar * float(chords.size()));
    for (size_t b = 0; b < chords.size(); ++b) {
        const float start = bar * float(b);
        for (size_t n = 0; n < chords[b].size(); ++n)
            mix.add(stringNote(midiFrequency(chords[b][n]), bar), start, n == 0 ? 0.12f : 0.06f,
                    n % 2 == 0 ? -0.4f : 0.4f);
        // A distant war drum on the first and third beats.
        for (int at : {0, 2})
            mix.add(drumHit(50.0f, 0.5f, 0.4f, noise), start + float(at) * beat, 0.5f * noise.uniform(0.85f, 1.0f),
                    0.1f);
    }
    const std::vector<TMelodyNote> call = {{62, 0, 3},  {65, 3, 1},  {69, 4, 4},  {67, 8, 2},  {65, 10, 2},
                                           {64, 12, 4}, {62, 16, 3}, {65, 19, 1}, {70, 20, 4}, {69, 24, 2},
                                           {67, 26, 2}, {64, 28, 2}, {61, 30, 2}};
    for (const TMelodyNote& note : call)
        mix.add(hornNote(midiFrequency(note.note), note.beats * beat * 0.92f), note.beat * beat, 0.1f, -0.2f);
    return mix.finish(0.85f, 0.45f, 0.8f, 0.65f);
}

} // namespace music
