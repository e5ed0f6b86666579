// Controls drawn through the device: pictures and outlines in as few draws
// as their textures allow, and the clip-rectangle stack on the scissor test.
#include <sstream>
#include <vector>

#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/test_fonts_screen.h"
#include "game/GameFixture.h"
#include "render/test_debug_draw_fixture.h"
#include "UIDeviceFixture.h"
#include "ui/Button.h"
#include "ui/Frame.h"
#include "ui/Label.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kUiDrawingGreen = 0xFF00FF00u;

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
    EXPECT_TRUE(colourNear(pixels, 40, 6, kUiDrawingGreen)) << "the outline of an invisible control";
    EXPECT_TRUE(colourNear(pixels, 56, 18, kUiDrawingGreen));
}

TEST_F(UIDrawing, ClipRectanglesNestAndCutWithoutTheScissorTest)
{
    UI::CUIRenderer renderer(context);
    const struct {
        bool push;
        RECT rect;
        RECT top;
        size_t depth;
    } steps[] = {
        {true, {0, 0, 40, 30}, {0, 0, 40, 30}, 1},
        {true, {10, 10, 60, 60}, {10, 10, 40, 30}, 2},
        {true, {50, 40, 60, 45}, {50, 40, 50, 40}, 3}, // disjoint: empty, never inverted
        {false, {}, {10, 10, 40, 30}, 2},
        {false, {}, {0, 0, 40, 30}, 1},
        {false, {}, {}, 0},
    };
    int step = 0;
    for (const auto& s : steps) {
        if (s.push)
            renderer.pushClipRect(s.rect);
        else
            renderer.popClipRect();
        EXPECT_EQ(renderState(D3DRS_SCISSORTESTENABLE), 0u) << "step " << step << ": clipping ends no run";
        ASSERT_EQ(renderer.getClipStack().size(), s.depth) << "step " << step;
        if (s.depth > 0) {
            const RECT& top = renderer.getClipStack().back();
            EXPECT_EQ(top.left, s.top.left) << "step " << step;
            EXPECT_EQ(top.top, s.top.top) << "step " << step;
            EXPECT_EQ(top.right, s.top.right) << "step " << step;
            EXPECT_EQ(top.bottom, s.top.bottom) << "step " << step;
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

// A quad cut to a clip rectangle shows, inside it, what the whole quad shows
// there: its texture coordinates follow the cut, mirrored or not.
TEST_F(UIDrawing, AClippedQuadShowsInsideTheRectangleWhatTheWholeQuadShows)
{
    // Four columns and four rows of different colours.
    std::vector<uint32_t> checks(16);
    for (size_t i = 0; i < 16; ++i)
        checks[i] = 0xFF000000u | uint32_t(i % 4) * 0x500000u | uint32_t(i / 4) * 0x5000u | 0x40u;
    const std::string path = folder.path + "checks.tga";
    writeTGA(path, 4, 4, checks.data(), 32, 16);
    CTexture* picture = CEngine::instance()->getTextures()->addTextureFile(path, false);
    ASSERT_TRUE(CEngine::instance()->getTextures()->loadTexture(picture));
    const struct {
        UI::TUIRect rect;
        RECT clip;
    } cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, {10, 7, 41, 30}},
        {{1.0f, 0.0f, -1.0f, 1.0f}, {5, 0, 30, 48}},   // mirrored left to right
        {{0.0f, 1.0f, 1.0f, -1.0f}, {0, 13, 64, 35}},  // upside down
        {{0.25f, 0.25f, 0.5f, 0.5f}, {0, 0, 37, 21}},  // the clip cuts two edges
        {{0.25f, 0.25f, 0.5f, 0.5f}, {40, 30, 64, 48}}, // nothing left inside
    };
    for (const auto& c : cases) {
        const auto drawn = [&](const RECT* clip) {
            clearTargetAndDepth(kBackground);
            UI::CUIRenderer renderer(context);
            renderer.begin();
            if (clip)
                renderer.pushClipRect(*clip);
            renderer.drawQuad(c.rect, picture, 0xFFFFFFFFu);
            renderer.end();
            return frame();
        };
        const std::vector<uint32_t> whole = drawn(nullptr);
        const std::vector<uint32_t> cut = drawn(&c.clip);
        int inside = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool in = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                const size_t at = size_t(y * 64 + x);
                ASSERT_TRUE(nearColour(cut[at], in ? whole[at] : kBackground, 2)) << x << ", " << y << " clipped to " << c.clip.left << ", "
                                                                 << c.clip.top << ", " << c.clip.right << ", " << c.clip.bottom;
                inside += in && whole[at] != kBackground;
            }
        EXPECT_EQ(countDrawn(cut, 0, 0, 64, 48), inside);
    }
    picture->release();
}

