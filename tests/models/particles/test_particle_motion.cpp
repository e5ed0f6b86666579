// Emission and motion of single particles against values worked out by hand
// from the group's numbers and the game's random sequence.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/math/Random.h"
#include "models/particles/Particle.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

// Radians in one degree, pi / 180, as a float so that expected values round as single precision
// does.
constexpr float kDegree = 0.017453292f;

// Every test builds a core with a single group, emits one particle from it and compares the result
// with numbers worked out beside it. The core owns the group, so a reference from group() holds
// until the next call of group() or the end of the test.
class ParticleMotion : public ::testing::Test {
protected:
    // The group, with a speed of 1 and white particles unless the children say otherwise.
    const CParticleGroup& group(const std::string& attributes, const std::string& children = "")
    {
        // The defaults are added only when the children have no such element, because a second key
        // would become part of the track and change the values a test expects.
        std::string all = children + "<texture filename=\"spark.tga\"/>";
        if (children.find("<velocity") == std::string::npos)
            all += "<velocity value=\"1\"/>";
        if (children.find("<color") == std::string::npos)
            all += "<color rgba=\"1 1 1 1\"/>";
        core = coreFromText("motion", fileText(groupText(attributes, all, false)));
        return *core->getGroups().front();
    }
    // The next draws of the sequence from `seed`, which emission will see.
    static std::vector<int> drawsFrom(unsigned seed, int count)
    {
        seedRandom(seed);
        std::vector<int> draws;
        for (int index = 0; index < count; ++index)
            draws.push_back(randomNumber());
        // Seeding again rewinds the sequence, so the particle emitted next consumes the same
        // numbers that were just recorded. Nothing else may draw in between.
        seedRandom(seed);
        return draws;
    }
    // Emits with no catch-up time from the origin (10, 0, 20). Its x and z differ and are not
    // zero, so a lost or swapped offset shows in the position.
    TParticle emitted(const CParticleGroup& g, const TPoint& direction = TPoint(1, 0, 0), float scale = 1.0f)
    {
        TParticle particle;
        TPoint shared;
        particle.emit(g, direction, scale, 0.0f, shared, TPoint(10, 0, 20));
        return particle;
    }

    std::unique_ptr<CParticleSystemCore> core;
};

TEST_F(ParticleMotion, EmitterRadiusPlacesTheStartOnACircleAtTheFirstAngleDrawn)
{
    // The scale of 1.5 applies to the radius as well as to the speed: 2 * 1.5 gives the 3.0 below.
    const CParticleGroup& g = group("emitter_radius=\"2\"");
    const std::vector<int> draws = drawsFrom(11, 1);
    const TParticle p = emitted(g, TPoint(1, 0, 0), 1.5f);
    // The angle is a whole number of degrees. Sine goes to x and cosine to z, so a draw of 0 or
    // 360 starts the particle straight along +z and a draw of 90 along +x.
    const float theta = float(draws[0] % 360) * kDegree;
    EXPECT_FLOAT_EQ(p.position.x, 10.0f + std::sin(theta) * 3.0f);
    EXPECT_FLOAT_EQ(p.position.z, 20.0f + std::cos(theta) * 3.0f);
    EXPECT_FLOAT_EQ(p.speed, 1.5f) << "speed scaled";
    EXPECT_FLOAT_EQ(p.velocity.x, 1.5f);
    EXPECT_TRUE(p.alive);
}

TEST_F(ParticleMotion, VariationsAreDrawnInTheirOrder)
{
    // Each variation takes one draw, in the order life, size, angle, speed, weight. The angle
    // takes its draw although this group has no emitter radius, so adding or moving a draw in
    // emit() shifts all the values after it.
    const CParticleGroup& g = group("life=\"1000\" life_var=\"50\" size_var=\"2\" velocity_var=\"0.5\" "
                                    "weight=\"3\" weight_var=\"0.01\"",
                                    "<size time=\"0\" value=\"1\"/>");
    const std::vector<int> d = drawsFrom(3, 5);
    const TParticle p = emitted(g);
    EXPECT_EQ(p.life, 1000 + d[0] % 50);
    // A variation is cut into steps and the draw picks one: 2 / 0.01 is 200 steps, so a draw of
    // 250 adds 50 * 0.01 = 0.5. Speed uses steps of 0.001 and weight steps of 0.00001.
    EXPECT_FLOAT_EQ(p.size, 1.0f + float(d[1] % 200) * 0.01f);
    // d[2] is the angle θ.
    EXPECT_FLOAT_EQ(p.speed, 1.0f + float(d[3] % 500) * 0.001f);
    EXPECT_FLOAT_EQ(p.weight, 3.0f + float(d[4] % 1000) * 0.00001f);
}

