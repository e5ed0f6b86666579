// Controls drawn through the device: pictures and outlines in as few draws
// as their textures allow, and the clip-rectangle stack on the scissor test.
#include <sstream>
#include <vector>

#include "engine/render/TGAImage.h"
#include "game/GameFixture.h"
#include "render/test_debug_draw_fixture.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

class UIDrawing : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        useEngine();
    }

    // A screen of the file with its pictures loaded.
    UI::CContainer& buildScreen(const std::string& file)
    {
        std::istringstream stream(file);
        screens.loadScreens(stream, "drawing.xml");
        UI::CContainer& root = *screens.getScreenDefinition("s")->root;
        root.show();
        root.loadResources();
        return root;
    }

    // A red picture inside the game folder.
    std::string writeRedPicture()
    {
        const std::vector<uint32_t> pixels(16, kRed);
        const std::string path = folder.path + "red.tga";
        writeTGA(path, 4, 4, pixels.data(), 32, 16);
        return path;
    }

    DataScratchFolder folder{"ui_test_drawing"};
    ScreenManager screens;
};

TEST_F(UIDrawing, PicturesOfOneTextureGoOutInOneDrawAndOutlinesAfterThem)
{
    const std::string red = writeRedPicture();
    UI::CContainer& root = buildScreen(
        "<ui><screen name=\"s\"><br border=\"" + red + "\" width=\"50\" height=\"50\"/>"
        "<br border=\"" + red + "\" left=\"50\" top=\"50\" width=\"50\" height=\"50\"/>"
        "<br border=\"" + red + "\" left=\"50\" top=\"50\" width=\"25\" height=\"25\" visible=\"0\"/>"
        "<br border_frame=\"1\" visible=\"0\" color=\"0 1 0 1\" left=\"62.5\" top=\"12.5\" width=\"25\" height=\"25\"/>"
        "</screen></ui>");
    UI::CUIRenderer renderer(context);
    renderer.begin();
    root.render(renderer);
    renderer.end();
    EXPECT_EQ(renderer.getDrawCount(), 2) << "the pictures in one draw, the outline in another";
    const std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[8 * 64 + 8], kRed);
    EXPECT_EQ(pixels[36 * 64 + 48], kRed);
    EXPECT_EQ(pixels[36 * 64 + 8], kBackground);
    EXPECT_EQ(pixels[12 * 64 + 50], kBackground) << "inside the outline";
    EXPECT_TRUE(colourNear(pixels, 40, 6, kGreen)) << "the outline of an invisible control";
    EXPECT_TRUE(colourNear(pixels, 56, 18, kGreen));
}

TEST_F(UIDrawing, ClipRectanglesNestCutAndSwitchTheScissorTest)
{
    UI::CUIRenderer renderer(context);
    const struct {
        bool push;
        RECT rect;
        RECT scissor;
        bool scissorOn;
    } steps[] = {
        {true, {0, 0, 40, 30}, {0, 0, 40, 30}, true},
        {true, {10, 10, 60, 60}, {10, 10, 40, 30}, true},
        {true, {50, 40, 60, 45}, {50, 40, 50, 40}, true}, // disjoint: empty, never inverted
        {false, {}, {10, 10, 40, 30}, true},
        {false, {}, {0, 0, 40, 30}, true},
        {false, {}, {0, 0, 40, 30}, false},
    };
    int step = 0;
    for (const auto& s : steps) {
        if (s.push)
            renderer.pushClipRect(s.rect);
        else
            renderer.popClipRect();
        EXPECT_EQ(renderState(D3DRS_SCISSORTESTENABLE) != 0, s.scissorOn) << "step " << step;
        if (s.scissorOn) {
            RECT scissor;
            device->GetScissorRect(scissor);
            EXPECT_EQ(scissor.left, s.scissor.left) << "step " << step;
            EXPECT_EQ(scissor.top, s.scissor.top) << "step " << step;
            EXPECT_EQ(scissor.right, s.scissor.right) << "step " << step;
            EXPECT_EQ(scissor.bottom, s.scissor.bottom) << "step " << step;
        }
        ++step;
    }
    renderer.popClipRect();
    EXPECT_TRUE(renderer.getClipStack().empty());
}

TEST_F(UIDrawing, PicturesAreClippedToTheTopRectangle)
{
    const std::string red = writeRedPicture();
    UI::CContainer& root = buildScreen("<ui><screen name=\"s\"><br border=\"" + red + "\"/></screen></ui>");
    UI::CUIRenderer renderer(context);
    renderer.begin();
    renderer.pushClipRect(RECT{0, 0, 32, 48});
    root.render(renderer);
    renderer.popClipRect();
    renderer.end();
    const std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[20 * 64 + 16], kRed);
    EXPECT_EQ(pixels[20 * 64 + 48], kBackground);
}

TEST_F(UIDrawing, TableCellsDrawInOneRunAndRowsBelowTheTableNotAtAll)
{
    const std::string red = writeRedPicture();
    std::string cells;
    for (int i = 0; i < 5; ++i)
        cells += "<br border=\"" + red + "\"/>";
    // The top half of the 64 x 48 screen: two columns 40 percent wide, rows of 40
    // percent with 10 between them; the fifth cell's row starts at the
    // table's bottom.
    UI::CContainer& root = buildScreen("<ui><screen name=\"s\"><table height=\"50\" ncols=\"2\" height_rows=\"40\" "
                                       "space=\"10\">" + cells + "</table></screen></ui>");
    UI::CUIRenderer renderer(context);
    renderer.begin();
    root.render(renderer);
    renderer.end();
    EXPECT_EQ(renderer.getDrawCount(), 1);
    const std::vector<uint32_t> pixels = frame();
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {10, 5, kRed},         {42, 5, kRed},        {10, 17, kRed}, {42, 17, kRed},
        {29, 5, kBackground},  {60, 5, kBackground}, {10, 11, kBackground},
        {10, 28, kBackground}, // the fifth cell's place
    };
    for (const auto& probe : probes)
        EXPECT_EQ(pixels[size_t(probe.y * 64 + probe.x)], probe.colour) << probe.x << ", " << probe.y;
}

} // namespace
