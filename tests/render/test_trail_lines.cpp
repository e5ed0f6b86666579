/*
 * Tests the ribbons that CTrailLines draws behind a moving point, first as data and then as
 * pixels. A trail is built from paths under a definition, follows a matrix through its source
 * pointer, and on each update writes the moved end points into the head slot of each segment's
 * ring. The first group of tests moves that matrix by hand and reads the ring from tail to head.
 * The second renders a swept blade on a device and checks colours at known distances behind the
 * head. A definition must be set before build(), and a source before update() has any effect.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/math/Matrix.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailLines.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_debug_draw_fixture.h"
#include "render/test_shader_device.h"

namespace {

// The alpha byte is 0 on purpose: the trail sets alpha from a sample's age, so the head comes out
// as 0xFFFF0000.
constexpr D3DCOLOR kTrailLinesRed = 0x00FF0000u;

TMatrix trailLinesTranslation(float x, float y, float z)
{
    TMatrix matrix;
    matrix.setTranslation(TPoint(x, y, z));
    return matrix;
}

int alphaOf(const TTrailVertex& vertex)
{
    // Returned as a signed int so that it compares directly with the signed values in the test
    // tables.
    return int(vertex.diffuse >> 24);
}

// The samples from the tail to the head, oldest first.
std::vector<TTrailSample> liveSamples(const CTrailSegment& segment)
{
    std::vector<TTrailSample> samples;
    // An empty ring still has head and tail indices, and the loop below would return whatever
    // stale samples lie there.
    if (segment.isEmpty())
        return samples;
    const int size = int(segment.getRing().size());
    // Both ends are included, and head equal to tail gives one sample. In a ring of 5 with tail 3
    // and head 1 the order is 3, 4, 0, 1. The test for the head comes after the push, so the loop
    // ends only if the head is a valid slot.
    for (int index = segment.getTail();; index = (index + 1) % size) {
        samples.push_back(segment.getRing()[size_t(index)]);
        if (index == segment.getHead())
            return samples;
    }
}

// One trail with its definition and the matrix of the point it follows.
class TrailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A sample fades over one second and a new one starts every 0.1 s, so about eleven are
        // alive at once and 32 slots do not wrap in the short tests.
        definition.life = 1.0f;
        definition.period = 0.1f;
        definition.samples = 32;
        definition.colours = {kTrailLinesRed, 0x0000FF00u};
        // The trail keeps the address, so later changes to definition are seen by the next build()
        // or render() without another call here.
        trail.setDefinition(&definition);
    }

    // One segment from A to B; the trail follows `world`.
    void buildBlade(const TPoint& a = TPoint(0, 0, 0), const TPoint& b = TPoint(0, 1, 0))
    {
        // The ring is sized from definition.samples at this point; a test that wants another size
        // must set it before calling buildBlade.
        trail.build({{a, b}});
        // Tests move the blade by assigning to world; the pointer stays the same.
        trail.setSource(&world);
    }
    // Valid only after a build that gave at least one segment, since front() of an empty vector is
    // undefined.
    const CTrailSegment& blade() const { return trail.getSegments().front(); }

    TTrailDefinition definition;
    CTrailLines trail;
    TMatrix world = TMatrix::identity();
    CWarningLog warnings;
};

TEST_F(TrailTest, EachPairOfConsecutivePathPointsIsASegment)
{
    // Texture u runs evenly along each path: three points give 0, 0.5 and 1. Paths of one point or
    // none add no segment and no warning, so four paths give three segments here.
    trail.build({{TPoint(0, 0, 0), TPoint(0, 1, 0), TPoint(0, 2, 0)}, {TPoint(5, 0, 0)}, {}, {TPoint(1, 0, 0), TPoint(1, 1, 0)}});
    const struct {
        float uA, uB;
    } expected[] = {{0.0f, 0.5f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    ASSERT_EQ(trail.getSegments().size(), std::size(expected));
    for (size_t index = 0; index < std::size(expected); ++index) {
        const CTrailSegment& segment = trail.getSegments()[index];
        EXPECT_EQ(segment.getUA(), expected[index].uA) << index;
        EXPECT_EQ(segment.getUB(), expected[index].uB) << index;
        EXPECT_EQ(segment.getRing().size(), 32u);
        EXPECT_TRUE(segment.isEmpty());
    }
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(TrailTest, DefinitionsThatCannotMakeRibbonsGiveNoSegments)
{
    // Each row spoils one value. NaN is false in every ordered comparison, so a plain test for
    // life <= 0 would let it through. A period of 0 is not listed, as it is valid and starts a
    // sample on each update.
    const struct {
        int samples;
        float life, period;
    } refused[] = {{1, 1.0f, 0.1f},  {0, 1.0f, 0.1f},  {-5, 1.0f, 0.1f}, {CTrailLines::kMaxSamples + 1, 1.0f, 0.1f},
                   {8, 0.0f, 0.1f},  {8, -1.0f, 0.1f}, {8, std::numeric_limits<float>::quiet_NaN(), 0.1f},
                   {8, 1.0f, -0.1f}, {8, 1.0f, std::numeric_limits<float>::infinity()}};
    for (const auto& bad : refused) {
        definition.samples = bad.samples;
        definition.life = bad.life;
        definition.period = bad.period;
        trail.build({{TPoint(0, 0, 0), TPoint(0, 1, 0)}});
        EXPECT_TRUE(trail.getSegments().empty()) << bad.samples << " " << bad.life << " " << bad.period;
    }
    // The log is never cleared in the loop, so the count proves one warning for each refused
    // definition.
    EXPECT_EQ(warnings.all().size(), std::size(refused));
    EXPECT_EQ(warnings.all().front(), "CTrailLines: a trail of 1 samples, life 1 and period 0.1 cannot be drawn");

    trail.setDefinition(nullptr);
    trail.build({{TPoint(0, 0, 0), TPoint(0, 1, 0)}});
    EXPECT_TRUE(warnings.contains("CTrailLines: a trail without a definition cannot be drawn"));
}

TEST_F(TrailTest, WithoutASourceUpdatesChangeNothing)
{
    trail.build({{TPoint(0, 0, 0), TPoint(0, 1, 0)}});
    trail.update(0.5f, 0);
    EXPECT_EQ(blade().getClock(), 0.0f);
    EXPECT_TRUE(blade().isEmpty());
    // Slot 0 still has its initial colour, so nothing was written even though the ring exists.
    EXPECT_EQ(blade().getRing()[0].a.diffuse, 0u);
}

TEST_F(TrailTest, TheHeadSampleFollowsTheAttachmentPoint)
{
    buildBlade(TPoint(0, 0, 1), TPoint(0, 2, 1));
    world = trailLinesTranslation(5, 0, 0);
    trail.update(0.05f, 1);
    // A reference into the ring, not a copy. The second update brings the time to 0.07, still
    // below the period of 0.1, so the same slot is rewritten and shows through this name.
    const TTrailSample& head = blade().getRing()[size_t(blade().getHead())];
    EXPECT_EQ(blade().getHead(), 0) << "no period has passed yet";
    EXPECT_EQ(head.a.position.x, 5.0f);
    EXPECT_EQ(head.a.position.z, 1.0f);
    EXPECT_EQ(head.b.position.y, 2.0f);
    // Index 1 selects 0x0000FF00 from the definition, and the trail adds full alpha.
    EXPECT_EQ(head.a.diffuse, 0xFF00FF00u) << "the colour of the index, opaque";
    EXPECT_EQ(head.b.diffuse, 0xFF00FF00u);
    EXPECT_EQ(head.a.u, 0.0f);
    EXPECT_EQ(head.b.u, 1.0f);
    EXPECT_EQ(head.getTimeStamp(), 0.05f);

    world = trailLinesTranslation(6, 0, 0);
    // The definition has two colours, so index 7 is out of range.
    trail.update(0.02f, 7);
    EXPECT_EQ(head.a.position.x, 6.0f) << "rewritten in place until the next sample starts";
    EXPECT_EQ(head.a.diffuse, 0xFFFFFFFFu) << "an index outside the colours draws white";
}

TEST_F(TrailTest, ANewSampleStartsOncePerPeriod)
{
    buildBlade();
    const struct {
        float x;
        int head, previousHead;
    } steps[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 2, 1}, {6, 2, 1}};
    // With updates of 0.04 s the period of 0.1 is first passed on the third, at x 2, and again
    // three updates later, at x 5. In between, only the head slot changes.
    for (const auto& step : steps) {
        world = trailLinesTranslation(step.x, 0, 0);
        trail.update(0.04f, 0);
        EXPECT_EQ(blade().getHead(), step.head) << "at x " << step.x;
        EXPECT_EQ(blade().getPreviousHead(), step.previousHead) << "at x " << step.x;
    }
    const std::vector<TTrailSample> samples = liveSamples(blade());
    ASSERT_EQ(samples.size(), 3u);
    // Slot 0 was rewritten until x 2 and then left behind; slot 1 stopped at x 5, and slot 2 is
    // the head at x 6. Positions 0 and 1 are gone.
    EXPECT_EQ(samples[0].a.position.x, 2.0f) << "the ribbon starts where the first period ended";
    EXPECT_EQ(samples[1].a.position.x, 5.0f);
    EXPECT_EQ(samples[2].a.position.x, 6.0f);
    // The slot number is stored in the vertex as a float.
    EXPECT_EQ(samples[2].a.ringIndex, 2.0f);
}

TEST_F(TrailTest, SamplesFadeWithAgeAndGoAfterLifeAndPeriod)
{
    // The first sample starts the ribbon's clock at 0; one more step ages it
    // by exactly the step.
    const struct {
        float age;
        int alpha;
        bool kept;
    } ages[] = {{0.25f, 191, true}, {0.5f, 127, true}, {1.0f, 0, true}, {1.05f, 0, true}, {1.1f, -1, false}, {3.0f, -1, false}};
    for (const auto& moment : ages) {
        world = TMatrix::identity();
        buildBlade();
        // 0.2 s is longer than the period, so this one update finishes the first sample and moves
        // the head to slot 1, with the clock at 0.
        trail.update(0.2f, 0);
        ASSERT_EQ(blade().getHead(), 1);
        ASSERT_EQ(blade().getClock(), 0.0f);
        world = trailLinesTranslation(1, 0, 0);
        trail.update(moment.age, 0);
        // A dropped first sample leaves the ribbon empty, and it starts again
        // where the point is now.
        const std::vector<TTrailSample> samples = liveSamples(blade());
        // Each age exceeds the period, so another sample starts: the first one, the one at slot 1
        // and the new head make three. After a restart there are only the new first sample and the
        // head.
        ASSERT_EQ(samples.size(), moment.kept ? 3u : 2u) << "at age " << moment.age;
        EXPECT_EQ(samples.front().a.position.x, moment.kept ? 0.0f : 1.0f) << "at age " << moment.age;
        if (moment.kept) {
            EXPECT_EQ(alphaOf(samples.front().a), moment.alpha) << "at age " << moment.age;
            EXPECT_EQ(alphaOf(samples.front().b), moment.alpha) << "at age " << moment.age;
        }
        EXPECT_EQ(alphaOf(samples.back().a), 255) << "the head is always new";
    }
}

TEST_F(TrailTest, AFullRingWrapsAndKeepsItsNewestSamplesInOrder)
{
    definition.samples = 5;
    definition.life = 100.0f;
    // With period 0 each update starts a sample, and the long life keeps age from removing any, so
    // only the size of the ring limits the ribbon. 23 steps take the head round the five slots
    // several times.
    definition.period = 0.0f;
    buildBlade();
    for (int step = 1; step <= 23; ++step) {
        world = trailLinesTranslation(float(step), 0, 0);
        trail.update(0.1f, 0);
        const std::vector<TTrailSample> samples = liveSamples(blade());
        ASSERT_FALSE(samples.empty()) << "step " << step;
        EXPECT_EQ(samples.back().a.position.x, float(step)) << "step " << step;
        // Four of the five slots are guaranteed, since moving the head in a full ring costs the
        // oldest sample.
        EXPECT_GE(samples.size(), std::min<size_t>(size_t(step), 4u)) << "step " << step;
        for (size_t index = 1; index < samples.size(); ++index)
            EXPECT_LE(samples[index - 1].a.position.x, samples[index].a.position.x) << "step " << step;
    }
}

TEST_F(TrailTest, AFreshRibbonStartsWhereThePointIsNow)
{
    // Samples now live for 0.05 + 0.1 = 0.15 s.
    definition.life = 0.05f;
    buildBlade();
    for (int step = 0; step < 6; ++step) {
        world = trailLinesTranslation(float(step), 0, 0);
        trail.update(0.06f, 0);
    }
    // Two updates of 0.06 pass one period, so six make three samples. The first is 0.24 s old by
    // now and has been dropped, so the tail has left slot 0 and stale data lies behind it.
    ASSERT_EQ(blade().getHead(), 3);
    // A step longer than life and period empties the ribbon: the next sample
    // starts a new one from the point's place, not from a stale slot.
    world = trailLinesTranslation(40, 0, 0);
    trail.update(1.0f, 0);
    const std::vector<TTrailSample> samples = liveSamples(blade());
    ASSERT_EQ(samples.size(), 2u);
    for (const TTrailSample& sample : samples) {
        EXPECT_EQ(sample.a.position.x, 40.0f);
        // The clock starts again at 0 with the new ribbon, and both the first sample and the head
        // carry that time.
        EXPECT_EQ(sample.getTimeStamp(), 0.0f);
    }
}

TEST_F(TrailTest, ResetMakesTheNextUpdateStartAFreshRibbon)
{
    trail.build({{TPoint(0, 0, 0), TPoint(0, 1, 0), TPoint(0, 2, 0)}});
    trail.setSource(&world);
    // 0.15 s is longer than the period, so the head moves on each update and is well away from
    // slot 0 before the reset.
    for (int step = 0; step < 6; ++step)
        trail.update(0.15f, 0);
    // Segments and source survive the reset; the update below works without another build() or
    // setSource().
    trail.reset();
    for (const CTrailSegment& segment : trail.getSegments()) {
        EXPECT_TRUE(segment.isEmpty());
        EXPECT_EQ(segment.getHead(), 0);
        EXPECT_EQ(segment.getClock(), 0.0f);
    }
    world = trailLinesTranslation(9, 0, 0);
    trail.update(0.15f, 0);
    for (const CTrailSegment& segment : trail.getSegments()) {
        const std::vector<TTrailSample> samples = liveSamples(segment);
        // One update longer than the period gives a finished first sample and the head, both at
        // the new place.
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_EQ(samples.front().a.position.x, 9.0f);
    }
}

// Trails drawn on a device in clip space (no camera): a vertical blade from
// y -0.5 to 0.5 swept along x in red, over black.
class TrailDrawingTest : public ShaderDeviceFixture {
protected:
    static constexpr float kSpeed = 1.0f; // clip units a second
    static constexpr float kStep = 0.1f;

    void SetUp() override
    {
        // Must come first: the base fixture provides the device that makeTexture needs.
        ShaderDeviceFixture::SetUp();
        definition.life = 1.0f;
        // Shorter than kStep, so each update of a sweep starts a sample.
        definition.period = 0.05f;
        definition.samples = 64;
        definition.colours = {kTrailLinesRed};
        // White leaves the vertex colours unchanged when the texture is multiplied in.
        texture = std::make_unique<CTexture>(makeTexture(0xFFFFFFFFu));
        definition.texture = texture.get();
        trail.setDefinition(&definition);
        trail.build({{TPoint(0, -0.5f, 0.5f), TPoint(0, 0.5f, 0.5f)}});
        trail.setSource(&world);
        useVertexColours();
        setModulateTextureStages();
        clear(0xFF000000u);
    }
    void TearDown() override
    {
        // The texture is unbound and released before the base TearDown, while the device can still
        // be used.
        device->SetTexture(0, nullptr);
        texture.reset();
        ShaderDeviceFixture::TearDown();
    }

    platform::Direct3DTexture9* makeTexture(D3DCOLOR colour)
    {
        platform::Direct3DTexture9* made = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), S_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(made->LockRect(0, locked, nullptr, 0), S_OK);
        // Pitch is in bytes and may exceed the 8 bytes of a two-pixel row, so the row offset is
        // added before the cast to 32-bit pixels.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch)[column] = colour;
        made->UnlockRect(0);
        return made;
    }

    // Sweeps the blade from x = start in `steps` updates.
    void sweep(float start, int steps)
    {
        // Both ends are included: step 0 places the blade at start, and the last one at start +
        // steps * 0.1. sweep(-0.8f, 16) ends with headX at 0.8. Distance and time advance
        // together, so the distance behind the head divided by kSpeed is the age of the ribbon
        // there.
        for (int step = 0; step <= steps; ++step) {
            headX = start + float(step) * kStep * kSpeed;
            world = trailLinesTranslation(headX, 0, 0);
            trail.update(kStep, 0);
        }
    }

    void draw()
    {
        beginAdditiveBlending(context);
        trail.render(context);
        endAdditiveBlending(context);
    }

    // Maps clip x from -1..1 to 0..kWidth: x 0 is the middle column, while x 1 gives kWidth, one
    // past the last column, so callers stay inside the edge.
    static int columnOf(float x) { return int(std::lround((x + 1.0f) * 0.5f * float(kWidth))); }
    static int red(uint32_t pixel) { return int((pixel >> 16) & 0xFF); }

    TTrailDefinition definition;
    std::unique_ptr<CTexture> texture;
    CTrailLines trail;
    TMatrix world = TMatrix::identity();
    // Where the last sweep left the blade; the drawing tests measure from here.
    float headX = 0.0f;
};

TEST_F(TrailDrawingTest, TheRibbonFadesBehindTheAttachmentPoint)
{
    sweep(-0.8f, 16);
    draw();
    const std::vector<uint32_t> pixels = readBack();
    auto at = [&](float x, int row) { return pixels[size_t(row) * kWidth + size_t(columnOf(x))]; };
    const int middle = kHeight / 2;
    // Each sample's alpha is 1 - age / life; the ribbon lies linearly between.
    for (float behind : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        // 0.3 behind the head is 0.3 s old, so 255 * 0.7 gives 178. The tolerance covers rounding
        // to a column and the blending between samples.
        const int expected = int(255.0f * (1.0f - behind / kSpeed / definition.life));
        EXPECT_NEAR(red(at(headX - behind, middle)), expected, 14) << behind << " behind the head";
        EXPECT_EQ(at(headX - behind, middle) & 0x0000FFFFu, 0u) << "only red is added";
    }
    // 1.3 s is beyond life + period = 1.05, and x -0.5 was crossed by the sweep, so black here
    // means expired and not unvisited.
    EXPECT_EQ(at(headX - 1.3f, middle), 0xFF000000u) << "samples older than life and period are gone";
    EXPECT_EQ(at(headX + 0.1f, middle), 0xFF000000u) << "nothing ahead of the blade";
    EXPECT_EQ(at(headX - 0.3f, 2), 0xFF000000u) << "nothing beyond the blade's ends";
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(TrailDrawingTest, AdditiveBlendingAddsOntoTheTarget)
{
    sweep(-0.8f, 16);
    draw();
    // At 0.7 behind the head red is about 255 * 0.3 = 76, so two layers reach about 153 and do not
    // saturate. Nearer the head the sum would be clipped at 255 and the doubling could not be
    // seen.
    const int once = red(pixelAt(columnOf(headX - 0.7f), kHeight / 2));
    draw();
    const int twice = red(pixelAt(columnOf(headX - 0.7f), kHeight / 2));
    EXPECT_GT(once, 40);
    EXPECT_NEAR(twice, 2 * once, 3);

    DWORD value = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, value);
    EXPECT_EQ(value, DWORD(FALSE)) << "blending ends with the bracket";
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    device->GetTextureStageState(0, D3DTSS_ALPHAARG1, value);
    EXPECT_EQ(value, DWORD(D3DTA_TEXTURE));
}

TEST_F(TrailDrawingTest, AWrappedRingIsDrawnWithoutAGap)
{
    definition.samples = 8;
    // Ages reach about 1.5 s of 100, so alpha stays near 251 and the limit of 200 below fails only
    // on a real gap.
    definition.life = 100.0f;
    // The new ring size takes effect only through another build; the source set in SetUp stays.
    trail.build({{TPoint(0, -0.5f, 0.5f), TPoint(0, 0.5f, 0.5f)}});
    // Every step starts a sample; the ring wraps every seven and the tail
    // takes every position in turn.
    for (int steps = 8; steps < 16; ++steps) {
        trail.reset();
        sweep(-0.9f, steps);
        const CTrailSegment& segment = trail.getSegments().front();
        const float tailX = liveSamples(segment).front().a.position.x;
        clear(0xFF000000u);
        draw();
        const std::vector<uint32_t> pixels = readBack();
        // The columns of the tail and the head are left out, because whether an edge covers its
        // pixel depends on rounding.
        for (int column = columnOf(tailX) + 1; column < columnOf(headX); ++column)
            EXPECT_GT(red(pixels[size_t(kHeight / 2) * kWidth + size_t(column)]), 200)
                << "column " << column << " after " << steps << " steps (tail " << segment.getTail() << ", head " << segment.getHead()
                << ")";
    }
}

TEST_F(TrailDrawingTest, TheDefinitionsTextureGoesOnStageZero)
{
    std::unique_ptr<CTexture> green = std::make_unique<CTexture>(makeTexture(0xFF00FF00u));
    definition.texture = green.get();
    // White vertices let the texture's own green through, so the colour read back can only come
    // from the new texture.
    definition.colours = {0x00FFFFFFu};
    sweep(-0.8f, 16);
    draw();
    platform::Direct3DTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, green->getD3DTexture());
    // GetTexture adds a reference for the caller, which has to be given back or the texture would
    // outlive the device.
    if (bound)
        bound->Release();
    // 0.05 behind the head alpha is about 0.95, so green is near 242, within the tolerance of 20.
    EXPECT_TRUE(near(pixelAt(columnOf(headX - 0.05f), kHeight / 2), 0xFF00FF00u, 20));
}

TEST_F(TrailDrawingTest, AnInactiveTrailDrawsNothing)
{
    // The ring is filled first, so there would be something to draw if the missing pointer were
    // ignored.
    sweep(-0.8f, 16);
    const struct {
        const char* what;
        bool source, definition;
    } cases[] = {{"without a source", false, true}, {"without a definition", true, false}};
    for (const auto& inactive : cases) {
        // Both pointers are set in each case, which restores the one the previous case took away,
        // so exactly one is null at a time.
        trail.setSource(inactive.source ? &world : nullptr);
        trail.setDefinition(inactive.definition ? &definition : nullptr);
        clear(0xFF000000u);
        draw();
        const std::vector<uint32_t> pixels = readBack();
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF000000u), std::ptrdiff_t(pixels.size())) << inactive.what;
    }
}

} // namespace