// Quads join the run of their texture unless something drawn in a later run
// overlaps them: what overlaps keeps its order, the rest goes out by texture.
TEST_F(UIDrawing, QuadsJoinTheRunOfTheirTextureUnlessALaterRunOverlapsThem)
{
    const std::string red = writeRedPicture();
    const std::vector<uint32_t> green(16, kUiDrawingGreen);
    writeTGA(folder.path + "green.tga", 4, 4, green.data(), 32, 16);
    CTextureManager& textures = *CEngine::instance()->getTextures();
    CTexture* pictures[2] = {textures.addTextureFile(red, false), textures.addTextureFile(folder.path + "green.tga", false)};
    for (CTexture* picture : pictures)
        ASSERT_TRUE(textures.loadTexture(picture));
    struct TQuad {
        int picture;
        UI::TUIRect rect;
    };
    const struct {
        std::vector<TQuad> quads;
        int draws;
        int x, y;
        uint32_t colour;
    } cases[] = {
        // Red, green beside it, red beside both: the reds share a run.
        {{{0, {0.0f, 0.0f, 0.25f, 0.5f}}, {1, {0.25f, 0.0f, 0.25f, 0.5f}}, {0, {0.5f, 0.0f, 0.25f, 0.5f}}}, 2, 40, 10, kRed},
        // Red, green over it, red over the green: three runs, red on top.
        {{{0, {0.0f, 0.0f, 1.0f, 1.0f}}, {1, {0.25f, 0.25f, 0.5f, 0.5f}}, {0, {0.375f, 0.375f, 0.25f, 0.25f}}},
         3, 32, 24, kRed},
        // Red, green over it, red apart from the green: the green stays on top.
        {{{0, {0.0f, 0.0f, 1.0f, 0.5f}}, {1, {0.25f, 0.0f, 0.5f, 0.5f}}, {0, {0.0f, 0.5f, 1.0f, 0.5f}}}, 2, 32, 10, kUiDrawingGreen},
        // Quads that only share an edge do not overlap.
        {{{0, {0.0f, 0.0f, 0.5f, 0.5f}}, {1, {0.5f, 0.0f, 0.5f, 0.5f}}, {0, {0.5f, 0.5f, 0.5f, 0.5f}}}, 2, 48, 36, kRed},
    };
    for (const auto& c : cases) {
        clearTargetAndDepth(kBackground);
        UI::CUIRenderer renderer(context);
        renderer.begin();
        for (const TQuad& quad : c.quads)
            renderer.drawQuad(quad.rect, pictures[quad.picture], 0xFFFFFFFFu);
        renderer.end();
        EXPECT_EQ(renderer.getDrawCount(), c.draws) << "case at " << c.x << ", " << c.y;
        EXPECT_EQ(pixelAt(c.x, c.y), c.colour) << c.x << ", " << c.y;
    }
    for (CTexture* picture : pictures)
        picture->release();
}

