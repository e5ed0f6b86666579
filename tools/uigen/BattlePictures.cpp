#include "tools/uigen/BattlePictures.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const std::string kFolder = "data/ui/default/battlefield/";
constexpr float kPi = 3.14159265f;
constexpr int kCell = 128;

const TRgba kGold{0.86f, 0.70f, 0.32f, 1.0f};
const TRgba kSlate{0.10f, 0.12f, 0.16f, 0.80f};
const TRgba kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// A ring between two radii around the cell's centre, offset by `left`.
void paintRing(CCanvas& canvas, int left, float inner, float outer, const TRgba& colour)
{
    const float centre = kCell / 2.0f;
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < kCell; ++x) {
            const float distance = std::hypot(float(x) + 0.5f - centre, float(y) + 0.5f - centre);
            const float outside = std::min(std::max(distance - inner + 0.5f, 0.0f), 1.0f);
            const float inside = std::min(std::max(outer - distance + 0.5f, 0.0f), 1.0f);
            const float coverage = outside * inside;
            if (coverage > 0.0f)
                canvas.blend(left + x, y, colour, coverage);
        }
}

// The rose turns with the camera: a dark disc, a golden rim, ticks every
// 30 degrees and a red north tip.
void paintRose(CCanvas& sheet)
{
    const float centre = kCell / 2.0f;
    paintDisc(sheet, centre, centre, 60.0f, kSlate);
    paintRing(sheet, 0, 56.0f, 61.0f, kGold);
    for (int tick = 0; tick < 12; ++tick) {
        const float angle = float(tick) * kPi / 6.0f;
        const float inner = tick % 3 == 0 ? 40.0f : 47.0f;
        paintLine(sheet, centre + std::sin(angle) * inner, centre - std::cos(angle) * inner,
                  centre + std::sin(angle) * 54.0f, centre - std::cos(angle) * 54.0f, 2.0f, kGold);
    }
    paintTriangle(sheet, centre, 10.0f, centre - 7.0f, 32.0f, centre + 7.0f, 32.0f, {0.85f, 0.18f, 0.14f, 1.0f});
}

// The fixed layer: a faint glass and the player's own heading at the top.
void paintGlass(CCanvas& sheet)
{
    const float centre = kCell / 2.0f;
    paintDisc(sheet, kCell + centre, centre, 34.0f, {1.0f, 1.0f, 1.0f, 0.08f});
    paintRing(sheet, kCell, 32.0f, 34.0f, withAlpha(kGold, 0.6f));
    paintTriangle(sheet, kCell + centre, 36.0f, kCell + centre - 6.0f, 50.0f, kCell + centre + 6.0f, 50.0f, kWhite);
}

CCanvas compassDial()
{
    CCanvas sheet(kCell * 2, kCell);
    paintRose(sheet);
    paintGlass(sheet);
    return sheet;
}

// The marker points outward from the rim; its glow is a soft disc.
CCanvas compassMarker()
{
    CCanvas sheet(kCell * 2, kCell);
    const float centre = kCell / 2.0f;
    paintTriangle(sheet, centre, 12.0f, centre - 40.0f, 112.0f, centre + 40.0f, 112.0f, kWhite);
    for (int step = 0; step < 16; ++step)
        paintDisc(sheet, kCell + centre, centre, 60.0f - float(step) * 3.5f, withAlpha(kWhite, 0.07f));
    return sheet;
}

// A pennant on a pole, white to take the side's colour, with a dark outline
// so it reads on any battlefield.
CCanvas flag(bool highlighted)
{
    CCanvas canvas(64, 64);
    const TRgba outline = highlighted ? kGold : TRgba{0.05f, 0.05f, 0.05f, 1.0f};
    paintLine(canvas, 18.0f, 6.0f, 18.0f, 60.0f, highlighted ? 6.0f : 5.0f, outline);
    paintTriangle(canvas, 16.0f, 4.0f, 60.0f, 18.0f, 16.0f, 34.0f, outline);
    paintTriangle(canvas, 20.0f, 9.0f, 52.0f, 18.0f, 20.0f, 28.0f, kWhite);
    paintLine(canvas, 18.0f, 8.0f, 18.0f, 58.0f, 2.0f, kWhite);
    return canvas;
}

// The map's ground: a dark green panel with a faint grid, every eighth of
// the map, and a golden rim.
CCanvas battlefield()
{
    CCanvas canvas(kCell, kCell);
    TPanelStyle style;
    style.top = {0.16f, 0.24f, 0.14f, 0.9f};
    style.bottom = {0.10f, 0.16f, 0.09f, 0.9f};
    style.border = kGold;
    paintPanel(canvas, style);
    for (int line = 1; line < 8; ++line) {
        const float at = float(line) * kCell / 8.0f;
        paintLine(canvas, at, 4.0f, at, kCell - 4.0f, 1.0f, withAlpha(kWhite, 0.12f));
        paintLine(canvas, 4.0f, at, kCell - 4.0f, at, 1.0f, withAlpha(kWhite, 0.12f));
    }
    return canvas;
}

} // namespace

std::vector<TUIPicture> makeBattlePictures()
{
    std::vector<TUIPicture> pictures;
    pictures.push_back({kFolder + "compass.tga", compassDial()});
    pictures.push_back({kFolder + "compass_mark.tga", compassMarker()});
    pictures.push_back({kFolder + "DPIcon.tga", flag(false)});
    pictures.push_back({kFolder + "SelectedDPIcon.tga", flag(true)});
    pictures.push_back({kFolder + "field.tga", battlefield()});
    return pictures;
}
