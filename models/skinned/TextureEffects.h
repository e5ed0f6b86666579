#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

// Texture effects: animated texture offsets on some faces of a skinned mesh
// (flickering eyes, running water on a cloak). The model definition declares
// each effect: a frame sequence played at a speed, a step size and a
// direction; "texture_effects.xml" beside the model tags the faces that move;
// every instance plays each effect from its own random phase, and the skin
// shader shifts the tagged vertices' texture coordinates by frame x size.

// One declared effect. Its id is its place among the model's effects.
struct TTextureEffectDef {
    float speed = 1.0f; // frames per second
    std::vector<int32_t> frames;
    float size = 0.125f; // texture offset of one frame step
    bool vertical = false;
};

// One instance's playing state of an effect.
struct TTextureEffectState {
    float time = 0.0f; // in frames
    float speed = 0.0f;
    int32_t frame = 0; // the current frame value
    bool vertical = false;
};

// The shader has room for two effects (one constant register: a horizontal
// and a vertical offset each).
constexpr int kMaxTextureEffects = 2;

// Appends the effect to the model's list unless it could never be drawn: an
// effect without frames, or one beyond the two the shader holds, is refused
// with a warning naming the model. Answers whether it was added.
bool addTextureEffect(std::vector<TTextureEffectDef>& effects, const TTextureEffectDef& effect, const std::string& modelName);

// One state per definition, each starting at a random phase within its first
// frame so that instances made together do not flicker in step.
std::vector<TTextureEffectState> createTextureEffectStates(const std::vector<TTextureEffectDef>& effects);

// Moves every state on by `elapsed` seconds. A time that runs past the
// sequence keeps only its fraction (it restarts within the first frame).
void advanceTextureEffects(const std::vector<TTextureEffectDef>& effects, std::vector<TTextureEffectState>& states,
                           float elapsed);

// The shader's effect register: state i's frame value goes to component 2i
// when it runs horizontally and 2i + 1 when vertically; the rest stay 0.
std::array<float, 4> getTextureEffectValues(const std::vector<TTextureEffectState>& states);

// Reads "texture_effects.xml" for one mesh: each "face" element (three
// corners p1, p2, p3) tags the first face of the mesh whose corners lie at
// those points; its vertices get the size of the element's effect in that
// effect's slot. Effects are numbered by their "id" attribute or, without
// one, in file order from 0. A face that matches nothing is skipped silently.
class CTextureEffectsReader : public CXMLParser {
public:
    using TFace = std::array<int, 3>;
    using TEffectSizes = std::array<float, kMaxTextureEffects>;

    // `sizes` has one entry per position and receives the tags.
    CTextureEffectsReader(const std::vector<TPoint>& positions, const std::vector<TFace>& faces,
                          const std::vector<TTextureEffectDef>& effects, std::vector<TEffectSizes>& sizes);

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    // The first face with a distinct corner at each point; -1 when none.
    int findFace(const TPoint corners[3]) const;
    void tagFace(int face);

    const std::vector<TPoint>& positions;
    const std::vector<TFace>& faces;
    const std::vector<TTextureEffectDef>& effects;
    std::vector<TEffectSizes>& sizes;
    int currentEffect = 0;
};
