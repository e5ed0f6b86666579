// Nine-piece frames: where the pieces and the title go, the title text, and
// drawing in one run per picture.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "ui/Frame.h"
#include "ui/PictureAtlas.h"
#include "UIDeviceFixture.h"

namespace {

// Checks frames built from small XML screens, first by the rectangles and picture names of their
// pieces and title, then by pixels drawn on a 64 x 48 target. Rectangles are fractions of the
// screen, while the XML gives percentages. The layout tests compute borders from the frame size
// and compare piece by piece. The drawing tests register scratch pictures under the names the
// frame asks for, and must do so before showing the screen; they then look at the atlas, the
// number of runs and chosen pixels.
class UIFrame : public UIDeviceFixture {
protected:
    // The frame covers 0.1 to 0.9 of the screen both ways, and its child inner is there to show
    // how content is laid out.
    UI::CFrame& showFrame(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><frame name=\"win\" left=\"10\" top=\"10\" width=\"80\" height=\"80\" " +
                   attributes + "><br name=\"inner\" left=\"50\" top=\"50\" width=\"50\" height=\"50\"/>"
                   "</frame></screen></ui>");
        return control<UI::CFrame>("win");
    }

    static void expectRect(const UI::TUIRect& r, float x, float y, float w, float h, const std::string& what)
    {
        EXPECT_NEAR(r.x, x, 1e-5) << what;
        EXPECT_NEAR(r.y, y, 1e-5) << what;
        EXPECT_NEAR(r.width, w, 1e-5) << what;
        EXPECT_NEAR(r.height, h, 1e-5) << what;
    }
};

TEST_F(UIFrame, PiecesSurroundTheInteriorWithSquareCornersOnA4To3Screen)
{
    UI::CFrame& frame = showFrame("");
    EXPECT_FLOAT_EQ(frame.getFrameSize(), 0.04f);
    ASSERT_EQ(frame.getPieceCount(), 9);
    // Width and height fractions differ on a 4:3 screen: 0.04 of 64 pixels and 0.0533 of 48 pixels
    // are both 2.56, so the corners are square.
    const float bx = 0.04f, by = 0.04f * 4.0f / 3.0f;
    const float x0 = 0.1f, y0 = 0.1f, x1 = 0.9f, y1 = 0.9f;
    const float xa = x0 + bx, xb = x1 - bx, ya = y0 + by, yb = y1 - by;
    // Listed in the order of getPiece. A negative size mirrors the picture: the top edge starts at
    // the interior's top, ya, and reaches back up to y0, so one horizontal picture serves both
    // edges, and the left edge does the same with the vertical one.
    const struct {
        float x, y, w, h;
        const char* picture;
    } pieces[] = {
        {x0, y0, bx, by, "up_left"},          {xa, ya, xb - xa, -by, "horizontal"}, {xb, y0, bx, by, "up_right"},
        {xa, ya, -bx, yb - ya, "vertical"},   {xb, ya, bx, yb - ya, "vertical"},    {x0, yb, bx, by, "down_left"},
        {xa, yb, xb - xa, by, "horizontal"},  {xb, yb, bx, by, "down_right"},       {xa, ya, xb - xa, yb - ya, "interior"},
    };
    for (size_t i = 0; i < 9; ++i) {
        expectRect(frame.getPiece(i).getRect(), pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h, pieces[i].picture);
        EXPECT_EQ(frame.getPiece(i).getPrimaryFile(), std::string("data/ui/default/frame_") + pieces[i].picture + ".tga");
        EXPECT_EQ(frame.getChildren()[i], &frame.getPiece(i));
    }
    EXPECT_EQ(frame.getChildren()[9], &frame.getTitleLabel()) << "the title after the pieces";
    // Percentages refer to the whole frame, borders included: 50 percent of 0.8 is 0.4, starting
    // at 0.1 + 0.4.
    expectRect(control("inner").getRect(), 0.5f, 0.5f, 0.4f, 0.4f, "children lie in percent of the frame");
}

