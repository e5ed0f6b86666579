#include "Effects.h"

#include <algorithm>
#include <cmath>

using namespace synth;

namespace effects {

namespace {

TSamples silence(float seconds)
{
    return TSamples(frames(seconds, kRate), 0.0f);
}

// Filtered noise that starts at once and dies away exponentially: the
// rustle, thud or hiss part of an impact.
void burst(TSamples& out, float start, float decay, float amplitude, CBiquad filter, CNoise& noise)
{
    const size_t first = frames(start, kRate);
    const size_t length = frames(decay * 8.0f, kRate);
    for (size_t i = 0; i < length && first + i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        out[first + i] += amplitude * std::exp(-t / decay) * filter.process(noise.next());
    }
}

// A sine whose pitch drops from `from` to `to` over `glide` seconds: the
// thump of a skin or of the ground.
void thump(TSamples& out, float start, float from, float to, float glide, float decay, float amplitude)
{
    const size_t first = frames(start, kRate);
    const size_t length = frames(decay * 8.0f, kRate);
    float phase = 0.0f;
    for (size_t i = 0; i < length && first + i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        const float frequency = to + (from - to) * std::exp(-t / glide);
        phase += 2.0f * kPi * frequency / float(kRate);
        out[first + i] += amplitude * std::exp(-t / decay) * std::sin(phase);
    }
}

// Short crisp ticks scattered over a span: grit, dry grass, embers.
void grains(TSamples& out, float from, float to, int count, float amplitude, float corner, CNoise& noise)
{
    for (int i = 0; i < count; ++i) {
        const float at = noise.uniform(from, to);
        const float level = amplitude * noise.uniform(0.2f, 1.0f);
        burst(out, at, noise.uniform(0.0004f, 0.0015f), level, CBiquad::highPass(corner, 0.7f, kRate), noise);
    }
}

// Runs the filter round a loop twice and keeps the second pass, so that its
// state at the end leads into the start without a step.
TSamples circularFilter(const TSamples& in, CBiquad filter)
{
    TSamples out(in.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = filter.process(in[i]);
    }
    return out;
}

TSamples loopNoise(size_t length, CNoise& noise)
{
    TSamples samples(length);
    for (float& value : samples)
        value = noise.next();
    return samples;
}

TSamples finish(TSamples samples, float peak, float room = 0.0f, float wet = 0.0f)
{
    if (wet > 0.0f)
        reverberate(samples, kRate, room, wet);
    fadeEnds(samples, kRate, 0.0005f, 0.05f);
    normalise(samples, peak);
    return samples;
}

} // namespace

TSamples bladeClash(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(1.2f);
    // Two blades, each a free steel bar: its modes stand at the bar's
    // inharmonic ratios, the higher ones dying sooner.
    const float ratios[] = {1.0f, 2.756f, 5.404f, 8.933f};
    for (float fundamental : {noise.uniform(780.0f, 980.0f), noise.uniform(1050.0f, 1250.0f)}) {
        std::vector<TMode> modes;
        for (float ratio : ratios) {
            const float frequency = fundamental * ratio;
            if (frequency < 10000.0f)
                modes.push_back({frequency, noise.uniform(0.3f, 1.0f) / std::sqrt(ratio), 0.3f / std::pow(ratio, 0.7f)});
        }
        strike(out, kRate, 0.0f, modes);
    }
    // The edge meeting edge, then a short scrape as they slide.
    burst(out, 0.0f, 0.0015f, 1.2f, CBiquad::highPass(2500.0f, 0.7f, kRate), noise);
    CBiquad scrape = CBiquad::bandPass(3200.0f, 4.0f, kRate);
    const float scrapeLength = noise.uniform(0.08f, 0.16f);
    for (size_t i = 0; i < frames(scrapeLength, kRate); ++i) {
        const float t = float(i) / float(kRate);
        scrape.retune(3200.0f - 1400.0f * t / scrapeLength, kRate);
        out[i] += 0.5f * swell(t, scrapeLength) * scrape.process(noise.next());
    }
    return finish(out, 0.9f, 0.3f, 0.15f);
}

TSamples shieldBlock(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.7f);
    // The board's modes are low and heavily damped; the iron rim adds a
    // faint ring.
    const float size = noise.uniform(0.9f, 1.1f);
    strike(out, kRate, 0.0f,
           {{140.0f * size, 1.0f, 0.09f},
            {310.0f * size, 0.8f, 0.06f},
            {520.0f * size, 0.6f, 0.045f},
            {790.0f * size, 0.4f, 0.03f},
            {1150.0f * size, 0.3f, 0.02f},
            {1650.0f * size, 0.12f, 0.18f},
            {4100.0f * size, 0.08f, 0.12f}});
    burst(out, 0.0f, 0.015f, 0.9f, CBiquad::lowPass(1200.0f, 0.7f, kRate), noise);
    burst(out, 0.0f, 0.002f, 0.5f, CBiquad::highPass(3000.0f, 0.7f, kRate), noise);
    grains(out, 0.005f, 0.05f, 6, 0.15f, 2000.0f, noise);
    return finish(out, 0.9f, 0.3f, 0.15f);
}

