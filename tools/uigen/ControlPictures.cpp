#include "tools/uigen/ControlPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const TRgba kSlateTop{0.20f, 0.23f, 0.30f, 0.92f};
const TRgba kSlateBottom{0.09f, 0.10f, 0.14f, 0.92f};
const TRgba kGold{0.84f, 0.68f, 0.32f, 1.0f};
const TRgba kBrightGold{1.0f, 0.88f, 0.50f, 1.0f};
const TRgba kGrey{0.45f, 0.45f, 0.47f, 1.0f};
const TRgba kPanelFill{0.08f, 0.09f, 0.13f, 0.85f};

const std::string kFolder = "data/ui/default/";

// The three states of a clickable part: normal, pointed at and disabled.
struct TStateLook {
    const char* suffix;
    TPanelStyle panel;
    TRgba mark;
};

std::vector<TStateLook> stateLooks(float radius, float border)
{
    return {
        {"", {kSlateTop, kSlateBottom, kGold, border, radius}, kGold},
        {"_selected", {{0.34f, 0.30f, 0.22f, 0.95f}, {0.16f, 0.13f, 0.09f, 0.95f}, kBrightGold, border, radius},
         kBrightGold},
        {"_disable", {{0.22f, 0.22f, 0.23f, 0.8f}, {0.14f, 0.14f, 0.15f, 0.8f}, kGrey, border, radius}, kGrey},
    };
}

// A button face with a mark drawn on it (an arrow of a scroll part, or
// nothing).
using TMark = std::function<void(CCanvas&, const TRgba&)>;

void addStates(std::vector<TUIPicture>& pictures, const std::string& style, int width, int height, float radius,
               float border, const TMark& mark)
{
    for (const TStateLook& look : stateLooks(radius, border)) {
        CCanvas canvas(width, height);
        paintPanel(canvas, look.panel);
        if (mark)
            mark(canvas, look.mark);
        pictures.push_back({kFolder + style + look.suffix + ".tga", std::move(canvas)});
    }
}

// An arrow mark: a triangle given by its corners as fractions of the
// picture's width and height.
TMark arrow(float x0, float y0, float x1, float y1, float x2, float y2)
{
    return [=](CCanvas& canvas, const TRgba& colour) {
        const float w = float(canvas.width());
        const float h = float(canvas.height());
        paintTriangle(canvas, w * x0, h * y0, w * x1, h * y1, w * x2, h * y2, colour);
    };
}

// Three grip lines across the middle of a knob or a thumb.
void grip(CCanvas& canvas, const TRgba& colour)
{
    const float w = float(canvas.width());
    const float h = float(canvas.height());
    for (int i = -1; i <= 1; ++i) {
        const float y = h * 0.5f + float(i) * h * 0.12f;
        paintLine(canvas, w * 0.3f, y, w * 0.7f, y, 2.0f, withAlpha(colour, 0.8f));
    }
}

// The check box: a small panel, ticked with a golden check mark.
void addCheckboxes(std::vector<TUIPicture>& pictures)
{
    struct TCheckState {
        const char* name;
        size_t look;
    };
    const TCheckState states[] = {{"enable", 0}, {"selected", 1}, {"disabled", 2}};
    const std::vector<TStateLook> looks = stateLooks(5.0f, 2.0f);
    for (const TCheckState& state : states)
        for (bool ticked : {true, false}) {
            const TStateLook& look = looks[state.look];
            CCanvas canvas(32, 32);
            paintPanel(canvas, look.panel);
            if (ticked) {
                paintLine(canvas, 8.0f, 16.5f, 13.5f, 22.5f, 3.5f, look.mark);
                paintLine(canvas, 13.5f, 22.5f, 24.0f, 9.0f, 3.5f, look.mark);
            }
            pictures.push_back(
                {kFolder + "check_" + state.name + (ticked ? "_true" : "_false") + ".tga", std::move(canvas)});
        }
}

