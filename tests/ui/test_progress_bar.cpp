// Progress bars built from small screen files: the fill reaching the value's
// share of the bar and cropped there, the maximum changed by message, the
// script variable followed each frame, and the fill added onto the bar
// through the device.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "render/test_debug_draw_fixture.h"
#include "ui/ProgressBar.h"
#include "ui/UIRenderer.h"
#include "UIFixture.h"

namespace {

// Checks the bar's numbers and geometry: a test builds a bar, changes it by message or script
// variable, and compares the fill's rectangle and texture coordinates.
class UIProgressBar : public UIFixture {
protected:
    // The bar lies at x 0.2 with 0.4 of width.
    UI::CProgressBar& showBar(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><progress_bar name=\"bar\" left=\"20\" top=\"10\" width=\"40\" "
                   "height=\"5\" " + attributes + "/></screen></ui>",
                   "s");
        auto* bar = dynamic_cast<UI::CProgressBar*>(&control("bar"));
        EXPECT_NE(bar, nullptr);
        return *bar;
    }

    // Renders the bar once with a fresh context. Rendering is also when the bar reads its script
    // variable, so tests call this to let a new value in.
    void draw(UI::CProgressBar& bar)
    {
        TRenderContext context;
        UI::CUIRenderer renderer(context);
        bar.render(renderer);
    }

    // Rectangle and texture have to shrink by the same share. At 0.25 the fill is 0.1 wide and
    // shows the picture's left quarter, while its left edge and height stay as they are. Entries 1
    // and 3 of u are the right-hand corners.
    static void expectFill(const UI::CProgressBar& bar, float fraction, const std::string& what)
    {
        EXPECT_FLOAT_EQ(bar.getFraction(), fraction) << what;
        EXPECT_FLOAT_EQ(bar.getFill().getRect().x, 0.2f) << what;
        EXPECT_NEAR(bar.getFill().getRect().width, 0.4f * fraction, 1e-6f) << what;
        EXPECT_FLOAT_EQ(bar.getFill().getRect().height, 0.05f) << what;
        const UI::TUITexCoords& cropped = bar.getFill().texCoords();
        EXPECT_FLOAT_EQ(cropped.u[0], 0.0f) << what;
        EXPECT_FLOAT_EQ(cropped.u[1], fraction) << what;
        EXPECT_FLOAT_EQ(cropped.u[2], 0.0f) << what;
        EXPECT_FLOAT_EQ(cropped.u[3], fraction) << what;
    }
};

TEST_F(UIProgressBar, AttributesAndDefaults)
{
    // An empty fill picture name counts as not given, so the last case falls back to the default
    // picture.
    const struct {
        const char* attributes;
        float maxValue, value;
        const char* picture;
        const char* fill;
    } cases[] = {
        {"", 100.0f, 0.0f, "data/ui/default/progress_bar2.tga", "data/ui/default/progress_bar1.tga"},
        {"max_value=\"20\" value=\"5\" src=\"data/ui/bar.tga\" progress_image=\"data/ui/fill.tga\"", 20.0f, 5.0f,
         "data/ui/bar.tga", "data/ui/fill.tga"},
        {"progress_image=\"\"", 100.0f, 0.0f, "data/ui/default/progress_bar2.tga",
         "data/ui/default/progress_bar1.tga"},
    };
    for (const auto& c : cases) {
        UI::CProgressBar& bar = showBar(c.attributes);
        EXPECT_EQ(bar.getKindName(), "image");
        EXPECT_FLOAT_EQ(bar.getMaxValue(), c.maxValue) << c.attributes;
        EXPECT_FLOAT_EQ(bar.getProgressValue(), c.value) << c.attributes;
        EXPECT_EQ(bar.currentPictureFile(), c.picture) << c.attributes;
        EXPECT_EQ(bar.getFill().getPrimaryFile(), c.fill) << c.attributes;
    }
}

