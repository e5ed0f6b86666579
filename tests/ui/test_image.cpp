// The image control: its primary and secondary pictures, when they are loaded
// and released, and how it draws them.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "ui/Image.h"
#include "UIDeviceFixture.h"

namespace {

// Shows one image control on a screen built from markup and checks it from outside: which texture
// it holds, which file it names, its colour, and the count that draw() returns. A test calls
// showImage first, which writes the two pictures and shows the red one, then sends messages or
// hides and shows the screen and looks again. File names in the checks carry the folder
// "data/ui/default/", while red and green hold what writePicture returned without it.
class UIImage : public UIDeviceFixture {
protected:
    // A screen of one image "pic" of the red picture with the attributes.
    UI::CImage& showImage(const std::string& attributes)
    {
        red = writePicture("red.tga", kRed);
        green = writePicture("green.tga", kGreen);
        showScreen("<ui><screen name=\"s\"><img name=\"pic\" src=\"data/ui/default/" + red + "\" " + attributes +
                   "/></screen></ui>");
        return control<UI::CImage>("pic");
    }

    std::string red, green;
};

TEST_F(UIImage, WithoutAPictureNothingIsDrawnNotEvenTheBackground)
{
    // The border names a picture that exists, so the count of 0 comes from the missing src and not
    // from a border that could not be found.
    const std::string blue = writePicture("blue.tga", kBlue);
    showScreen("<ui><screen name=\"s\"><img name=\"pic\" border=\"data/ui/default/" + blue +
               "\" border_frame=\"1\"/></screen></ui>");
    EXPECT_EQ(control<UI::CImage>("pic").getTexture(), nullptr);
    EXPECT_EQ(draw(), 0);
}

TEST_F(UIImage, PicturesFollowMessagesShowsAndHidesByPreload)
{
    const struct {
        const char* preload;
        bool loadedAfterMessage; // the secondary picture drawn at once
        bool textureWhileHidden;
    } cases[] = {
        {"1", true, true},
        {"0", false, false},
    };
    for (const auto& c : cases) {
        UI::CImage& image = showImage(std::string("preload=\"") + c.preload + "\"");
        ASSERT_NE(image.getTexture(), nullptr) << c.preload;
        EXPECT_EQ(image.getTexture()->getFileName(), "data/ui/default/" + red) << c.preload;
        // The pointer tells whether the texture was swapped. With preload 0 it stays the same
        // after the message, although currentPictureFile() already names the green file.
        CTexture* before = image.getTexture();
        image.send_msg("data/ui/default/" + green);
        EXPECT_EQ(image.getSecondaryFile(), "data/ui/default/" + green) << c.preload;
        EXPECT_EQ(image.getTexture() != before, c.loadedAfterMessage) << c.preload;
        EXPECT_EQ(image.currentPictureFile(), image.getSecondaryFile()) << c.preload;
        screen->getRoot()->hide();
        EXPECT_EQ(image.getTexture() != nullptr, c.textureWhileHidden) << c.preload;
        screen->getRoot()->show();
        ASSERT_NE(image.getTexture(), nullptr) << c.preload;
        EXPECT_EQ(image.getTexture()->getFileName(), "data/ui/default/" + red) << "show returns to the primary";
        EXPECT_TRUE(image.isUsingPrimary());
    }
}

TEST_F(UIImage, AnEmptyMessageReleasesAPreloadedPicture)
{
    UI::CImage& image = showImage("");
    // The pointer is kept because the control gives up its texture below, and isLoaded() is asked
    // once more after that.
    CTexture* picture = image.getTexture();
    ASSERT_TRUE(picture->isLoaded());
    image.send_msg("");
    EXPECT_EQ(image.getTexture(), nullptr);
    EXPECT_FALSE(picture->isLoaded()) << "its only load reference dropped";
    EXPECT_EQ(draw(), 0);
}

TEST_F(UIImage, AMissingPictureIsReportedAndStillTried)
{
    CWarningRecorder warnings;
    UI::CImage& image = showImage("");
    image.send_msg("data/ui/default/nothing.tga");
    EXPECT_TRUE(warnings.any("Texture 'data/ui/default/nothing.tga' not exist in 'pic' image control"));
    EXPECT_EQ(image.getSecondaryFile(), "data/ui/default/nothing.tga");
}

TEST_F(UIImage, SetFontKeepsTheColour)
{
    UI::CImage& image = showImage("color=\"0 0 1 0.5\"");
    // The font brings an opaque red of its own. Name and size are taken from it, but the colour
    // stays the blue at alpha 0.5 from the markup.
    image.set_font(CUIFont("bold", 2.0f, TColor(1, 0, 0, 1)));
    EXPECT_EQ(image.getFontName(), "bold");
    EXPECT_FLOAT_EQ(image.getFontSize(), 2.0f);
    EXPECT_FLOAT_EQ(image.getColour().b, 1.0f);
    EXPECT_FLOAT_EQ(image.getColour().a, 0.5f);
    EXPECT_FLOAT_EQ(image.getBaseAlpha(), 0.5f);
}

TEST_F(UIImage, TheColourTintsThePictureAndItsAlphaBlendsIt)
{
    // The frame is 64 pixels wide and 48 high, so 25 to 75 percent covers columns 16 to 48 and
    // rows 12 to 36. Pixel (32, 24) lies in the middle and (4, 4) outside. Full red at alpha 0.5
    // gives about 127, and the low 16 bits, green and blue, stay zero.
    showImage("left=\"25\" top=\"25\" width=\"50\" height=\"50\" color=\"1 1 1 0.5\"");
    EXPECT_EQ(draw(), 1);
    const std::vector<uint32_t> pixels = frame();
    const uint32_t inside = pixels[24 * 64 + 32];
    EXPECT_NEAR(int((inside >> 16) & 0xFF), 127, 2) << std::hex << inside;
    EXPECT_EQ(inside & 0xFFFF, 0u);
    EXPECT_EQ(pixels[4 * 64 + 4], kBackground);
}

} // namespace
