// Particles on screen in the real game: the sample camp fire drawn by the
// registry's batches, and a distortion group bending a known scene after it
// was presented. Frames are written under screenshots/ for a look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GroundHeight.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "engine/test_fonts_screen.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

// Opaque dark blue in ARGB order. The tests compare whole pixels with it to tell untouched
// background from drawn particles, and having more blue than red it can't count as warm.
constexpr uint32_t kNight = 0xFF101820;
// A power of two, so adding it up in a float is exact and a duration gives a predictable number of
// updates.
constexpr float kStep = 1.0f / 32.0f;

// Accepts red to yellow flame colours: 0xFFFF8020 has r 255, g 128, b 32 and passes, while grey
// fails because its channels are equal.
bool warm(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > 150 && r >= g && g > b && r - b > 60;
}

// Draws through the engine's own registry, which outlives a single test. The cores therefore
// belong to the registry and have to be released after each test, while the fixture owns the one
// instance it places.
class ParticlePictures : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function, so without this
        // check the setup would go on without a usable screen.
        if (HasFatalFailure())
            return;
        camera.setProjection(0.9f, float(width) / float(height), 0.5f, 200.0f);
        camera.lookAt(TPoint(0, 2, -6), TPoint(0, 1, 0));
        std::filesystem::create_directories("screenshots");
    }
    void TearDown() override
    {
        // The instance goes before the cores it is bound to. The context switches are restored
        // before the base class tears down, so a test that stops early leaves no changed setting
        // behind.
        instance.reset();
        particles().releaseAll();
        context->r_post_process_backbuffer = false;
        context->r_particles = true;
        ScreenTest::TearDown();
    }
    static CParticleManager& particles() { return *CEngine::instance()->getParticles(); }
    // The instance is registered, so the registry draws it too. The position is set before the
    // first update so that the particles are emitted there. An ASSERT here leaves only this
    // helper, not the test that called it.
    void place(const std::string& name, const TPoint& at, float seconds)
    {
        instance.reset(particles().createInstance(name, true));
        ASSERT_NE(instance, nullptr);
        instance->set_position(at);
        // 2.0 seconds make 64 updates; zero seconds make none and leave the instance with no
        // particle emitted.
        for (float t = 0.0f; t < seconds; t += kStep)
            instance->update(kStep);
    }
    // Where a world point lands on the screen, in pixels.
    void project(const TPoint& point, int& x, int& y) const
    {
        // Multiplies the point as a row vector, with row 3 holding the translation. The division
        // by clip[3] needs a point in front of the camera.
        const TMatrix& m = camera.getViewProjection();
        float clip[4];
        for (int column = 0; column < 4; ++column)
            clip[column] = point.x * m.m[0][column] + point.y * m.m[1][column] + point.z * m.m[2][column] +
                           m.m[3][column];
        x = int((clip[0] / clip[3] * 0.5f + 0.5f) * float(width));
        // Clip space has y pointing up and the screen has it pointing down, hence the subtraction:
        // a clip y of 1 lands on row 0.
        y = int((0.5f - clip[1] / clip[3] * 0.5f) * float(height));
    }

    CCamera camera;
    std::unique_ptr<CParticleInstance> instance;
};

TEST_F(ParticlePictures, CampFireBurnsWarmInTheMiddleAndLeavesTheNightAround)
{
    // Fixes the random sequence, so the flames and the pixel counts below do not depend on which
    // tests ran before.
    seedRandom(5);
    auto core = std::make_unique<CParticleSystemCore>("camp_fire");
    ASSERT_TRUE(core->load("data/effects/camp_fire.xml"));
    particles().addCore(std::move(core));
    place("camp_fire", TPoint(0, 0, 0), 2.0f);
    // Used for both pictures, so the only difference between them is the r_particles switch. The
    // counters are reset inside it and so describe the last frame drawn.
    auto scene = [&](TRenderContext& renderContext) {
        renderContext.camera = &camera;
        camera.apply(renderContext, false);
        clearTargetAndDepth(kNight);
        renderContext.stats[0].reset();
        particles().renderRegistered(renderContext);
    };
    const TPicture fire = show(scene);
    writePicture("screenshots/particles_camp_fire.tga", fire.width, fire.pixels);
    // left and right start at the opposite edges, so the first warm pixel sets both. If there were
    // none, left would stay at the full width.
    int warmPixels = 0, left = int(width), right = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (warm(fire.at(x, y))) {
                ++warmPixels;
                left = std::min(left, int(x));
                right = std::max(right, int(x));
            }
    EXPECT_GT(warmPixels, 300) << "flames";
    // The fire stands at the world origin, so its projected place must fall between the outermost
    // warm pixels.
    int baseX = 0, baseY = 0;
    project(TPoint(0, 0, 0), baseX, baseY);
    EXPECT_LT(left, baseX);
    EXPECT_GT(right, baseX) << "around the fire's place";
    EXPECT_LT(right - left, int(width) / 2) << "a fire, not the whole picture";
    EXPECT_EQ(fire.at(2, 2), kNight);
    EXPECT_EQ(fire.at(width - 3, height - 3), kNight);
    EXPECT_GT(context->stats[0].counters[CBillboardBatch::kBillboardsCounter], 0);
    EXPECT_GE(context->stats[0].counters[CBillboardBatch::kDrawCallsCounter], 3) << "one batch per group";

    context->r_particles = false;
    const TPicture off = show(scene);
    EXPECT_TRUE(std::all_of(off.pixels.begin(), off.pixels.end(), [](uint32_t p) { return p == kNight; }))
        << "r_particles off draws no particle";
}

