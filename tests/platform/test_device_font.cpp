/*
 * Checks text drawing by measuring a string first, then drawing it and counting lit pixels inside
 * and outside the measured rectangle. FontTest adds one font to the device fixture and releases it
 * before the device goes. The tests also require that drawing text puts back the device states it
 * touches, and that an unusable font file gives an error code and one message.
 */
#include "test_device_fixture.h"

#include "platform/Direct3DFont.h"
#include "platform/Direct3DTexture9.h"

namespace {

constexpr D3DCOLOR kYellow = 0xFFFFFF00, kDeviceFontBlack = 0xFF000000;

class FontTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the font would be created on a missing device.
        if (HasFatalFailure())
            return;
        // The debug font's settings.
        ASSERT_EQ(platform::D3DXCreateFont(device, 14, 0, 0, 0, true, 0, 0, 4, 0, "sahara-normal", &font), S_OK);
    }

    void TearDown() override
    {
        if (font)
            font->Release();
        DeviceFixture::TearDown();
    }

    // Pixels of the text colour (strongly covered) inside and any lit pixel
    // outside the rectangle.
    void countPixels(const RECT& rect, int& inside, int& outside)
    {
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        // On failure the counts keep the caller's zeros, and the caller's minimum for inside then
        // fails as well.
        ASSERT_TRUE(device->readBackBuffer(pixels, width, height));
        inside = outside = 0;
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) {
                const uint32_t pixel = pixels[size_t(y) * width + x];
                const bool within = int(x) >= rect.left && int(x) < rect.right && int(y) >= rect.top && int(y) < rect.bottom;
                // The inside count takes nearly full yellow and skips faint glyph edges; the
                // outside count takes any colour at all, so a faint spill is still caught.
                if (within && near(pixel, kYellow, 8))
                    ++inside;
                if (!within && (pixel & 0x00FFFFFF) != 0)
                    ++outside;
            }
    }

    platform::D3DXFont* font = nullptr;
};

TEST_F(FontTest, TextIsDrawnInsideItsMeasuredRectangle)
{
    // Only the left and top matter here; DT_CALCRECT fills in the right and bottom without
    // drawing.
    RECT rect{4, 6, 0, 0};
    const INT measured = font->DrawText("Velmora", -1, &rect, platform::DT_CALCRECT, kYellow);
    EXPECT_GT(measured, 0);
    EXPECT_EQ(rect.bottom - rect.top, measured);
    EXPECT_GT(rect.right, rect.left + 20);
    EXPECT_LT(rect.right, 64);
    clear(kDeviceFontBlack);
    EXPECT_EQ(font->DrawText("Velmora", -1, &rect, 0, kYellow), measured);
    int inside = 0, outside = 0;
    countPixels(rect, inside, outside);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(outside, 0);
}

TEST_F(FontTest, LinesAndAlignment)
{
    RECT one{0, 0, 0, 0}, two{0, 0, 0, 0};
    const INT line = font->DrawText("Ag", -1, &one, platform::DT_CALCRECT, kYellow);
    EXPECT_EQ(line, font->lineHeight());
    EXPECT_EQ(font->DrawText("Ag\nAg", -1, &two, platform::DT_CALCRECT, kYellow), 2 * line);
    // The width is that of the widest line, and both lines are the same.
    EXPECT_EQ(two.right, one.right);
    // A count of 2 stops before the line break, leaving one line.
    EXPECT_EQ(font->DrawText("Ag\nAg", 2, &two, platform::DT_CALCRECT, kYellow), line);
    EXPECT_EQ(font->DrawText("", -1, &two, 0, kYellow), 0);

    // Right-aligned text in the whole screen lights only its right part, and
    // the device's states are as they were.
    RECT screen{0, 0, 64, 48};
    clear(kDeviceFontBlack);
    device->SetFVF(kColouredFVF);
    font->DrawText("Ag", -1, &screen, platform::DT_RIGHT | platform::DT_BOTTOM, kYellow);
    // One spare column is allowed on the left of the measured width.
    const RECT expected{64 - one.right - 1, 48 - line, 64, 48};
    int inside = 0, outside = 0;
    countPixels(expected, inside, outside);
    EXPECT_GT(inside, 5);
    EXPECT_EQ(outside, 0);
    // Starts at the opposite of the expected value, so a getter that writes nothing is noticed;
    // the texture pointer below starts non-null for the same reason.
    DWORD blending = TRUE;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, blending);
    EXPECT_EQ(blending, DWORD(FALSE));
    platform::Direct3DTexture9* texture = reinterpret_cast<platform::Direct3DTexture9*>(1);
    device->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);
    DWORD fvf = 0;
    device->GetFVF(fvf);
    EXPECT_EQ(fvf, kColouredFVF);
}

TEST_F(FontTest, UnreadableFontFileIsAnErrorNotACrash)
{
    for (const char* face : {"/nonexistent/velmora.ttf", "/etc/passwd"}) {
        messages.clear();
        platform::D3DXFont* missing = nullptr;
        EXPECT_EQ(platform::D3DXCreateFont(device, 14, 0, 0, 0, false, 0, 0, 4, 0, face, &missing), D3DXERR_INVALIDDATA) << face;
        EXPECT_EQ(missing, nullptr);
        ASSERT_EQ(messages.size(), 1u) << face;
        // Finding the prefix at position 0 means that the message starts with it.
        EXPECT_EQ(messages[0].rfind("D3DXFont: ", 0), 0u) << messages[0];
    }
}

} // namespace
