#pragma once
// A small sprite font whose every placement can be told from the screen: a
// 64 x 64 atlas of 4 x 4 cells of 16 pixels (cell i holds byte 32 + i).
//   '!'  red ink in the middle 8 columns, width 8
//   '"'  green ink in the middle 4 columns, width 4
//   '#'  a white cell, no width (an unknown letter)
//   '$'  quadrants red, green / blue, white (top row first), width 16
// Everything else is clear.

#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/TGAImage.h"
#include "engine/Engine/FontManager.h"
#include "support/test_file_support.h"

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kClear = 0x00FFFFFFu;

constexpr int kTestAtlas = 64;
constexpr int kTestCell = 16;

// The colour of the test atlas at (x, y) within the cell of `letter`.
inline uint32_t testCellColour(char letter, int x, int y)
{
    switch (letter) {
    case '!':
        return x >= 4 && x < 12 ? kRed : kClear;
    case '"':
        return x >= 6 && x < 10 ? kGreen : kClear;
    case '#':
        return kWhite;
    case '$':
        return y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    default:
        return kClear;
    }
}

inline std::string writeTestAtlas(const TempFolder& folder)
{
    std::vector<uint32_t> pixels(kTestAtlas * kTestAtlas);
    for (int y = 0; y < kTestAtlas; ++y)
        for (int x = 0; x < kTestAtlas; ++x) {
            const int cell = y / kTestCell * (kTestAtlas / kTestCell) + x / kTestCell;
            pixels[size_t(y * kTestAtlas + x)] = testCellColour(char(32 + cell), x % kTestCell, y % kTestCell);
        }
    const std::string path = folder / "test_font.tga";
    writeTGA(path, kTestAtlas, kTestAtlas, pixels.data(), 32, kTestAtlas * 4);
    return path;
}

inline std::string testFontElement(const std::string& name, const std::string& atlas)
{
    return "<font name=\"" + name + "\" filename=\"" + atlas + "\" width=\"64\" numspritesX=\"4\" numspritesY=\"4\">"
           "<width letter=\"!\" width=\"8\"/><width letter=\"&quot;\" width=\"4\"/><width letter=\"$\" width=\"16\"/></font>";
}

// A fonts file holding the test font under the name "test".
inline std::string writeTestFonts(const TempFolder& folder)
{
    return folder.write("fonts.xml", "<fonts>" + testFontElement("test", writeTestAtlas(folder)) + "</fonts>");
}
