/*
 * Computes the two loading bar tiles pixel by pixel, with integer arithmetic only. Both makers
 * start from a zeroed tile and set every pixel through setPixel, using inBorder to tell the edge
 * from the inside.
 */
#include "tools/fontgen/LoadingBarTiles.h"

#include <algorithm>

namespace {

constexpr int kFrame = 2;
// Wider than the frame, so 2 pixels of trough stay visible between the frame and the fill.
constexpr int kFillMargin = 4;
constexpr int kHighlightRows = 10;
constexpr int kHighlight = 28;

struct TRgb {
    int r, g, b;
};

// The highlight can push a colour past a byte: 230 + 28 = 258 becomes 255 here instead of wrapping
// to 2.
uint8_t channel(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

void setPixel(TBarTile& tile, int x, int y, const TRgb& colour, uint8_t alpha)
{
    uint8_t* pixel = &tile.pixels[(size_t(y) * TBarTile::kWidth + size_t(x)) * 4];
    pixel[0] = channel(colour.b);
    pixel[1] = channel(colour.g);
    pixel[2] = channel(colour.r);
    pixel[3] = alpha;
}

// Dividing by the last column makes both ends exact: from 70 to 200, x = 0 gives 70, 255 gives 134
// and 511 gives 200.
int blend(int from, int to, int x)
{
    return from + (to - from) * x / (TBarTile::kWidth - 1);
}

bool inBorder(int x, int y, int border)
{
    return x < border || y < border || x >= TBarTile::kWidth - border || y >= TBarTile::kHeight - border;
}

TBarTile emptyTile()
{
    TBarTile tile;
    tile.pixels.assign(size_t(TBarTile::kWidth) * TBarTile::kHeight * 4, 0);
    return tile;
}

} // namespace

TBarTile makeLoadingBarDown()
{
    const TRgb frame{104, 112, 122};
    TBarTile tile = emptyTile();
    for (int y = 0; y < TBarTile::kHeight; ++y)
        for (int x = 0; x < TBarTile::kWidth; ++x) {
            // The trough darkens toward its top, as if lit from below.
            const int shade = y * 16 / TBarTile::kHeight;
            setPixel(tile, x, y, inBorder(x, y, kFrame) ? frame : TRgb{20 + shade, 24 + shade, 30 + shade}, 255);
        }
    return tile;
}

TBarTile makeLoadingBarUp()
{
    TBarTile tile = emptyTile();
    for (int y = 0; y < TBarTile::kHeight; ++y)
        for (int x = 0; x < TBarTile::kWidth; ++x) {
            // The margin is added because its rows are transparent: rows 4 to 13 are the ten that
            // show the highlight.
            const int lift = y < kFillMargin + kHighlightRows ? kHighlight : 0;
            const TRgb fill{230 + lift, blend(70, 200, x) + lift, blend(20, 40, x) + lift};
            // The clear margin keeps the fill's colours, so that filtering
            // at its edge fades it out instead of darkening it.
            setPixel(tile, x, y, fill, inBorder(x, y, kFillMargin) ? 0 : 255);
        }
    return tile;
}
