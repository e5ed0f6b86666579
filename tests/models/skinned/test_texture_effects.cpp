// Texture effects: which definitions a model keeps, how an instance's effect
// states advance and wrap, the shader register they fill, and the faces that
// texture_effects.xml tags.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/Random.h"
#include "models/skinned/TextureEffects.h"

namespace {

// Definitions made by this helper are run through the stages of a texture effect without a
// renderer. addTextureEffect decides whether a model may have one, createTextureEffectStates makes
// one state per definition, advanceTextureEffects moves the states on, and getTextureEffectValues
// packs them for the shader. States and definitions are paired by index, so both lists must keep
// the same order. The XML tests take another path: CTextureEffectsReader matches face corners to
// vertex positions and writes the size of the effect into the vertices it finds.
TTextureEffectDef effect(float speed, std::vector<int32_t> frames, bool vertical = false, float size = 0.125f)
{
    TTextureEffectDef def;
    def.speed = speed;
    def.frames = std::move(frames);
    def.vertical = vertical;
    def.size = size;
    return def;
}

TEST(TextureEffectDefinitions, EffectsThatCannotBeDrawnAreRefusedWithAWarning)
{
    struct Case {
        int declared; // effects the model has already
        std::vector<int32_t> frames;
        bool accepted;
    };
    // A definition needs at least one frame and a free place among two. An empty frame list is
    // refused even while there is room, and a good one is refused once two are declared.
    const Case cases[] = {
        {0, {}, false},  {0, {1}, true},     {1, {2, 3}, true},
        {1, {}, false},  {2, {4}, false}, // the shader holds two
    };
    for (const Case& c : cases) {
        // The recorder and the list are made anew for each row, so a warning from one refusal
        // cannot satisfy the next row's check.
        CWarningRecorder warnings;
        std::vector<TTextureEffectDef> effects(size_t(c.declared), effect(1.0f, {1}));
        EXPECT_EQ(addTextureEffect(effects, effect(2.0f, c.frames), "druid"), c.accepted) << c.declared;
        EXPECT_EQ(warnings.any("druid"), !c.accepted) << c.declared;
        EXPECT_EQ(effects.size(), size_t(c.declared + (c.accepted ? 1 : 0)));
        if (c.accepted) {
            // The effects already there have speed 1 and the new one speed 2, so this shows it was
            // put at the end.
            EXPECT_EQ(effects.back().speed, 2.0f);
        }
    }
}

TEST(TextureEffectStates, NewStatesCopyTheDefinitionAndStartWithinTheFirstFrame)
{
    // A fixed seed makes the random start times the same in each run, so the check that the two
    // differ cannot fail by chance.
    seedRandom(7);
    const std::vector<TTextureEffectDef> effects = {effect(2.0f, {3}), effect(0.5f, {1, 2}, true)};
    const std::vector<TTextureEffectState> states = createTextureEffectStates(effects);
    ASSERT_EQ(states.size(), 2u);
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].speed, effects[i].speed);
        EXPECT_EQ(states[i].vertical, effects[i].vertical);
        // The frame is still 0 and not the first entry of the list (3 or 1 here); the entry is
        // looked up when the state is advanced.
        EXPECT_EQ(states[i].frame, 0);
        EXPECT_GE(states[i].time, 0.0f);
        EXPECT_LE(states[i].time, 1.0f);
    }
    EXPECT_NE(states[0].time, states[1].time);
}

TEST(TextureEffectStates, FacesAdvanceThroughTheFramesAndWrapToTheFraction)
{
    // Time counts frames, not seconds: it grows by elapsed x speed, and its whole part picks the
    // entry of the list. From 0.9, a tenth of a second at speed 2 gives 1.1, entry 1, which is
    // frame 7. At 3 or more, past the last entry, it falls back to entry 0.
    const std::vector<TTextureEffectDef> effects = {effect(2.0f, {3, 7, 9})};
    struct Case {
        float start;
        float elapsed;
        float time;
        int frame;
    };
    const Case cases[] = {
        {0.9f, 0.0f, 0.9f, 3},  {0.9f, 0.1f, 1.1f, 7},  {0.9f, 1.0f, 2.9f, 9},
        {2.9f, 0.5f, 0.9f, 3}, // 3.9 wraps to its fraction
        {2.9f, 2.0f, 0.9f, 3}, // 6.9 wraps to its fraction, not to 6.9 modulo 3
        {0.5f, -0.5f, 0.5f, 3}, // running backwards below 0 wraps the same way
    };
    for (const Case& c : cases) {
        std::vector<TTextureEffectState> states(1);
        // The speed comes from the state and the frame list from the definition, so the state has
        // to be given its speed here.
        states[0].time = c.start;
        states[0].speed = 2.0f;
        advanceTextureEffects(effects, states, c.elapsed);
        EXPECT_NEAR(states[0].time, c.time, 1e-4f) << c.start << " + " << c.elapsed;
        EXPECT_EQ(states[0].frame, c.frame) << c.start << " + " << c.elapsed;
    }
}