TEST_F(ParticlePictures, DistortionGroupBendsThePresentedSceneWhereItStands)
{
    // One particle with speed 0 and a fixed size stays where it was emitted, so the bend can be
    // looked for at a known place on the screen.
    particles().addCore(coreFromText(
        "heat", fileText("<particles name=\"heat\" count=\"1\" effect=\"2\" shader=\"heat\">"
                         "<velocity value=\"0\"/><size value=\"2.5\"/><color rgba=\"1 1 1 1\"/>"
                         "<texture filename=\"heat_wave.tga\"/></particles>")));
    const TPoint where(-1.5f, 1.8f, 0.0f);
    // Two steps are needed: the first only gets the start time past, the second emits.
    place("heat", where, 2.0f * kStep);
    ASSERT_TRUE(instance->getEmitters()[0].pool[0].alive);
    EXPECT_TRUE(particles().wantsSceneTexture());
    context->r_post_process_backbuffer = true;
    // Captured by reference, so flipping it between calls lets the same scene draw with and
    // without the distortion pass.
    bool distort = true;
    // A checkerboard of 16-pixel cells: a bend, or a picture read upside
    // down, shows against it.
    auto scene = [&](TRenderContext& renderContext) {
        renderContext.camera = &camera;
        camera.apply(renderContext, false);
        clearTargetAndDepth(0xFF000000);
        for (unsigned y = 0; y < height; y += 16)
            for (unsigned x = (y / 16 % 2) * 16; x < width; x += 32) {
                TScreenVertex quad[4];
                // Corners in strip order, top left, top right, bottom left, bottom right, so four
                // vertices make the two triangles.
                const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
                for (int c = 0; c < 4; ++c) {
                    quad[c].x = float(x) + corners[c][0];
                    quad[c].y = float(y) + corners[c][1];
                    quad[c].colour = 0xFFFFFFFF;
                }
                drawScreenTriangleStrip(quad, nullptr, 2);
            }
        // The scene has to be presented before the distortion pass, because the billboards read
        // the finished picture and draw it back displaced.
        CEngine::instance()->presentSceneTarget();
        if (distort)
            particles().renderRegisteredDistorted(renderContext);
    };
    const TPicture bent = show(scene);
    distort = false;
    const TPicture plain = show(scene);
    writePicture("screenshots/particles_distortion.tga", bent.width, bent.pixels);
    int cx = 0, cy = 0;
    project(where, cx, cy);
    // Keeps the billboard's centre well inside the picture, so the pixel probed near it further
    // down exists.
    ASSERT_TRUE(cx > 40 && cx < int(width) - 40 && cy > 40 && cy < int(height) - 40);
    // Reading the scene may soften the cells' edges; a bend turns whole
    // pixels from one colour of the board to the other.
    int flippedNear = 0, changedFar = 0, coloured = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t a = bent.at(x, y), b = plain.at(x, y);
            // A box of 100 pixels to each side of the billboard's centre. Inside it only a
            // difference above 200, black against white, counts as a bend; outside it a difference
            // of 8 is already too much.
            const bool near = std::abs(int(x) - cx) < 100 && std::abs(int(y) - cy) < 100;
            if (near && !nearColour(a, b, 200))
                ++flippedNear;
            if (!near && !nearColour(a, b, 8))
                ++changedFar;
            const int r = int(a >> 16 & 0xFF), g = int(a >> 8 & 0xFF), bl = int(a & 0xFF);
            // The board is black and white, so its pixels have equal channels. A pixel whose
            // channels differ by more than 8 would mean the billboard's own colour was drawn.
            coloured += std::abs(r - g) > 8 || std::abs(g - bl) > 8;
        }
    EXPECT_GT(flippedNear, 200) << "the scene is bent under the billboard";
    EXPECT_EQ(changedFar, 0) << "and nowhere else";
    EXPECT_EQ(coloured, 0) << "what is drawn is the scene itself, moved";
    EXPECT_TRUE(nearColour(bent.at(unsigned(cx), unsigned(cy + 3)), plain.at(unsigned(cx), unsigned(cy + 3)), 40))
        << "the still centre shows the scene where it was";

    // The instance is still alive here, so this also shows that releasing the cores takes it out
    // of the distortion table.
    particles().releaseAll();
    EXPECT_FALSE(particles().wantsSceneTexture());
    // It was turned off for the plain picture. Without turning it on again the pass would not run
    // and the comparison would hold trivially.
    distort = true;
    const TPicture released = show(scene);
    EXPECT_EQ(released.pixels, plain.pixels) << "a released system is not drawn";
}