TSamples fleshHit(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.45f);
    const float weight = noise.uniform(0.85f, 1.15f);
    thump(out, 0.0f, 110.0f * weight, 60.0f * weight, 0.03f, 0.06f, 1.0f);
    burst(out, 0.0f, 0.04f, 0.8f, CBiquad::lowPass(700.0f, 0.7f, kRate), noise);
    // The slap of leather and cloth.
    burst(out, 0.0f, 0.008f, 0.5f, CBiquad::bandPass(1800.0f, 1.5f, kRate), noise);
    burst(out, 0.004f, 0.02f, 0.15f, CBiquad::bandPass(3200.0f, 1.0f, kRate), noise);
    return finish(out, 0.9f, 0.2f, 0.1f);
}

TSamples bowRelease(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.7f);
    // The string snaps forward and rings briefly against the limbs.
    TSamples string = silence(0.7f);
    pluck(string, kRate, 0.0f, noise.uniform(95.0f, 125.0f), 0.6f, 1.0f, 0.4f, noise);
    for (size_t i = 0; i < string.size(); ++i)
        out[i] += 0.8f * string[i] * std::exp(-float(i) / float(kRate) / 0.09f);
    thump(out, 0.0f, 90.0f, 55.0f, 0.02f, 0.03f, 0.5f);
    burst(out, 0.0f, 0.002f, 0.4f, CBiquad::highPass(2000.0f, 0.7f, kRate), noise);
    // The arrow leaving: air torn past the fletching, rising and fading.
    CBiquad air = CBiquad::bandPass(700.0f, 2.0f, kRate);
    const float flight = noise.uniform(0.3f, 0.4f);
    const size_t start = frames(0.01f, kRate);
    for (size_t i = 0; i < frames(flight, kRate); ++i) {
        const float t = float(i) / float(kRate);
        air.retune(700.0f + 2000.0f * t / flight, kRate);
        out[start + i] += 0.45f * swell(t, flight) * air.process(noise.next());
    }
    return finish(out, 0.85f);
}

TSamples arrowHit(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.5f);
    burst(out, 0.0f, 0.0012f, 1.0f, CBiquad::highPass(3000.0f, 0.7f, kRate), noise);
    burst(out, 0.0f, 0.025f, 0.8f, CBiquad::lowPass(900.0f, 0.7f, kRate), noise);
    thump(out, 0.0f, 140.0f, 100.0f, 0.02f, 0.04f, 0.6f);
    // The shaft left quivering.
    const float shaft = noise.uniform(190.0f, 260.0f);
    strike(out, kRate, 0.002f, {{shaft, 0.3f, 0.12f}, {shaft * 2.756f, 0.12f, 0.06f}});
    // The game plays it flat, at full volume wherever the arrow strikes, so
    // it is kept below the blows heard from near by.
    return finish(out, 0.5f, 0.2f, 0.1f);
}

TSamples footstep(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.3f);
    // Heel, then the roll onto the toe through short grass and grit.
    burst(out, 0.0f, 0.025f, 1.0f, CBiquad::lowPass(noise.uniform(450.0f, 750.0f), 0.7f, kRate), noise);
    thump(out, 0.0f, 85.0f, 65.0f, 0.01f, 0.02f, 0.4f);
    const float toe = noise.uniform(0.045f, 0.075f);
    burst(out, toe, 0.03f, 0.45f, CBiquad::bandPass(1400.0f, 0.8f, kRate), noise);
    grains(out, 0.0f, toe + 0.06f, 10, 0.25f, 3000.0f, noise);
    return finish(out, 0.6f);
}

TSamples hoof(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.35f);
    // A heavy animal on turf: a deep thump, the hard wall of the hoof and
    // a spray of soil.
    thump(out, 0.0f, 75.0f, 52.0f, 0.015f, 0.045f, 1.0f);
    burst(out, 0.0f, 0.03f, 0.8f, CBiquad::lowPass(500.0f, 0.7f, kRate), noise);
    const float hard = noise.uniform(0.9f, 1.1f);
    strike(out, kRate, 0.0f, {{420.0f * hard, 0.3f, 0.015f}, {980.0f * hard, 0.2f, 0.01f}});
    grains(out, 0.01f, 0.12f, 12, 0.2f, 2500.0f, noise);
    return finish(out, 0.75f);
}