TEST_F(UIFrame, ModesChooseThePiecesAndWhereTheTitleGoes)
{
    CFontManager& fonts = *CEngine::instance()->getFonts();
    const struct {
        const char* attributes;
        int pieces;
        std::vector<const char*> pictures;
    } cases[] = {
        {"mode=\"1\" title=\"ab\"", 3, {"left", "horizontal", "right"}},
        {"mode=\"2\" title=\"ab\"", 0, {}},
    };
    for (const auto& c : cases) {
        UI::CFrame& frame = showFrame(c.attributes);
        ASSERT_EQ(frame.getPieceCount(), c.pieces) << c.attributes;
        // The two further children are the title label and inner.
        EXPECT_EQ(frame.getChildren().size(), size_t(c.pieces) + 2) << c.attributes;
        for (size_t i = 0; i < c.pictures.size(); ++i)
            EXPECT_EQ(frame.getPiece(i).getPrimaryFile(),
                      std::string("data/ui/default/frame_") + c.pictures[i] + ".tga");
        // Text is measured with the font and scale currently selected, so both are set before the
        // expected position is computed.
        fonts.selectFont("default");
        fonts.setScale(1.0f);
        const UI::TUIRect& title = frame.getTitleLabel().getRect();
        // The title is centred between the side borders: 0.72 is the width 0.8 less two borders of
        // 0.04, so a text 0.02 wide would start at 0.49.
        EXPECT_NEAR(title.x, 0.14f + (0.72f - fonts.getTextWidth("ab")) / 2.0f, 1e-5) << c.attributes;
    }
    UI::CFrame& full = showFrame("title=\"ab\"");
    EXPECT_NEAR(full.getTitleLabel().getRect().x, 0.14f + 0.005f, 1e-6) << "beside the corner";
    const float ya = 0.1f + 0.04f * 4.0f / 3.0f;
    EXPECT_NEAR(full.getTitleLabel().getRect().y, 0.1f + (ya - 0.1f - fonts.getLineHeight()) / 2.0f, 1e-5);
}

TEST_F(UIFrame, TheTitleIsTheTextIdOfTheNameAndMessagesAreUpperCased)
{
    UI::CFrame& frame = showFrame("");
    // Without a title attribute the name win becomes a text id in capitals.
    EXPECT_EQ(frame.getTitle(), "@ID_WIN");
    frame.send_msg("@id_label_press_any_key");
    EXPECT_EQ(frame.getTitleLabel().get_value(), text("ID_LABEL_PRESS_ANY_KEY"));
    // An empty title attribute differs from a missing one: it gives no title at all.
    EXPECT_EQ(showFrame("title=\"\"").getTitle(), "");
}

TEST_F(UIFrame, ABadFrameIsSkippedWithWhatItHolds)
{
    CWarningRecorder warnings;
    showScreen("<ui><screen name=\"s\"><frame name=\"bad\" width=\"150\"><br name=\"inside\"/>"
               "<frame name=\"nested\"/></frame><br name=\"after\"/></screen></ui>");
    EXPECT_TRUE(warnings.any("<frame name='bad'> skipped"));
    EXPECT_EQ(screen->getRoot()->findControl("inside"), nullptr);
    EXPECT_EQ(screen->getRoot()->findControl("nested"), nullptr);
    ASSERT_NE(screen->getRoot()->findControl("after"), nullptr);
    // Being a child of the root shows that skipping ended at the bad frame's own closing tag, not
    // at the nested frame.
    EXPECT_EQ(screen->getRoot()->findControl("after")->getParent(), screen->getRoot());
}

TEST_F(UIFrame, ANarrowFrameOverlapsItsCorners)
{
    UI::CFrame& frame = showFrame("");
    frame.setLayoutRect(UI::TUIRect{0.1f, 0.1f, 0.05f, 0.5f});
    // Sizes are not clamped: two borders of 0.04 in a width of 0.05 leave the interior at -0.03.
    EXPECT_NEAR(frame.getPiece(8).getRect().width, 0.05f - 0.08f, 1e-6);
    // The right corner starts at 0.15 - 0.04 = 0.11, inside the left corner, which reaches 0.14.
    EXPECT_NEAR(frame.getPiece(2).getRect().x, 0.11f, 1e-6);
}