TEST_F(ParticlePictures, MeshGroupsDrawTheirMeshForEachLivingParticle)
{
    // The meshes must be loaded before the core is built, since the group has already settled on
    // meshes or billboards when it is checked below.
    ASSERT_TRUE(CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml"));
    // The first group asks for type_particle 0 but names a mesh that exists, and the second names
    // one that does not, so the type has to follow from the loading and not from the attribute.
    particles().addCore(coreFromText(
        "rocks", fileText(groupText("name=\"rocks\" count=\"3\" type_particle=\"0\" "
                                    "mesh=\"data/staticmeshes/common/rock.IMesh\" effect=\"0\"",
                                    "<size value=\"0.5\"/>") +
                          groupText("name=\"lost\" count=\"1\" mesh=\"data/staticmeshes/common/none.IMesh\""))));
    const CParticleSystemCore& core = *particles().getCore("rocks");
    ASSERT_EQ(core.getGroups().size(), 2u);
    EXPECT_EQ(core.getGroups()[0]->type_particle, 1) << "a group whose mesh loads draws meshes";
    EXPECT_NE(core.getGroups()[0]->meshInstance, nullptr);
    EXPECT_EQ(core.getGroups()[1]->type_particle, 0) << "a mesh that does not load leaves billboards";
    place("rocks", TPoint(0, 1, 0), 2.0f * kStep);
    // Calls render() on the instance itself and not on the registry. A registered instance must
    // draw nothing this way, or it would appear twice in a frame.
    auto scene = [&](TRenderContext& renderContext) {
        renderContext.camera = &camera;
        camera.apply(renderContext, false);
        clearTargetAndDepth(kNight);
        renderContext.stats[0].reset();
        instance->render(renderContext);
    };
    const TPicture registered = show(scene);
    EXPECT_TRUE(std::all_of(registered.pixels.begin(), registered.pixels.end(), [](uint32_t p) { return p == kNight; }))
        << "a registered instance is left to the registry";
    // The same scene now draws, because the instance has to render itself. The counter is 3
    // because only the rocks are meshes; the particle of the other group is a billboard.
    particles().unregisterParticles(*instance);
    const TPicture own = show(scene);
    EXPECT_EQ(context->stats[0].counters[CParticleManager::kParticleMeshesCounter], 3);
    EXPECT_GT(std::count_if(own.pixels.begin(), own.pixels.end(), [](uint32_t p) { return p != kNight; }), 100)
        << "three rocks";
    CEngine::instance()->getStaticMeshes()->unloadMeshes(1);
}

// On the demo's terrain, where the east bank slopes down to the ford.
TEST_F(ParticlePictures, GroundBillboardsLieOnTheSlopeAndFollowTheirSystem)
{
    CEngine& engine = *CEngine::instance();
    engine.loadLevelEnvironment("data/Levels/demo/");
    ASSERT_TRUE(engine.getTerrain()->isValid());
    particles().addCore(coreFromText(
        "ground", fileText(groupText("count=\"1\" type_particle=\"2\" link_move=\"1\" initial_pos_var=\"0 0.05 0\""))));
    // y is 0 here on purpose: the height must come from the terrain and not from the position
    // given.
    const TPoint at(150, 0, 100);
    place("ground", at, 0.0f);
    instance->set_position(at);
    instance->update(kStep);
    instance->update(kStep);
    // The reference is used again after the system has moved; set_position() shifts the slots in
    // place and does not rebuild the pool.
    const TParticle& slot = instance->getEmitters()[0].pool[0];
    ASSERT_TRUE(slot.alive);
    const float height = getGroundHeight(slot.position);
    EXPECT_FLOAT_EQ(slot.position.y, height + 0.05f) << "on the ground, raised by initial_pos_var";
    // The points lie one unit along +z and one along -x. With axes that span one unit, the
    // vertical part of each is simply the difference in ground height.
    const TPoint ahead = slot.position + TPoint(0, 0, 1), side = slot.position + TPoint(-1, 0, 0);
    EXPECT_FLOAT_EQ(slot.firstAxis[1], getGroundHeight(ahead) - height) << "along the yaw, up or down the slope";
    EXPECT_FLOAT_EQ(slot.secondAxis[1], getGroundHeight(side) - height);
    // On flat ground both vertical parts would be 0 and the two checks above would pass without
    // testing anything.
    EXPECT_NE(slot.firstAxis[1] + slot.secondAxis[1], 0.0f) << "the place chosen slopes";

    const TPoint moved(160, 0, 110);
    // No update follows, so the move itself has to look up the ground at the new place, keeping
    // the offset of 0.05.
    instance->set_position(moved);
    EXPECT_FLOAT_EQ(slot.position.x, 160.0f) << "a link_move slot goes with its system";
    EXPECT_FLOAT_EQ(slot.position.y, getGroundHeight(slot.position) + 0.05f) << "and lies on the ground there";
    engine.unloadLevelEnvironment();
}

} // namespace