TEST_F(ParticleMotion, TinyVariationsAddNothing)
{
    // Each value is smaller than one step of its variation; a size_var of 0.005, for instance, is
    // half a hundredth. The step count truncates to zero, and a remainder by zero is undefined, so
    // such a variation has to be left out.
    const CParticleGroup& g = group("size_var=\"0.005\" velocity_var=\"0.0005\" spin_var=\"0.5\"");
    for (unsigned seed : {1u, 2u, 3u}) {
        seedRandom(seed);
        const TParticle p = emitted(g);
        EXPECT_EQ(p.size, 1.0f);
        EXPECT_EQ(p.speed, 1.0f);
        EXPECT_EQ(p.spin, 0.0f);
    }
}

TEST_F(ParticleMotion, HugeVariationsStayWithinTheirDraws)
{
    // Converting a float that is NaN or beyond the range of int to an integer is undefined, so the
    // step count has to be bounded first. No seed is set because the results must be finite for
    // any draw.
    const CParticleGroup& g = group("size_var=\"1e30\" velocity_var=\"-1e30\" weight_var=\"nan\" spin_var=\"1e38\"");
    const TParticle p = emitted(g);
    EXPECT_TRUE(std::isfinite(p.size));
    EXPECT_TRUE(std::isfinite(p.speed));
    EXPECT_TRUE(std::isfinite(p.spin));
    EXPECT_TRUE(std::isfinite(p.weight));
}