// Text, buttons and frames drawn in the renderer's runs against the same
// controls drawn as they were before: each picture in a draw of its own, text
// by the sprite fonts' own draws cut by the device's scissor test.
class UIDrawingAsBefore : public UIDeviceFixture {
protected:
    // Pixels where some channel differs by more than the tolerance.
    static int differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance)
    {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += !nearColour(a[i], b[i], tolerance);
        return count;
    }

    // The sprite fonts' text, cut to the label's rectangle widened by a pixel
    // on the left and two on the right, as labels cut it.
    void drawTextAsBefore(UI::CLabel& label, const std::string& text)
    {
        CFontManager& fonts = *CEngine::instance()->getFonts();
        fonts.selectFont(label.getFontName());
        fonts.setScale(label.getFontSize());
        fonts.setColor(label.getColour());
        const UI::TUIRect& r = label.getRect();
        RECT clip;
        clip.left = std::max(0, int(64.0f * r.x - 1.0f));
        clip.top = std::max(0, int(48.0f * r.y));
        clip.right = std::min(64, int(64.0f * std::clamp(r.x + r.width, 0.0f, 1.0f) + 2.0f));
        clip.bottom = int(1.0f + 48.0f * std::clamp(r.y + r.height, 0.0f, 1.0f));
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        device->SetScissorRect(clip);
        fonts.drawText(r.x, 1.0f - r.y, text);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    }

    // Clamped at the picture's edges, as the atlas's copied edge texels do:
    // wrapping, the pictures of the pieces bled into one another's edges.
    void drawPictureAsBefore(const UI::TUIRect& rect, CTexture* picture, D3DCOLOR colour)
    {
        UI::CUIRenderer renderer(context);
        renderer.begin();
        setClampAddressing(0);
        renderer.drawQuad(rect, picture, colour);
        renderer.end();
        setWrapAddressing(0);
    }

    // The control "c" of the shown screen, drawn the earlier way.
    std::vector<uint32_t> drawAsBefore()
    {
        clearTargetAndDepth(kBackground);
        COrthoCamera camera;
        camera.begin(context);
        UI::CControl& shown = control("c");
        if (auto* frame = dynamic_cast<UI::CFrame*>(&shown)) {
            for (int i = 0; i < frame->getPieceCount(); ++i) {
                UI::CImage& piece = frame->getPiece(size_t(i));
                drawPictureAsBefore(piece.getRect(), piece.getTexture(), piece.getColour().toARGB());
            }
            drawTextAsBefore(frame->getTitleLabel(), frame->getTitleLabel().get_value());
        } else if (auto* button = dynamic_cast<UI::CButton*>(&shown)) {
            drawPictureAsBefore(button->getRect(), button->getNormalTexture(), button->getColour().toARGB());
            drawTextAsBefore(button->getCaption(), button->getCaption().get_value());
        } else if (auto* label = dynamic_cast<UI::CLabel*>(&shown)) {
            drawTextAsBefore(*label, label->get_value());
        }
        camera.end(context);
        return frame();
    }
};

TEST_F(UIDrawingAsBefore, LabelsButtonsAndFramesLookAsTheyDidInFewerDraws)
{
    const struct {
        const char* control;
        int draws;
    } cases[] = {
        // Cut on the right by its own rectangle.
        {"<label name=\"c\" left=\"10\" top=\"20\" width=\"40\" height=\"30\" autowidth=\"0\" value=\"Wide text\"/>", 1},
        {"<label name=\"c\" left=\"3\" top=\"50\" width=\"90\" height=\"30\" value=\"@ID_PLAY\"/>", 1},
        {"<button name=\"play\" left=\"5\" top=\"20\" width=\"90\" height=\"50\"/>", 2},
        {"<frame name=\"c\" title=\"Win\" frame_size=\"20\" left=\"5\" top=\"5\" width=\"90\" height=\"90\"/>", 2},
    };
    for (const auto& c : cases) {
        std::string file = std::string("<ui><screen name=\"s\"><font name=\"default\" size=\"0.5\" color=\"1 0.9 0.6 1\">") +
                           c.control + "</font></screen></ui>";
        showScreen(file);
        if (UI::CControl* button = screen->getRoot()->findControl("play"))
            button->setName("c");
        const std::vector<uint32_t> before = drawAsBefore();
        EXPECT_GT(countDrawn(before, 0, 0, 64, 48), 40) << c.control;
        EXPECT_EQ(draw(), c.draws) << c.control;
        EXPECT_EQ(differences(before, frame(), 2), 0) << c.control;
    }
}

} // namespace