TSamples deathCry(uint32_t seed)
{
    CNoise noise(seed);
    const float length = 1.3f;
    TSamples out = silence(length);
    // A man's cry: a pulse train from the throat, its pitch jumping up as
    // he is struck and sinking as his breath goes, through the resonances
    // of an open "ah" closing to "oh".
    const float pitch = noise.uniform(0.85f, 1.15f);
    const float formantGain[] = {1.0f, 0.6f, 0.25f, 0.12f};
    const float formantQ[] = {8.0f, 10.0f, 14.0f, 14.0f};
    std::vector<CBiquad> formants;
    for (int k = 0; k < 4; ++k)
        formants.push_back(CBiquad::bandPass(700.0f, formantQ[k], kRate));
    float phase = 0.0f;
    bool evenCycle = false;
    float drift = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / float(kRate);
        if (i % 64 == 0) {
            const float close = std::min(1.0f, t / length);
            const float targets[] = {760.0f - 260.0f * close, 1180.0f - 300.0f * close, 2550.0f, 3500.0f};
            for (int k = 0; k < 4; ++k)
                formants[size_t(k)].retune(targets[k], kRate);
        }
        drift = 0.999f * drift + 0.001f * noise.next();
        const float contour = t < 0.12f ? 180.0f + 50.0f * t / 0.12f : 230.0f * std::exp(-(t - 0.12f) / 1.1f);
        const float frequency = pitch * contour * (1.0f + 0.03f * std::sin(2.0f * kPi * 5.5f * t) + 2.0f * drift);
        phase += frequency / float(kRate);
        if (phase >= 1.0f) {
            phase -= 1.0f;
            evenCycle = !evenCycle;
        }
        // A glottal pulse: a quick opening, a sharp closure. While he
        // screams every other pulse is weaker: the rasp of a strained voice.
        const float pulse = phase < 0.6f ? 0.5f - 0.5f * std::cos(kPi * phase / 0.6f) : std::cos(kPi * (phase - 0.6f) / 0.8f);
        const float rasp = evenCycle && t < 0.6f ? 0.7f : 1.0f;
        const float breath = (0.1f + 0.25f * t / length) * noise.next();
        const float source = rasp * (pulse - 0.5f) + breath;
        float voiced = 0.0f;
        for (int k = 0; k < 4; ++k)
            voiced += formantGain[k] * formants[size_t(k)].process(source);
        out[i] = voiced * attackDecay(t, 0.04f, 0.5f);
    }
    return finish(out, 0.85f, 0.3f, 0.12f);
}

TSamples spellCast(uint32_t seed)
{
    CNoise noise(seed);
    const float length = 1.6f;
    TSamples out = silence(length + 0.6f);
    // A chord of pure tones rising an octave and shimmering, over a rush
    // of air, with sparks of high bells.
    const float root = noise.uniform(300.0f, 360.0f);
    const float ratios[] = {1.0f, 1.003f, 1.5f, 2.0f, 2.004f, 3.0f};
    float phases[6] = {};
    CBiquad air = CBiquad::bandPass(400.0f, 2.0f, kRate);
    for (size_t i = 0; i < frames(length, kRate); ++i) {
        const float t = float(i) / float(kRate);
        const float rise = std::pow(2.0f, t / length);
        float tone = 0.0f;
        for (int k = 0; k < 6; ++k) {
            phases[k] += 2.0f * kPi * root * ratios[k] * rise / float(kRate);
            tone += std::sin(phases[k]) / (1.0f + float(k) * 0.4f);
        }
        const float tremolo = 1.0f - 0.3f * (0.5f + 0.5f * std::sin(2.0f * kPi * 11.0f * t));
        const float envelope = t < 1.0f ? t : std::exp(-(t - 1.0f) / 0.2f);
        if (i % 64 == 0)
            air.retune(400.0f + 2600.0f * t / length, kRate);
        out[i] += 0.25f * envelope * tremolo * tone + 0.35f * swell(t, length) * air.process(noise.next());
    }
    for (int spark = 0; spark < 24; ++spark)
        strike(out, kRate, noise.uniform(0.3f, 1.5f), {{noise.uniform(3000.0f, 7000.0f), 0.08f, 0.03f}});
    return finish(out, 0.8f, 0.6f, 0.35f);
}

TSamples spellFizzle(uint32_t seed)
{
    CNoise noise(seed);
    TSamples out = silence(0.8f);
    // The power gathers and gutters out: a falling tone that sputters.
    float phase = 0.0f;
    float gate = 0.0f;
    for (size_t i = 0; i < frames(0.6f, kRate); ++i) {
        const float t = float(i) / float(kRate);
        phase += 2.0f * kPi * (150.0f + 550.0f * std::exp(-t / 0.15f)) / float(kRate);
        if (i % 300 == 0)
            gate = noise.next() > -0.2f ? 1.0f : 0.1f;
        out[i] += 0.6f * gate * std::exp(-t / 0.25f) * std::sin(phase);
    }
    grains(out, 0.0f, 0.5f, 18, 0.5f, 1500.0f, noise);
    return finish(out, 0.6f, 0.3f, 0.15f);
}