TEST(TextureEffectStates, AnEffectWithoutFramesIsLeftAlone)
{
    // With no frames there is no entry to pick. The state has a speed, so five seconds would move
    // its time to 5 if the effect were not skipped.
    const std::vector<TTextureEffectDef> effects = {effect(1.0f, {})};
    std::vector<TTextureEffectState> states(1);
    states[0].speed = 1.0f;
    advanceTextureEffects(effects, states, 5.0f);
    EXPECT_EQ(states[0].time, 0.0f);
    EXPECT_EQ(states[0].frame, 0);
}

TEST(TextureEffectStates, FrameValuesFillTheRegisterByDirection)
{
    struct Case {
        bool firstVertical;
        bool secondVertical;
        std::array<float, 4> values;
    };
    // The first effect owns components 0 and 1, the second 2 and 3; a vertical effect writes to
    // the later one of its pair and leaves the other 0. Frames 5 and 8 with only the second
    // vertical give {5, 0, 0, 8}.
    const Case cases[] = {
        {false, false, {5, 0, 8, 0}},
        {true, false, {0, 5, 8, 0}},
        {false, true, {5, 0, 0, 8}},
        {true, true, {0, 5, 0, 8}},
    };
    for (const Case& c : cases) {
        std::vector<TTextureEffectState> states(2);
        states[0].frame = 5;
        states[0].vertical = c.firstVertical;
        states[1].frame = 8;
        states[1].vertical = c.secondVertical;
        EXPECT_EQ(getTextureEffectValues(states), c.values);
    }
    // Without states the register is all zeros, so a model without effects has no shift.
    EXPECT_EQ(getTextureEffectValues({}), (std::array<float, 4>{}));
}

// Two triangles sharing an edge: 0 1 2 and 2 1 3.
class TextureEffectsFileTest : public ::testing::Test {
protected:
    // Parses the text against the members below. The sizes are reset first, one entry for each
    // position, so a test may read several texts in turn and see only the tags of the last. A
    // failed parse ends this function but not the calling test.
    void read(const std::string& text)
    {
        sizes.assign(positions.size(), CTextureEffectsReader::TEffectSizes{});
        CTextureEffectsReader reader(positions, faces, effects, sizes);
        std::istringstream stream(text);
        ASSERT_TRUE(reader.parse(stream, "texture_effects.xml"));
    }

    std::vector<TPoint> positions = {TPoint(0, 0, 0), TPoint(1, 0, 0), TPoint(0, 1, 0), TPoint(1, 1, 0)};
    std::vector<CTextureEffectsReader::TFace> faces = {{0, 1, 2}, {2, 1, 3}};
    // The two sizes differ, so an expected value tells which effect tagged a vertex and in which
    // place.
    std::vector<TTextureEffectDef> effects = {effect(1.0f, {1}, false, 0.25f), effect(1.0f, {1}, true, 0.5f)};
    std::vector<CTextureEffectsReader::TEffectSizes> sizes;
    CWarningRecorder warnings;
};

