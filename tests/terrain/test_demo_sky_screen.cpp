// The demo level's sky as the game draws it: the base logic's "sky" dome in
// the level's dawn texture, drawn around the camera before the ground. The
// frame is also written under screenshots/.

#include <filesystem>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "engine/test_fonts_screen.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";
const char kBaseMeshes[] = "data/base/staticMeshes.xml";
// A clear colour that no sky or ground pixel has.
constexpr D3DCOLOR kBackground = 0xFFFF00FF;

class DemoSkyScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        // The base logic loads the sky's mesh before the level's environment.
        CEngine& engine = *CEngine::instance();
        ASSERT_TRUE(engine.getStaticMeshes()->load(kBaseMeshes));
        engine.loadLevelEnvironment(kDemoLevel);
        std::filesystem::create_directories("screenshots");
        camera.setProjection(1.0f, float(width) / float(height), 0.5f, 2000.0f);
    }

    void TearDown() override
    {
        context->r_sky = true;
        context->r_grass = true;
        CEngine::instance()->unloadLevelEnvironment();
        ScreenTest::TearDown();
    }

    // Sky, then ground; or, as the game orders them, ground, then sky.
    TPicture showScene(const TPoint& eye, const TPoint& at, bool skyAfterGround = false)
    {
        camera.lookAt(eye, at);
        return show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(kBackground);
            if (!skyAfterGround)
                CEngine::instance()->renderSky();
            CEngine::instance()->renderTerrain();
            if (skyAfterGround)
                CEngine::instance()->renderSky();
        });
    }

    int countBackground(const TPicture& picture, unsigned firstRow, unsigned lastRow) const
    {
        int count = 0;
        for (unsigned y = firstRow; y < lastRow; ++y)
            for (unsigned x = 0; x < picture.width; ++x)
                count += nearColour(picture.at(x, y), kBackground, 8) ? 1 : 0;
        return count;
    }

    // Every pixel that the ground covers without the sky is the same with it.
    void expectGroundUnchanged(const TPicture& bare, const TPicture& sky) const
    {
        int groundPixels = 0, groundChanged = 0;
        for (size_t i = 0; i < bare.pixels.size(); ++i) {
            if (nearColour(bare.pixels[i], kBackground, 8))
                continue;
            ++groundPixels;
            groundChanged += nearColour(bare.pixels[i], sky.pixels[i], 2) ? 0 : 1;
        }
        EXPECT_GT(groundPixels, int(bare.pixels.size()) / 100);
        EXPECT_EQ(groundChanged, 0);
    }

    CCamera camera;
};

TEST_F(DemoSkyScreenTest, TheDomeFillsTheViewAboveTheHorizonAndFollowsTheCamera)
{
    CEngine& engine = *CEngine::instance();
    ASSERT_TRUE(engine.getSky()->hasMesh()) << "the base meshes hold the sky";
    EXPECT_EQ(engine.getSky()->getMeshName(), "sky");
    CTerrain& terrain = *engine.getTerrain();
    ASSERT_TRUE(terrain.isValid());
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    const TPoint eye = field + TPoint(0.0f, 3.0f, -12.0f);
    const TPoint at = eye + TPoint(0.0f, 2.0f, 20.0f);
    // The grass sways from frame to frame; the ground alone stays still.
    context->r_grass = false;

    const TPicture sky = showScene(eye, at);
    context->r_sky = false;
    const TPicture bare = showScene(eye, at);
    context->r_sky = true;
    // Far from the first place, same direction: a dome centred on the camera
    // looks the same from both.
    const TPoint offset(40.0f, 30.0f, 25.0f);
    const TPicture moved = showScene(eye + offset, at + offset);
    writePicture("screenshots/demo_sky.tga", sky.width, sky.pixels);

    const unsigned upper = sky.height / 4;
    const int upperPixels = int(upper * sky.width);
    // Without the sky the background shows above the horizon; with it, none.
    EXPECT_EQ(countBackground(bare, 0, upper), upperPixels);
    EXPECT_EQ(countBackground(sky, 0, sky.height), 0);
    // High above the level, looking down past the ground's far edge, the
    // dome still closes the view.
    const TPicture overview = showScene(TPoint(0.0f, 260.0f, -330.0f), TPoint(0.0f, 0.0f, 20.0f));
    writePicture("screenshots/demo_sky_overview.tga", overview.width, overview.pixels);
    EXPECT_EQ(countBackground(overview, 0, overview.height), 0);
    // The texture's gradient: the view's top is not one flat colour against
    // the horizon's.
    EXPECT_FALSE(nearColour(sky.at(sky.width / 2, 0), sky.at(sky.width / 2, upper), 2))
        << hexColour(sky.at(sky.width / 2, 0)) << " " << hexColour(sky.at(sky.width / 2, upper));
    int differing = 0;
    for (unsigned y = 0; y < upper; ++y)
        for (unsigned x = 0; x < sky.width; ++x)
            differing += nearColour(sky.at(x, y), moved.at(x, y), 3) ? 0 : 1;
    EXPECT_LT(differing, upperPixels / 100);
    // The sky writes no depth: the ground drawn after it is unchanged, even
    // where it lies beyond the dome, as seen from far outside the level.
    expectGroundUnchanged(bare, sky);
    const TPoint far(0.0f, 40.0f, -900.0f), centre(0.0f, 0.0f, 0.0f);
    const TPicture distant = showScene(far, centre);
    context->r_sky = false;
    expectGroundUnchanged(showScene(far, centre), distant);
    context->r_sky = true;
    writePicture("screenshots/demo_sky_distant.tga", distant.width, distant.pixels);

    // Unloading the level deletes the mesh cores: the sky forgets its mesh.
    engine.unloadLevelEnvironment();
    EXPECT_FALSE(engine.getSky()->hasMesh());
    EXPECT_EQ(engine.getSky()->getTexture(), nullptr);
}