TEST_F(UIProgressBar, MessagesSetTheValueOrTheMaximum)
{
    // The steps run on one bar, so each starts from the value and maximum left by the one before.
    // A value above the maximum is cut to it, 250 to 200, and only the first number of "40 30"
    // counts. A maximum of 0 gives an empty fill rather than a division by zero. A negative value
    // is kept as it is, but its fill is empty.
    const struct {
        const char* message;
        float value, maxValue, fraction;
    } steps[] = {
        {"max 200", 50.0f, 200.0f, 0.25f}, // the value stays under the new maximum
        {"150", 150.0f, 200.0f, 0.75f},
        {"250", 200.0f, 200.0f, 1.0f},
        {"max", 0.0f, 200.0f, 0.0f}, // a lone word is a number
        {"40 30", 40.0f, 200.0f, 0.2f},
        {"max 0", 0.0f, 0.0f, 0.0f},
        {"max 100", 0.0f, 100.0f, 0.0f},
        {"-20", -20.0f, 100.0f, 0.0f},
    };
    UI::CProgressBar& bar = showBar("value=\"50\"");
    expectFill(bar, 0.5f, "value 50");
    for (const auto& step : steps) {
        bar.send_msg(step.message);
        EXPECT_FLOAT_EQ(bar.getProgressValue(), step.value) << step.message;
        EXPECT_FLOAT_EQ(bar.getMaxValue(), step.maxValue) << step.message;
        expectFill(bar, step.fraction, step.message);
    }
}

TEST_F(UIProgressBar, ShowingAgainKeepsTheValue)
{
    // The value 50 under the changed maximum fills 0.25. Going back to the default maximum of 100
    // on showing would give 0.5.
    UI::CProgressBar& bar = showBar("value=\"50\"");
    bar.send_msg("max 200");
    screen->getRoot()->hide();
    screen->getRoot()->show();
    expectFill(bar, 0.25f, "shown again");
}

TEST_F(UIProgressBar, FollowsItsVariableEveryDrawnFrame)
{
    game->runScript("loaded = 30");
    UI::CProgressBar& bar = showBar("var=\"loaded\"");
    draw(bar);
    expectFill(bar, 0.3f, "30");
    game->runScript("loaded = 80");
    draw(bar);
    expectFill(bar, 0.8f, "80");

    // A hidden bar does not read its variable, so the fill stays at 0.8 although the script now
    // says 10.
    bar.setVisible(false);
    game->runScript("loaded = 10");
    draw(bar);
    expectFill(bar, 0.8f, "hidden");
}

TEST_F(UIProgressBar, AMissingVariableIsReportedEachDrawnFrameAndTheValueStays)
{
    UI::CProgressBar& bar = showBar("value=\"40\" var=\"nothing\"");
    bar.send_msg("40");
    // The channel starts afresh for each frame: the same text within a
    // second is reported once.
    CWarningRecorder warnings;
    // Clearing the recorder forgets the first frame's text, so the second frame has to report it
    // anew. The value of 40 is left untouched by both.
    for (int frame = 0; frame < 2; ++frame) {
        warnings.clear();
        draw(bar);
        EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Variable 'nothing' of progressbar 'bar' doesn't exists"})
            << "frame " << frame;
    }
    expectFill(bar, 0.4f, "missing variable");
}

// The colours are written as alpha, red, green, blue. Dark red and blue share no channel, so their
// sum can be read off directly.
constexpr uint32_t kDarkRed = 0xFF400000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Draws through a real render device with the engine in use, so that textures are loaded and
// pixels can be read back. Screens are loaded into a manager of its own, and the tests drive the
// root's show, hide and resource calls themselves.
class UIProgressBarDrawing : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        useEngine();
    }

    // Writes a picture two pixels high, with the given row repeated. The row must hold exactly as
    // many pixels as the width, because the pitch of four bytes a pixel is taken from the width.
    std::string writePicture(const std::string& name, int width, const std::vector<uint32_t>& row)
    {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 2; ++y)
            pixels.insert(pixels.end(), row.begin(), row.end());
        const std::string path = folder.path + name;
        writeTGA(path, width, 2, pixels.data(), 32, width * 4);
        return path;
    }

    DataScratchFolder folder{"ui_test_progress"};
    ScreenManager screens;
};