TEST_F(TextureEffectsFileTest, EffectsWithoutIdsAreNumberedInFileOrder)
{
    read("<effects>"
         "<effect><face p1='0 0 0' p2='1 0 0' p3='0 1 0'/></effect>"
         "<effect><face p1='1 1 0' p2='0 1 0' p3='1 0 0'/></effect>"
         "</effects>");
    // Vertices 1 and 2 lie on the shared edge and carry both sizes; vertices 0 and 3 belong to one
    // tagged face each. The second effect names its corners as 3, 2, 1 where the mesh has 2, 1, 3.
    const std::vector<CTextureEffectsReader::TEffectSizes> expected = {{0.25f, 0}, {0.25f, 0.5f}, {0.25f, 0.5f}, {0, 0.5f}};
    EXPECT_EQ(sizes, expected);
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(TextureEffectsFileTest, AnIdAttributeChoosesTheEffect)
{
    // Being first in the file, this effect would be number 0 without the attribute, and its size
    // would land in the other place.
    read("<effects><effect id='1'><face p1='0 0 0' p2='1 0 0' p3='0 1 0'/></effect></effects>");
    EXPECT_EQ(sizes[0], (CTextureEffectsReader::TEffectSizes{0, 0.5f}));
    EXPECT_EQ(sizes[3], (CTextureEffectsReader::TEffectSizes{0, 0}));
}

// A face is tagged only if its three corners match the three different vertices of one mesh face.
// The last row names vertices 0, 3 and 2, which all exist but belong to no common face.
TEST_F(TextureEffectsFileTest, CornersMatchDistinctVerticesWithinTheTolerance)
{
    struct Case {
        const char* corners;
        bool tagged;
    };
    const Case cases[] = {
        {"p1='0 1 0' p2='0 0 0' p3='1 0 0'", true},            // any corner order
        {"p1='0.0009 0 0' p2='1 0 0' p3='0 1 0'", true},       // within 0.001
        {"p1='0.002 0 0' p2='1 0 0' p3='0 1 0'", false},       // too far
        {"p1='0 0 0' p2='0 0 0' p3='0 1 0'", false},           // one vertex twice
        {"p1='0 0 0' p2='1 1 0' p3='0 1 0'", false},           // corners of no one face
    };
    for (const Case& c : cases) {
        read(std::string("<effects><effect><face ") + c.corners + "/></effect></effects>");
        EXPECT_EQ(sizes[0][0] == 0.25f, c.tagged) << c.corners;
    }
    // A face that matches nothing is passed over without a warning.
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(TextureEffectsFileTest, AThirdEffectIsReportedOnceAndTagsNoVertex)
{
    // The two empty effects use up numbers 0 and 1, so the third gets 2, for which a vertex has no
    // place. Its faces do match the mesh, so it is the number alone that keeps the sizes at 0.
    read("<effects><effect/><effect/>"
         "<effect><face p1='0 0 0' p2='1 0 0' p3='0 1 0'/><face p1='1 1 0' p2='0 1 0' p3='1 0 0'/></effect>"
         "</effects>");
    // The same text for each of the six vertices: reported once, its repeats
    // within the second counted.
    EXPECT_EQ(std::count(warnings.all().begin(), warnings.all().end(), "Invalid effect id 2"), 1);
    for (const auto& vertex : sizes)
        EXPECT_EQ(vertex, (CTextureEffectsReader::TEffectSizes{0, 0}));
}

TEST_F(TextureEffectsFileTest, AnEffectTheModelDoesNotDeclareIsReported)
{
    // Number 1 has a place in the vertex but no definition to take a size from, so the number is
    // checked against the declared effects as well.
    effects.resize(1);
    read("<effects><effect id='1'><face p1='0 0 0' p2='1 0 0' p3='0 1 0'/></effect></effects>");
    EXPECT_TRUE(warnings.any("Invalid effect id 1"));
    EXPECT_EQ(sizes[0], (CTextureEffectsReader::TEffectSizes{0, 0}));
}

// The effect after one with the highest id has no next id to take: it keeps
// that id rather than wrapping round to a negative one.
TEST_F(TextureEffectsFileTest, TheEffectAfterTheHighestIdKeepsIt)
{
    // 2147483647 is the highest 32-bit signed integer; one more cannot be held, so counting on has
    // to stop there.
    read("<effects><effect id='2147483647'/><effect><face p1='0 0 0' p2='1 0 0' p3='0 1 0'/></effect></effects>");
    EXPECT_TRUE(warnings.any("Invalid effect id 2147483647"));
    // The text ends at the minus sign so that it covers whatever negative number might be
    // reported.
    EXPECT_FALSE(warnings.any("Invalid effect id -"));
}

} // namespace