TEST_F(UIFrame, AFrameDrawsItsPicturesFromOneAtlasInOneRunWithMirroredEdges)
{
    // Each picture half red (left or top) and half green, so a mirrored edge
    // shows its colours swapped.
    std::vector<uint32_t> split(16);
    // i % 4 is the column, so the two left columns are red and the two right ones green.
    for (size_t i = 0; i < 16; ++i)
        split[i] = i % 4 < 2 ? kRed : kGreen;
    // i / 4 is the row, so an unmirrored edge shows green above red.
    std::vector<uint32_t> stacked(16);
    for (size_t i = 0; i < 16; ++i)
        stacked[i] = i / 4 < 2 ? kGreen : kRed;
    // The frame's picture names stand for scratch pictures.
    const std::string blue = "data/ui/default/" + writePicture("blue.tga", kBlue);
    writeTGA(folder.path + "split.tga", 4, 4, split.data(), 32, 16);
    writeTGA(folder.path + "stacked.tga", 4, 4, stacked.data(), 32, 16);
    CTextureManager& textures = *CEngine::instance()->getTextures();
    const std::pair<const char*, std::string> pictures[] = {
        {"up_left", blue},   {"up_right", blue}, {"down_left", blue}, {"down_right", blue}, {"interior", blue},
        {"vertical", folder.path + "split.tga"}, {"horizontal", folder.path + "stacked.tga"}};
    for (const auto& [name, file] : pictures) {
        std::string key = std::string("data/ui/default/frame_") + name + ".tga";
        textures.addTexture(key, file, false);
    }
    // A frame size of 25 percent gives 16 of 64 pixels across and, times 4/3, 16 of 48 down. The
    // empty title keeps text out of the run count.
    showScreen("<ui><screen name=\"s\"><frame name=\"win\" title=\"\" frame_size=\"25\"/></screen></ui>");
    auto* atlas = dynamic_cast<UI::CPictureAtlas*>(control<UI::CFrame>("win").getAtlas());
    ASSERT_NE(atlas, nullptr);
    // Five of the seven names share the blue file, which leaves blue, split and stacked.
    EXPECT_EQ(atlas->getFiles().size(), 3u) << "one cell for each picture file, however many pieces show it";
    EXPECT_EQ(draw(), 1) << "the nine pieces in one run";
    // The pixel at x, y is at index y * 64 + x.
    const std::vector<uint32_t> pixels = frame();
    // The border: 16 pixels wide and 16 tall on the 64 x 48 target.
    EXPECT_EQ(pixels[2 * 64 + 2], kBlue) << "top-left corner";
    EXPECT_EQ(pixels[24 * 64 + 32], kBlue) << "interior";
    EXPECT_EQ(pixels[24 * 64 + 2], kGreen) << "left edge mirrored: its right half outside";
    EXPECT_EQ(pixels[24 * 64 + 13], kRed);
    EXPECT_EQ(pixels[24 * 64 + 50], kRed) << "right edge as drawn";
    EXPECT_EQ(pixels[24 * 64 + 61], kGreen);
    EXPECT_EQ(pixels[2 * 64 + 32], kRed) << "top edge upside down";
    EXPECT_EQ(pixels[13 * 64 + 32], kGreen);
    EXPECT_EQ(pixels[34 * 64 + 32], kGreen) << "bottom edge as drawn";
    EXPECT_EQ(pixels[45 * 64 + 32], kRed);

    // The atlas pointer is kept across release and restore, so the same object must lose its
    // picture and then regain it.
    textures.releaseAll();
    EXPECT_FALSE(atlas->isLoaded());
    textures.restoreAll(context);
    ASSERT_TRUE(atlas->isLoaded()) << "made again from its pictures after a lost device";
    EXPECT_EQ(draw(), 1);
    const std::vector<uint32_t> again = frame();
    EXPECT_EQ(again[24 * 64 + 13], kRed);
    EXPECT_EQ(again[24 * 64 + 61], kGreen);
}

// A picture the atlas cannot take leaves each piece drawing its own.
TEST_F(UIFrame, AFrameKeepsItsOwnPicturesWhenOneCannotBeRead)
{
    const std::string blue = "data/ui/default/" + writePicture("blue.tga", kBlue);
    CTextureManager& textures = *CEngine::instance()->getTextures();
    for (const char* name : {"up_left", "up_right", "down_left", "down_right", "interior", "vertical", "horizontal"}) {
        std::string key = std::string("data/ui/default/frame_") + name + ".tga";
        // Only the top-left corner gets a file that does not exist; the other six names are
        // readable.
        textures.addTexture(key, std::string(name) == "up_left" ? folder.path + "missing.tga" : blue, false);
    }
    CWarningRecorder warnings;
    showScreen("<ui><screen name=\"s\"><frame name=\"win\" title=\"\" frame_size=\"25\"/></screen></ui>");
    // One unreadable picture is enough to leave the whole frame without an atlas.
    EXPECT_EQ(control<UI::CFrame>("win").getAtlas(), nullptr);
    EXPECT_TRUE(warnings.any("CPictureAtlas: '" + folder.path + "missing.tga'"));
    EXPECT_GT(draw(), 1);
    const std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[24 * 64 + 32], kBlue) << "interior";
    // The corner covers x 48 to 63 and y 32 to 47, so this pixel shows that the readable pieces
    // are still drawn.
    EXPECT_EQ(pixels[45 * 64 + 61], kBlue) << "the bottom-right corner";
}

} // namespace
