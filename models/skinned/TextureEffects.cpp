/*
 * Runs a model's animated texture offsets in two halves that meet in the shader. On the playing
 * side, the definitions gathered by addTextureEffect yield one state each, advanceTextureEffects
 * turns elapsed time into a frame value, and getTextureEffectValues packs those values into four
 * floats. On the loading side, the reader matches faces from an XML file to mesh faces by position
 * and writes a step size per vertex. Both halves know an effect by its index in the same list, so
 * that list must keep its order once states or sizes were made from it.
 */
#include "models/skinned/TextureEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/Random.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// How far a corner in the file may lie from the mesh vertex it names.
constexpr float kCornerTolerance = 0.001f;

} // namespace

bool addTextureEffect(std::vector<TTextureEffectDef>& effects, const TTextureEffectDef& effect, const std::string& modelName)
{
    if (effect.frames.empty()) {
        logWarning("TextureEffects: a texture effect of model '%s' has no frames; it is ignored", modelName.c_str());
        return false;
    }
    if (int(effects.size()) >= kMaxTextureEffects) {
        logWarning("TextureEffects: model '%s' declares more than %d texture effects; the others are ignored",
                   modelName.c_str(), kMaxTextureEffects);
        return false;
    }
    effects.push_back(effect);
    return true;
}

std::vector<TTextureEffectState> createTextureEffectStates(const std::vector<TTextureEffectDef>& effects)
{
    std::vector<TTextureEffectState> states;
    states.reserve(effects.size());
    for (const TTextureEffectDef& effect : effects) {
        TTextureEffectState state;
        // The phase is counted in frames, so play begins within frames[0] at any speed. The
        // state's frame value stays 0 until the first advance looks it up.
        state.time = float(randomNumber()) / float(RANDOM_MAX);
        state.speed = effect.speed;
        state.vertical = effect.vertical;
        states.push_back(state);
    }
    return states;
}

void advanceTextureEffects(const std::vector<TTextureEffectDef>& effects, std::vector<TTextureEffectState>& states,
                           float elapsed)
{
    // States and definitions are paired by index; the shorter list sets the bound.
    const size_t count = std::min(effects.size(), states.size());
    for (size_t i = 0; i < count; ++i) {
        const std::vector<int32_t>& frames = effects[i].frames;
        if (frames.empty())
            continue;
        TTextureEffectState& state = states[i];
        // Time counts frames, not seconds: a speed of 8 and 0.25 seconds move it by 2.
        state.time += elapsed * state.speed;
        // A negative speed runs below 0: it wraps the same way, into the first frame.
        if (state.time >= float(frames.size()) || state.time < 0.0f || !std::isfinite(state.time))
            state.time = std::isfinite(state.time) ? state.time - std::floor(state.time) : 0.0f;
        // With 4 frames, a time of 3.9 shows frames[3], and 4.3 has wrapped to 0.3 and shows
        // frames[0]. The min is needed after the wrap too: a tiny negative time can round to
        // exactly 1.0, which would index past a sequence of one frame.
        const size_t frame = std::min(size_t(state.time), frames.size() - 1);
        state.frame = frames[frame];
    }
}

std::array<float, 4> getTextureEffectValues(const std::vector<TTextureEffectState>& states)
{
    std::array<float, 4> values{};
    // A vertical state 1 lands in component 3, the last one; the bound on i keeps further states
    // from writing past it.
    for (size_t i = 0; i < states.size() && i < size_t(kMaxTextureEffects); ++i)
        values[2 * i + (states[i].vertical ? 1 : 0)] = float(states[i].frame);
    return values;
}

// Only references are kept, so all four containers must outlive the reader.
CTextureEffectsReader::CTextureEffectsReader(const std::vector<TPoint>& positions, const std::vector<TFace>& faces,
                                             const std::vector<TTextureEffectDef>& effects, std::vector<TEffectSizes>& sizes)
    : positions(positions), faces(faces), effects(effects), sizes(sizes)
{
}

void CTextureEffectsReader::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "effects") {
        currentEffect = 0;
    } else if (name == "effect") {
        // The running number is the fallback, so an effect without an id continues from the one
        // before: after id 0 comes 1.
        currentEffect = attributes.getInt("id", currentEffect);
    } else if (name == "face") {
        const TPoint corners[3] = {attributes.getPoint("p1"), attributes.getPoint("p2"), attributes.getPoint("p3")};
        const int face = findFace(corners);
        if (face >= 0)
            tagFace(face);
    }
}

void CTextureEffectsReader::endElement(const std::string& name)
{
    // The next effect without an id takes the one after; an id at the top of
    // the range has no next one.
    if (name == "effect" && currentEffect < std::numeric_limits<int>::max())
        ++currentEffect;
}

int CTextureEffectsReader::findFace(const TPoint corners[3]) const
{
    for (size_t face = 0; face < faces.size(); ++face) {
        // Marks the face's corners already taken, so that two file corners at nearly the same
        // point need two different corners of the face. The order of the corners does not matter.
        bool used[3] = {false, false, false};
        int matched = 0;
        // Stops at the first corner without a partner: if corner 0 finds none, matched is still 0
        // when corner becomes 1.
        for (int corner = 0; corner < 3 && matched == corner; ++corner) {
            for (int k = 0; k < 3; ++k) {
                // An index outside the positions never matches, so a face that is found has three
                // valid vertices and tagFace can index with them directly.
                const int vertex = faces[face][size_t(k)];
                if (used[k] || vertex < 0 || size_t(vertex) >= positions.size() ||
                    positions[size_t(vertex)].distance(corners[corner]) > kCornerTolerance)
                    continue;
                used[k] = true;
                ++matched;
                break;
            }
        }
        if (matched == 3)
            return int(face);
    }
    return -1;
}

void CTextureEffectsReader::tagFace(int face)
{
    // The id comes from the file and may be any number; it must fit both the slots of a vertex and
    // the declared effects before it serves as an index.
    const bool known = currentEffect >= 0 && currentEffect < kMaxTextureEffects && size_t(currentEffect) < effects.size();
    for (int vertex : faces[size_t(face)]) {
        if (!known) {
            logWarning("Invalid effect id %d", currentEffect);
            continue;
        }
        // Only this effect's slot is written, so a vertex shared by faces of both effects keeps
        // both sizes.
        sizes[size_t(vertex)][size_t(currentEffect)] = effects[size_t(currentEffect)].size;
    }
}
