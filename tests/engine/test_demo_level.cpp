// The demo level's environment as the game shows it while the level loads:
// its splash picture with the loading bar, and the level's name in sprite
// text. The frames are also written under screenshots/ for a look.

#include <filesystem>
#include <string>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/Engine/Splash.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Sky.h"
#include "engine/render/RenderHelpers.h"
#include "engine/test_fonts_screen.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";

class DemoLevelTest : public SpriteTextScreenTest {
protected:
    void SetUp() override
    {
        SpriteTextScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        CEngine::instance()->loadLevelEnvironment(kDemoLevel);
        std::filesystem::create_directories("screenshots");
    }

    // The splash at the given progress, with the level's name over it when
    // `withName`.
    TPicture showLoading(float progress, bool withName)
    {
        CEngine& engine = *CEngine::instance();
        engine.getSplash()->setProgress(progress);
        return show([&](TRenderContext& renderContext) {
            engine.getSplash()->render(renderContext);
            if (!withName)
                return;
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 2);
            CFontManager& fonts = *engine.getFonts();
            fonts.selectFont("default");
            fonts.setScale(1.0f);
            fonts.setColor(TColor(1, 1, 1, 1));
            fonts.drawText(0.05f, 0.95f, engine.getText("ID_LEVEL_NAME"));
        });
    }

    // Pixels of the two pictures that differ, within a box of the screen
    // given as fractions.
    int countChanged(const TPicture& a, const TPicture& b, float left, float top, float right, float bottom) const
    {
        int changed = 0;
        for (unsigned y = unsigned(top * float(height)); y < unsigned(bottom * float(height)); ++y)
            for (unsigned x = unsigned(left * float(width)); x < unsigned(right * float(width)); ++x)
                changed += nearColour(a.at(x, y), b.at(x, y), 8) ? 0 : 1;
        return changed;
    }
};

TEST_F(DemoLevelTest, TheEnvironmentOfTheDemoLevelLoads)
{
    CEngine& engine = *CEngine::instance();
    EXPECT_EQ(engine.getSkyTextureName(), "dawn");
    EXPECT_TRUE(engine.getSky()->getTexture() && engine.getSky()->getTexture()->isLoaded());
    EXPECT_TRUE(harness.app().getRenderContext().r_glare);
    EXPECT_NEAR(engine.getAtmosphere()->getFogDensity(), 0.0008f, 1e-7f);
    EXPECT_EQ(engine.getText("ID_LEVEL_NAME"), "Dawn over Velmora") << "the configured locale's text";
    EXPECT_EQ(engine.getText("ID_LEVEL_LOADING", {"demo"}), "Loading level: demo");
    ASSERT_NE(engine.getFonts()->findFont("default"), nullptr) << "the boot state read the fonts file";
}

TEST_F(DemoLevelTest, TheSplashShowsItsBarAndTheLevelsName)
{
    const TPicture empty = showLoading(0.0f, false);
    const TPicture half = showLoading(0.5f, false);
    const TPicture full = showLoading(1.0f, true);
    writePicture("screenshots/demo_level_loading_0.tga", empty.width, empty.pixels);
    writePicture("screenshots/demo_level_loading_50.tga", half.width, half.pixels);
    writePicture("screenshots/demo_level_loading_100.tga", full.width, full.pixels);

    // The splash's sun, low on the left, is the brightest part of the picture.
    const uint32_t sun = empty.at(unsigned(120.0f / 512.0f * float(width)), unsigned(170.0f / 256.0f * float(height)));
    EXPECT_TRUE(nearColour(sun, 0xFFFFF0C8, 24)) << hexColour(sun);
    // The bar fills from left to right: half way, its left end has changed
    // and its right end has not.
    EXPECT_GT(countChanged(empty, half, 0.1f, 0.8f, 0.2f, 1.0f), 0);
    EXPECT_EQ(countChanged(empty, half, 0.8f, 0.8f, 0.9f, 1.0f), 0);
    EXPECT_GT(countChanged(half, full, 0.8f, 0.8f, 0.9f, 1.0f), 0);
    // The name is written in the top left corner, and nowhere else.
    const TPicture fullWithoutName = showLoading(1.0f, false);
    EXPECT_GT(countChanged(fullWithoutName, full, 0.0f, 0.0f, 0.6f, 0.15f), 200);
    EXPECT_EQ(countChanged(fullWithoutName, full, 0.0f, 0.2f, 1.0f, 1.0f), 0);
}

} // namespace