// The bar is an image: a bar loaded on every show lets its picture go while
// hidden, a preloaded one keeps it until its resources go.
TEST_F(UIProgressBarDrawing, TheBarPictureFollowsTheImagesLifecycle)
{
    const struct {
        const char* attributes;
        bool keptWhileHidden;
    } cases[] = {{"preload=\"0\"", false}, {"", true}};
    for (const auto& c : cases) {
        std::istringstream stream(std::string("<ui><screen name=\"s\"><progress_bar name=\"bar\" ") + c.attributes +
                                  "/></screen></ui>");
        screens.loadScreens(stream, "lifecycle.xml");
        // The root comes from the screen's definition without opening the screen, so each
        // lifecycle call below happens only when the test makes it.
        UI::CContainer& root = *screens.getScreenDefinition("s")->root;
        root.loadResources();
        root.show();
        const auto* bar = dynamic_cast<const UI::CProgressBar*>(root.findControl("bar"));
        ASSERT_NE(bar, nullptr);
        const UI::CImage& image = *bar;
        ASSERT_NE(image.getTexture(), nullptr) << c.attributes;
        EXPECT_EQ(image.getTexture()->getFileName(), "data/ui/default/progress_bar2.tga") << c.attributes;
        ASSERT_NE(bar->getFill().getTexture(), nullptr) << c.attributes;
        EXPECT_EQ(bar->getFill().getTexture()->getFileName(), "data/ui/default/progress_bar1.tga") << c.attributes;
        root.hide();
        // With preloading off, hiding releases the bar's texture. Without the attribute it stays,
        // which shows that preloading is the default.
        EXPECT_EQ(image.getTexture() != nullptr, c.keptWhileHidden) << c.attributes;
        // Showing again has to bring the texture back where it was let go.
        root.show();
        EXPECT_NE(image.getTexture(), nullptr) << c.attributes;
        root.unloadResources();
    }
}

// The fill picture is blue on its left half and green on its right: a fill
// squeezed instead of cropped would show green.
TEST_F(UIProgressBarDrawing, TheFillIsCroppedAndAddedOntoTheBar)
{
    const std::string bar = writePicture("bar.tga", 2, {kDarkRed, kDarkRed});
    // Eight texels stretched over the frame's 64 pixels give eight pixels each, so blue ends at x
    // 32, exactly where a value of 50 ends the fill.
    const std::string fill = writePicture("fill.tga", 8, {kBlue, kBlue, kBlue, kBlue, kGreen, kGreen, kGreen, kGreen});
    std::istringstream stream("<ui><screen name=\"s\"><progress_bar value=\"50\" height=\"50\" src=\"" + bar +
                              "\" progress_image=\"" + fill + "\"/></screen></ui>");
    screens.loadScreens(stream, "drawing.xml");
    UI::CContainer& root = *screens.getScreenDefinition("s")->root;
    // The resources are loaded after showing here, the reverse of the lifecycle test, and the
    // pictures still have to be there for drawing.
    root.show();
    root.loadResources();

    UI::CUIRenderer renderer(context);
    renderer.begin();
    root.render(renderer);
    renderer.end();
    EXPECT_EQ(renderer.getDrawCount(), 2) << "the bar, then the fill";
    // The pixels lie row by row, 64 to a row, so an index is y * 64 + x.
    const std::vector<uint32_t> pixels = frame();
    // Adding 0x0000FF to 0x400000 gives 0x4000FF. A fill that replaced the bar would leave plain
    // blue.
    EXPECT_EQ(pixels[8 * 64 + 8], 0xFF4000FFu) << "blue added onto dark red";
    // At x 24 the cropped picture shows its fourth texel, which is blue. Squeezed into 32 pixels
    // it would show the seventh, which is green.
    EXPECT_EQ(pixels[8 * 64 + 24], 0xFF4000FFu) << "cropped at the picture's middle";
    EXPECT_EQ(pixels[8 * 64 + 48], kDarkRed) << "beyond the value";
    // The bar takes the upper half of the screen, so row 40 still has the background colour.
    EXPECT_EQ(pixels[40 * 64 + 8], kBackground) << "below the bar";
}

} // namespace