TEST_F(ParticleMotion, ConeOfOneDegreeLeavesHalfADegreeOffTheEmitterDirection)
{
    // range_angle is the full opening of the cone, so a particle leans by at most half of it. At 1
    // degree the lean is 0.5 degrees whichever numbers are drawn.
    const CParticleGroup& g = group("range_angle=\"1\"");
    for (unsigned seed : {4u, 5u, 6u, 7u}) {
        seedRandom(seed);
        const TParticle p = emitted(g, TPoint(0, 1, 0));
        // Rounding can push y slightly above 1, where acos gives NaN. Near 1 acos also magnifies
        // small errors, hence the wide tolerance.
        EXPECT_NEAR(std::acos(std::min(1.0f, p.direction.y)), 0.5f * kDegree, 1e-4f);
        EXPECT_NEAR(p.direction.length(), 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(p.yaw, std::atan2(p.direction.x, p.direction.z));
    }
}

TEST_F(ParticleMotion, FixedSheetFrameIsDrawnOnceAtEmission)
{
    const CParticleGroup& g = group("texture_spritesX=\"4\" texture_spritesY=\"3\"");
    const std::vector<int> d = drawsFrom(9, 3);
    TParticle p = emitted(g);
    // d[0] went to the angle, so the sheet takes the next two. Draws of 6 and 5 give 2 + 2 = 4,
    // which is column 0 of row 1 on a sheet four frames wide.
    const int frame = d[1] % 4 + d[2] % 3;
    EXPECT_EQ(p.spriteFrame, frame);
    EXPECT_EQ(p.u, float(frame % 4));
    EXPECT_EQ(p.v, float(frame / 4));
    p.update(g, 0.5f, 1.0f);
    EXPECT_EQ(p.spriteFrame, frame) << "never changes";
}

TEST_F(ParticleMotion, AnimatedSheetStartsAtFrameZeroAndStepsPastEachFrameTime)
{
    const CParticleGroup& g = group("texture_spritesX=\"2\" texture_spritesY=\"2\" texture_change_vel=\"100\"");
    TParticle p = emitted(g);
    EXPECT_EQ(p.spriteFrame, 0);
    // Each row is frame, u, v. One update of 150 ms passes the frame time of 100 ms and is
    // expected to step a single frame; after frame 3, the last of the 2 by 2 sheet, it wraps to 0.
    const std::vector<std::vector<float>> expected = {{1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {0, 0, 0}};
    for (const auto& frame : expected) {
        p.update(g, 0.15f, 1.0f);
        EXPECT_EQ(float(p.spriteFrame), frame[0]);
        EXPECT_EQ(p.u, frame[1]);
        EXPECT_EQ(p.v, frame[2]);
    }
}

TEST_F(ParticleMotion, GravityBendsTheFlightAndTheLifeEndsIt)
{
    const CParticleGroup& g = group("life=\"250\" weight=\"10\"", "<velocity value=\"3\"/>");
    TParticle p = emitted(g, TPoint(1, 0, 0));
    // The particle moves with the velocity it had before gravity is applied, so y is still 0 after
    // this step although the velocity has dropped to -1. The second step then moves it by -1 *
    // 0.1.
    ASSERT_TRUE(p.update(g, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(p.position.x, 10.3f);
    EXPECT_FLOAT_EQ(p.position.y, 0.0f);
    EXPECT_FLOAT_EQ(p.velocity.y, -1.0f);
    ASSERT_TRUE(p.update(g, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(p.position.y, -0.1f);
    EXPECT_FLOAT_EQ(p.velocity.y, -2.0f);
    // The age reaches 300 ms here, past the life of 250. The check comes before the movement, so x
    // stays at 10 + 2 * 0.3.
    EXPECT_FALSE(p.update(g, 0.1f, 1.0f)) << "250 ms lived";
    EXPECT_FLOAT_EQ(p.position.x, 10.6f) << "a dead particle does not move";
}

TEST_F(ParticleMotion, TracksInterpolateOverTheLife)
{
    const CParticleGroup& g = group(
        "life=\"1000\"",
        "<size time=\"0\" value=\"1\"/><size time=\"1\" value=\"3\"/>"
        "<color time=\"0\" rgba=\"0 0 0 1\"/><color time=\"1\" rgba=\"1 0.5 0 0\"/>"
        "<velocity time=\"0\" value=\"1\"/><velocity time=\"1\" value=\"3\"/>");
    TParticle p = emitted(g, TPoint(0, 0, 1));
    // A quarter of the life has passed, so each value is a quarter of the way between its keys:
    // size 1 + 0.25 * 2 = 1.5, green 0.25 * 0.5 = 0.125, alpha 1 - 0.25 = 0.75.
    p.update(g, 0.25f, 1.0f);
    EXPECT_FLOAT_EQ(p.size, 1.5f);
    EXPECT_FLOAT_EQ(p.colour.r, 0.25f);
    EXPECT_FLOAT_EQ(p.colour.g, 0.125f);
    EXPECT_FLOAT_EQ(p.colour.a, 0.75f);
    EXPECT_FLOAT_EQ(p.speed, 1.5f);
    EXPECT_FLOAT_EQ(p.velocity.z, 1.5f);
    p.update(g, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(p.size, 2.5f);
    EXPECT_FLOAT_EQ(p.colour.a, 0.25f);
}

TEST_F(ParticleMotion, ColourSegmentShorterThanAMillisecondGivesItsEndColour)
{
    // The first segment lasts 0.0004 * 1000 = 0.4 ms, which is zero in whole milliseconds.
    // Interpolating across it would divide zero by zero, so the key at its end has to be taken
    // directly.
    const CParticleGroup& g =
        group("life=\"1000\"", "<color time=\"0\" rgba=\"0 0 0 1\"/><color time=\"0.0004\" rgba=\"1 1 1 0.5\"/>"
                               "<color time=\"1\" rgba=\"1 1 1 0\"/>");
    TParticle p = emitted(g);
    p.update(g, 0.0f, 1.0f);
    EXPECT_EQ(p.colour.r, 1.0f);
    EXPECT_EQ(p.colour.a, 0.5f);
    EXPECT_FALSE(std::isnan(p.colour.g));
}

TEST_F(ParticleMotion, UnlimitedLifeTakesTheLastKeysAfterTheFirstUpdate)
{
    // No life is given, so it is 0, which means unlimited. There is then no fraction of the life
    // to interpolate by, and the track goes to its last key at once, size 4, while update() keeps
    // returning true.
    const CParticleGroup& g = group("life_var=\"100\"", "<size time=\"0\" value=\"1\"/><size time=\"1\" value=\"4\"/>");
    TParticle p = emitted(g);
    EXPECT_EQ(p.life, 0) << "life_var adds nothing to an unlimited life";
    EXPECT_TRUE(p.update(g, 0.01f, 1.0f));
    EXPECT_EQ(p.size, 4.0f);
}

TEST_F(ParticleMotion, SpinTurnsTheBillboard)
{
    // spin is in degrees per second, while the angle is kept in radians with its sine and cosine
    // beside it. All three must change together.
    const CParticleGroup& g = group("spin=\"90\"");
    TParticle p = emitted(g);
    p.update(g, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.angle, 90.0f * kDegree);
    // The float nearest to a quarter turn is not exact, so its cosine is tiny but not zero, and a
    // relative comparison with 0 would fail.
    EXPECT_NEAR(p.cosAngle, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.sinAngle, 1.0f);
}

TEST_F(ParticleMotion, CatchUpTimeIsAddedToTheFirstStepOnly)
{
    const CParticleGroup& g = group("life=\"1000\"", "<velocity value=\"2\"/>");
    TParticle p;
    TPoint shared;
    // Calls emit() directly because emitted() passes no catch-up time. The first step then covers
    // 0.2 + 0.1 = 0.3 s, or 0.6 units at speed 2, and the second only its own 0.1 s, reaching 0.8.
    p.emit(g, TPoint(1, 0, 0), 1.0f, 0.2f, shared, TPoint());
    p.update(g, 0.1f, 1.0f);
    EXPECT_FLOAT_EQ(p.position.x, 0.6f);
    EXPECT_FLOAT_EQ(p.age, 0.3f);
    p.update(g, 0.1f, 1.0f);
    EXPECT_FLOAT_EQ(p.position.x, 0.8f);
}

} // namespace