// A frame piece: the panel's fill with the golden trim along the sides that
// face outward, the corners between two such sides rounded.
struct TOuterSides {
    bool left, top, right, bottom;
};

CCanvas framePiece(int width, int height, TOuterSides outer)
{
    constexpr float kBorder = 4.0f;
    constexpr float kRadius = 10.0f;
    constexpr float kFar = 1000.0f;
    CCanvas canvas(width, height);
    const float left = outer.left ? 0.0f : -kFar;
    const float top = outer.top ? 0.0f : -kFar;
    const float right = outer.right ? float(width) : kFar;
    const float bottom = outer.bottom ? float(height) : kFar;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            const float shape = roundedRectCoverage(px, py, left, top, right, bottom, kRadius);
            const float inner = roundedRectCoverage(px, py, left + kBorder, top + kBorder, right - kBorder,
                                                    bottom - kBorder, kRadius - kBorder);
            canvas.blend(x, y, kGold, shape * (1.0f - inner));
            canvas.blend(x, y, kPanelFill, inner);
        }
    return canvas;
}

void addFrame(std::vector<TUIPicture>& pictures)
{
    struct TPiece {
        const char* name;
        TOuterSides outer;
    };
    // The edges are drawn mirrored where they stand on the other side: the
    // horizontal edge's trim is along its bottom, the vertical edge's along
    // its right, and the frame turns them for the top and the left.
    const TPiece pieces[] = {
        {"up_left", {true, true, false, false}},     {"up_right", {false, true, true, false}},
        {"down_left", {true, false, false, true}},   {"down_right", {false, false, true, true}},
        {"horizontal", {false, false, false, true}}, {"vertical", {false, false, true, false}},
        {"interior", {false, false, false, false}},  {"left", {true, true, false, true}},
        {"right", {false, true, true, true}},
    };
    for (const TPiece& piece : pieces)
        pictures.push_back({kFolder + "frame_" + piece.name + ".tga", framePiece(32, 32, piece.outer)});
}