TSamples fireCrackle(uint32_t seed)
{
    CNoise noise(seed);
    // Long enough that the pattern of pops is not heard coming round.
    const float length = 9.0f;
    const size_t count = frames(length, kRate);
    // The roar of the flames, breathing slowly; the rates fit the loop a
    // whole number of times.
    TSamples out = circularFilter(loopNoise(count, noise), CBiquad::lowPass(280.0f, 0.7f, kRate));
    const TSamples hiss = circularFilter(loopNoise(count, noise), CBiquad::highPass(4000.0f, 0.7f, kRate));
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(kRate);
        const float breathing = 0.7f + 0.2f * std::sin(2.0f * kPi * 2.0f * t / length) +
                                0.1f * std::sin(2.0f * kPi * 5.0f * t / length + 1.0f);
        out[i] = 0.6f * breathing * out[i] + 0.03f * breathing * hiss[i];
    }
    // Pops of sap and snaps of wood, a few bursting in quick runs.
    const int pops = int(length * 11.0f);
    for (int p = 0; p < pops; ++p) {
        const size_t at = size_t(noise.uniform(0.0f, 1.0f) * float(count - 1));
        const int run = noise.next() > 0.7f ? int(noise.uniform(3.0f, 6.0f)) : 1;
        TSamples pop = silence(0.05f);
        for (int k = 0; k < run; ++k) {
            const float level = std::pow(noise.uniform(0.1f, 1.0f), 3.0f);
            burst(pop, float(k) * noise.uniform(0.002f, 0.006f), noise.uniform(0.0006f, 0.002f), level,
                  CBiquad::highPass(noise.uniform(1200.0f, 2500.0f), 0.7f, kRate), noise);
        }
        mixLooped(out, pop, at, 1.0f);
    }
    normalise(out, 0.7f);
    return out;
}

TSamples millTurning(uint32_t seed)
{
    CNoise noise(seed);
    const float length = kSailTurnSeconds;
    const size_t count = frames(length, kRate);
    // The millstone's low grinding rumble.
    TSamples out = circularFilter(loopNoise(count, noise), CBiquad::lowPass(120.0f, 0.7f, kRate));
    const TSamples wind = circularFilter(loopNoise(count, noise), CBiquad::lowPass(500.0f, 0.7f, kRate));
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / float(kRate);
        // Each of the four sails sweeps past the tower once a turn.
        const float sweep = std::pow(0.5f + 0.5f * std::cos(2.0f * kPi * 4.0f * t / length), 3.0f);
        out[i] = 1.2f * out[i] * (0.9f + 0.1f * sweep) + 0.5f * sweep * wind[i];
    }
    // The wooden cogs knocking as the great wheel turns them.
    const int teeth = 48;
    for (int tooth = 0; tooth < teeth; ++tooth) {
        TSamples knock = silence(0.1f);
        const float grain = noise.uniform(0.95f, 1.05f);
        strike(knock, kRate, 0.0f, {{380.0f * grain, 0.6f, 0.02f}, {820.0f * grain, 0.4f, 0.012f},
                                    {1350.0f * grain, 0.2f, 0.008f}});
        const float at = (float(tooth) + noise.uniform(-0.05f, 0.05f)) * length / float(teeth);
        mixLooped(out, knock, frames(std::max(0.0f, at), kRate), 0.25f * noise.uniform(0.7f, 1.0f));
    }
    // Twice a turn the shaft groans in its bearing: stick-slip pulses rung
    // through the beam's resonances.
    for (float start : {1.0f, 5.2f}) {
        const float groan = noise.uniform(0.6f, 0.9f);
        TSamples creak = silence(groan + 0.1f);
        std::vector<CBiquad> beam = {CBiquad::bandPass(560.0f, 8.0f, kRate), CBiquad::bandPass(1250.0f, 8.0f, kRate),
                                     CBiquad::bandPass(2300.0f, 8.0f, kRate)};
        float phase = 0.0f;
        for (size_t i = 0; i < creak.size(); ++i) {
            const float t = float(i) / float(kRate);
            const float rate = 25.0f + 35.0f * std::sin(kPi * std::min(1.0f, t / groan));
            phase += rate / float(kRate);
            const float impulse = phase >= 1.0f ? 1.0f : 0.0f;
            phase -= std::floor(phase);
            float rung = 0.0f;
            for (CBiquad& mode : beam)
                rung += mode.process(impulse);
            creak[i] = swell(t, groan) * rung;
        }
        mixLooped(out, creak, frames(start, kRate), 2.0f);
    }
    normalise(out, 0.7f);
    return out;
}

} // namespace effects