// The sky fills only what is still at the cleared depth: drawn after the
// ground it gives the very frame it gives drawn before it.
TEST_F(DemoSkyScreenTest, TheSkyDrawnAfterTheGroundGivesTheSameFrame)
{
    context->r_grass = false;
    const TPoint field = CEngine::instance()->getTerrain()->getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    const TPoint views[][2] = {
        {field + TPoint(0.0f, 3.0f, -12.0f), field + TPoint(0.0f, 5.0f, 8.0f)},
        {TPoint(0.0f, 140.0f, -360.0f), TPoint(0.0f, 0.0f, 60.0f)},
        {TPoint(0.0f, 40.0f, -900.0f), TPoint(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& view : views) {
        const TPicture first = showScene(view[0], view[1]);
        const TPicture after = showScene(view[0], view[1], true);
        EXPECT_EQ(countBackground(after, 0, after.height), countBackground(first, 0, first.height));
        EXPECT_TRUE(first.pixels == after.pixels) << view[0].x << " " << view[0].y << " " << view[0].z;
    }
}

// Facing the level's low sun across open sky the glare washes the picture
// with its colour; turned to the ground there is none.
TEST_F(DemoSkyScreenTest, TheSunsGlareShowsOverOpenSkyOnly)
{
    CEngine& engine = *CEngine::instance();
    ASSERT_TRUE(context->r_glare) << "the demo's atmosphere activates the glare";
    context->r_grass = false;
    const TPoint toSun = engine.getAtmosphere()->sunDirection * -1.0f;
    const TPoint eye = engine.getTerrain()->getGroundPoint(TPoint(0.0f, 0.0f, 0.0f)) + TPoint(0.0f, 80.0f, 0.0f);
    const auto frame = [&](const TPoint& at, bool glare) {
        camera.lookAt(eye, at);
        return show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(kBackground);
            engine.renderSky();
            engine.renderTerrain();
            if (glare) {
                engine.updateGlare();
                engine.renderGlare();
            }
        });
    };
    const TPoint sunward = eye + toSun * 50.0f;
    const TPicture plain = frame(sunward, false);
    // The glare reads the sky it measured at the next frame.
    frame(sunward, true);
    const TPicture glaring = frame(sunward, true);
    writePicture("screenshots/demo_glare.tga", glaring.width, glaring.pixels);
    EXPECT_GT(engine.getGlare()->getFlashColour() >> 24, 100u) << "facing the sun over open sky";
    const unsigned x = glaring.width / 2, y = glaring.height / 4;
    EXPECT_GT(glaring.at(x, y) & 0xFF, plain.at(x, y) & 0xFF) << hexColour(glaring.at(x, y)) << " " << hexColour(plain.at(x, y));

    const TPoint down = eye + TPoint(0.01f, -50.0f, 0.0f);
    const TPicture ground = frame(down, true);
    EXPECT_EQ(engine.getGlare()->getFlashColour() >> 24, 0u);
    EXPECT_TRUE(nearColour(ground.at(x, y), frame(down, false).at(x, y), 2));
}

} // namespace