void addSliderAndBars(std::vector<TUIPicture>& pictures)
{
    CCanvas line(256, 8);
    paintPanel(line, {{0.05f, 0.05f, 0.07f, 0.9f}, {0.18f, 0.18f, 0.22f, 0.9f}, kGold, 1.0f, 3.5f});
    pictures.push_back({kFolder + "line.tga", std::move(line)});
    addStates(pictures, "slider", 24, 48, 6.0f, 2.0f, grip);

    CCanvas empty(256, 32);
    paintPanel(empty, {{0.04f, 0.04f, 0.06f, 0.9f}, {0.14f, 0.15f, 0.19f, 0.9f}, kGold, 2.0f, 8.0f});
    pictures.push_back({kFolder + "progress_bar2.tga", std::move(empty)});
    // The fill is added onto the bar in the bar's colour: its darkness is
    // what leaves the trough showing.
    CCanvas fill(256, 32);
    paintPanel(fill, {{0.75f, 0.55f, 0.20f, 1.0f}, {0.40f, 0.22f, 0.06f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 4.0f, 8.0f});
    pictures.push_back({kFolder + "progress_bar1.tga", std::move(fill)});
}

void addListParts(std::vector<TUIPicture>& pictures)
{
    addStates(pictures, "scroll_up_button", 32, 32, 5.0f, 2.0f, arrow(0.5f, 0.28f, 0.78f, 0.70f, 0.22f, 0.70f));
    addStates(pictures, "scroll_down_button", 32, 32, 5.0f, 2.0f, arrow(0.22f, 0.30f, 0.78f, 0.30f, 0.5f, 0.72f));
    addStates(pictures, "scroll_left_button", 32, 32, 5.0f, 2.0f, arrow(0.28f, 0.5f, 0.70f, 0.22f, 0.70f, 0.78f));
    addStates(pictures, "scroll_right_button", 32, 32, 5.0f, 2.0f, arrow(0.30f, 0.22f, 0.72f, 0.5f, 0.30f, 0.78f));
    addStates(pictures, "scroll_displacement", 32, 64, 5.0f, 2.0f, grip);
    CCanvas track(32, 128);
    paintPanel(track, {{0.04f, 0.04f, 0.06f, 0.7f}, {0.10f, 0.10f, 0.13f, 0.7f}, withAlpha(kGold, 0.6f), 1.0f, 4.0f});
    pictures.push_back({kFolder + "scroll_bar.tga", std::move(track)});
    // The selected row's highlight: a warm glow fading to the row's ends.
    CCanvas selection(256, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 256; ++x) {
            const float across = std::fabs((float(x) + 0.5f) / 128.0f - 1.0f);
            const float down = std::fabs((float(y) + 0.5f) / 16.0f - 1.0f);
            selection.blend(x, y, {0.85f, 0.62f, 0.25f, 0.55f * (1.0f - across * across) * (1.0f - down * down * down)});
        }
    pictures.push_back({kFolder + "selected.tga", std::move(selection)});
}

// The stand-in of a missing picture: a dim panel with a golden question
// mark's place shown by a crossed frame.
CCanvas noImage()
{
    CCanvas canvas(64, 64);
    paintPanel(canvas, {kSlateTop, kSlateBottom, kGrey, 2.0f, 6.0f});
    paintLine(canvas, 16.0f, 16.0f, 48.0f, 48.0f, 3.0f, kGrey);
    paintLine(canvas, 48.0f, 16.0f, 16.0f, 48.0f, 3.0f, kGrey);
    return canvas;
}

// The pointer: a golden arrow with a dark outline, its tip at the top left.
CCanvas pointer()
{
    CCanvas canvas(32, 32);
    const float tip[2] = {2.0f, 2.0f};
    paintTriangle(canvas, tip[0], tip[1], 24.0f, 16.0f, 11.0f, 25.0f, {0.05f, 0.04f, 0.03f, 1.0f});
    paintLine(canvas, 13.0f, 17.0f, 22.0f, 28.0f, 6.0f, {0.05f, 0.04f, 0.03f, 1.0f});
    paintTriangle(canvas, tip[0] + 2.0f, tip[1] + 2.0f, 20.5f, 15.5f, 11.5f, 21.5f, kBrightGold);
    paintLine(canvas, 13.5f, 17.5f, 21.0f, 26.5f, 3.0f, kGold);
    return canvas;
}

} // namespace

std::vector<TUIPicture> makeControlPictures()
{
    std::vector<TUIPicture> pictures;
    addStates(pictures, "button_generic", 256, 64, 12.0f, 3.0f, nullptr);
    addCheckboxes(pictures);
    addSliderAndBars(pictures);
    addListParts(pictures);
    addFrame(pictures);
    pictures.push_back({kFolder + "no_image.tga", noImage()});
    // The click fade covers the screen with black.
    pictures.push_back({kFolder + "fade.tga", CCanvas(8, 8, {0.0f, 0.0f, 0.0f, 1.0f})});
    pictures.push_back({kFolder + "pointer.tga", pointer()});
    return pictures;
}

CCanvas makeEmptySlotPicture()
{
    CCanvas canvas(256, 192, {0.03f, 0.03f, 0.05f, 1.0f});
    paintPanel(canvas, {{0.14f, 0.16f, 0.21f, 1.0f}, {0.06f, 0.07f, 0.10f, 1.0f}, kGold, 4.0f, 14.0f, 4.0f});
    paintLine(canvas, 128.0f, 66.0f, 128.0f, 126.0f, 8.0f, withAlpha(kGold, 0.7f));
    paintLine(canvas, 98.0f, 96.0f, 158.0f, 96.0f, 8.0f, withAlpha(kGold, 0.7f));
    return canvas;
}
