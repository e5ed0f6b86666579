/*
 * Draws text, lines, boxes and quads for debugging, straight to the device and without queueing.
 * Text goes through the debug font, usually measured first and then drawn. World shapes become
 * coloured vertices handed to the line helpers or to an indexed draw, while screen shapes use
 * vertices already in pixels. Some functions change the texture or render states and set fixed
 * values afterwards instead of the earlier ones, so the order of calls around other drawing
 * matters.
 */
#include "engine/render/DebugDraw.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <string>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFont.h"

namespace {

// Includes the terminator: formatted text is cut after 511 characters.
constexpr std::size_t kTextBufferSize = 512;
constexpr int kMatrixColumnStep = 60;
constexpr int kMatrixRowStep = 17;
constexpr int kCircleSegments = 16;
// Sixteen steps of pi / 8 make the full turn, so this has to change together with
// `kCircleSegments`.
constexpr float kCircleStep = 0.3926991f; // pi / 8
// Projected positions are clamped to this many pixels before they become
// integers: a point almost in the eye plane projects arbitrarily far away.
constexpr float kMaxScreenOffset = 1.0e6f;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// The index lists of the box corners, corner i having x from bit 0, z from
// bit 1 and y from bit 2 (solid) or the wire box's own corner order.
constexpr WORD kSolidBoxIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                       2, 6, 3, 3, 6, 7, 1, 3, 5, 3, 7, 5, 0, 4, 2, 2, 4, 6};
// The ring at a.z, the ring at b.z, then the four edges joining them.
constexpr WORD kWireBoxIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};

// The helpers below use this pointer unchecked, so the functions that call them test it for null
// first.
platform::Direct3DDevice9* device()
{
    return getRenderHelpersDevice();
}

// `primitives` counts triangles or lines, not indices: 36 triangle indices and 24 line indices
// both make 12.
void drawIndexed(D3DPRIMITIVETYPE type, const TColouredVertex* vertices, UINT vertexCount, const WORD* indices, UINT primitives)
{
    device()->SetFVF(TColouredVertex::FVF);
    device()->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitives, indices, D3DFMT_INDEX16, vertices, sizeof(TColouredVertex));
}

// Pre-transformed quads and lines draw with whatever stage 0 holds.
void drawScreenPrimitives(D3DPRIMITIVETYPE type, const TScreenVertex* vertices, UINT primitives)
{
    device()->SetFVF(TScreenVertex::FVF);
    device()->DrawPrimitiveUP(type, primitives, vertices, sizeof(TScreenVertex));
}

bool backBufferSize(float& width, float& height)
{
    D3DSURFACE_DESC description;
    // A size of zero counts as failure because callers divide by the width and height.
    if (FAILED(device()->GetBackBufferDesc(description)) || description.Width == 0 || description.Height == 0)
        return false;
    width = float(description.Width);
    height = float(description.Height);
    return true;
}

TScreenVertex screenVertex(float x, float y, D3DCOLOR colour, float u, float v)
{
    TScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

TQuadVertex quadVertex(float x, float y, D3DCOLOR colour, float u, float v)
{
    TQuadVertex vertex;
    vertex.position = TPoint(x, y, 0.0f);
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

int toPixel(float value)
{
    // `fmin` and `fmax` return the other operand when one is NaN, so NaN ends up as 1000000 and
    // the cast stays defined.
    return int(std::fmax(-kMaxScreenOffset, std::fmin(kMaxScreenOffset, value)));
}

DWORD componentByte(float component)
{
    if (component >= 1.0f)
        return 255;
    // Written as a negation so that NaN also gives 0. In between, values round to nearest: 0.5
    // becomes 127.5 + 0.5 = 128.
    if (!(component > 0.0f))
        return 0;
    return DWORD(component * 255.0f + 0.5f);
}

std::string formatDebugTextV(const char* format, va_list args)
{
    char buffer[kTextBufferSize];
    formatDebugText(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

D3DCOLOR roundedColour(const TColor& colour)
{
    // Packed as alpha, red, green, blue from the top byte down: opaque (1, 0.5, 0) gives
    // 0xFFFF8000.
    return (componentByte(colour.a) << 24) | (componentByte(colour.r) << 16) | (componentByte(colour.g) << 8) | componentByte(colour.b);
}

void formatDebugText(char* buffer, std::size_t size, const char* format, va_list args)
{
    // Without room for even a terminator nothing may be written, including the one stored on
    // failure below.
    if (size == 0)
        return;
    // Made once and kept for the life of the process. Formatting under the "C" locale keeps the
    // decimal point a point whatever locale is active; `uselocale` affects just the calling
    // thread, and its earlier locale must be put back before returning.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", nullptr);
    const locale_t previous = uselocale(classic);
    if (vsnprintf(buffer, size, format, args) < 0)
        buffer[0] = '\0';
    uselocale(previous);
}

int drawText(int x, int y, D3DCOLOR colour, const char* format, ...)
{
    platform::D3DXFont* font = getDebugFont();
    if (!font)
        return 0;
    va_list args;
    va_start(args, format);
    const std::string text = formatDebugTextV(format, args);
    va_end(args);
    RECT rect{x, y, 0, 0};
    // The first call only measures, growing the rectangle from (x, y); the second draws into it.
    // The height returned lets a caller place the next line below, and is 0 when nothing was
    // drawn.
    if (font->DrawText(text.c_str(), -1, &rect, platform::DT_CALCRECT, colour) == 0)
        return 0;
    font->DrawText(text.c_str(), -1, &rect, 0, colour);
    return rect.bottom - rect.top;
}

RECT measureText(const std::string& text)
{
    RECT rect;
    platform::D3DXFont* font = getDebugFont();
    // No font or a failed measurement both give a default rectangle.
    if (!font || font->DrawText(text.c_str(), -1, &rect, platform::DT_CALCRECT, 0) == 0)
        return RECT();
    return rect;
}

void drawMatrix(int x, int y, D3DCOLOR colour, const TMatrix& matrix)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Large enough for any float: the greatest has 39 digits before the point, and sign,
            // point and three decimals bring that to 44. One byte is held back because `to_chars`
            // writes no terminator.
            char number[64];
            const auto result = std::to_chars(number, number + sizeof number - 1, double(matrix.m[row][column]),
                                              std::chars_format::fixed, 3);
            *result.ptr = '\0';
            // Each element has its own cell: row 2, column 1 lands at (x + 60, y + 34).
            drawText(x + kMatrixColumnStep * column, y + kMatrixRowStep * row, colour, "%s", number);
        }
}

void drawText3D(const TPoint& point, TRenderContext& context, D3DCOLOR colour, const char* text)
{
    platform::D3DXFont* font = getDebugFont();
    if (!font || !context.camera || !text)
        return;
    const TPoint projected = context.camera->getViewProjection().transformCoord(point);
    // Skips points outside the depth range of the view; the negated test rejects NaN as well.
    if (!(projected.z >= 0.0f && projected.z <= 1.0f))
        return;
    // Maps -1..1 to pixels, with y turned over because screen rows count downward. On an 800 x 600
    // back buffer, (0.5, 0.5) goes to (600, 150).
    const int x = toPixel(float(context.backBufferWidth) * (projected.x + 1.0f) * 0.5f);
    const int y = toPixel(float(context.backBufferHeight) * (1.0f - projected.y) * 0.5f);
    RECT rect{x, y, 0, 0};
    if (font->DrawText(text, -1, &rect, platform::DT_CALCRECT, colour) == 0)
        return;
    // The measured rectangle starts at the projected point, so moving it back by half its size
    // centres the text there. Both edges move by the same amount, so an odd width such as 41 is
    // kept.
    const int halfWidth = rect.width() / 2;
    const int halfHeight = rect.height() / 2;
    rect.left -= halfWidth;
    rect.right -= halfWidth;
    rect.top -= halfHeight;
    rect.bottom -= halfHeight;
    font->DrawText(text, -1, &rect, platform::DT_CENTER | platform::DT_VCENTER | platform::DT_NOCLIP, colour);
}

void drawText3Df(const TPoint& point, TRenderContext& context, D3DCOLOR colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatDebugTextV(format, args);
    va_end(args);
    // The finished text is passed on as plain characters, so a percent sign in it is not read as a
    // format again.
    drawText3D(point, context, colour, text.c_str());
}

void drawLine3D(const TPoint& a, const TPoint& b, D3DCOLOR colour, float heightOffset)
{
    const TPoint raise(0.0f, heightOffset, 0.0f);
    drawColouredLine(a + raise, b + raise, colour);
}

void drawColouredLine(const TPoint& a, const TPoint& b, D3DCOLOR colour)
{
    const TColouredVertex line[2] = {{a, colour}, {b, colour}};
    drawLineList(line, 1);
}

void drawAxes(float length)
{
    const TPoint origin;
    // The axes differ in length as well as colour: a length of 2 draws red x to 2, green y to 4
    // and blue z to 6.
    const TColouredVertex axes[6] = {{origin, 0xFFFF0000u}, {TPoint(length, 0.0f, 0.0f), 0xFFFF0000u},
                                     {origin, 0xFF00FF00u}, {TPoint(0.0f, 2.0f * length, 0.0f), 0xFF00FF00u},
                                     {origin, 0xFF0000FFu}, {TPoint(0.0f, 0.0f, 3.0f * length), 0xFF0000FFu}};
    drawLineList(axes, 3);
}

void drawCircle(const TPoint& centre, float radius, int plane, D3DCOLOR colour)
{
    // One point more than there are segments, as the last repeats the first to close the strip.
    TColouredVertex points[kCircleSegments + 1];
    for (int i = 0; i <= kCircleSegments; ++i) {
        const float angle = float(i) * kCircleStep;
        const float c = radius * std::cos(angle);
        const float s = radius * std::sin(angle);
        TPoint offset;
        // `plane` names the axis the circle faces: 0 is x, 1 is y, which lies flat, and 2 is z.
        // With any other value all points coincide.
        if (plane == 0)
            offset = TPoint(0.0f, c, s);
        else if (plane == 1)
            offset = TPoint(c, 0.0f, s);
        else if (plane == 2)
            offset = TPoint(c, s, 0.0f);
        points[i] = TColouredVertex(centre + offset, colour);
    }
    drawLineStrip(points, kCircleSegments);
}

void drawSolidBox(const TPoint& a, const TPoint& b, D3DCOLOR colour)
{
    if (!device())
        return;
    // Sorting lets the caller pass any two opposite corners. It also keeps the winding of
    // `kSolidBoxIndices` fixed, which swapping the ends of a single axis would reverse.
    const TPoint low(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
    const TPoint high(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
    TColouredVertex corners[8];
    // Corner 5, for example, has bits 0 and 2 set: high x, high y, low z.
    for (int i = 0; i < 8; ++i)
        corners[i] = TColouredVertex(TPoint((i & 1) ? high.x : low.x, (i & 4) ? high.y : low.y, (i & 2) ? high.z : low.z), colour);
    // Off during the draw so that faint colours are not rejected. Afterwards the test is switched
    // on with 127, whatever its state was before.
    disableAlphaTest();
    device()->SetTexture(0, nullptr);
    drawIndexed(D3DPT_TRIANGLELIST, corners, 8, kSolidBoxIndices, 12);
    enableAlphaTest(127);
}

void drawWireBox(const TPoint& a, const TPoint& b, D3DCOLOR colour)
{
    if (!device())
        return;
    // The corners are not sorted as in `drawSolidBox`, since lines have no winding to keep.
    const TColouredVertex corners[8] = {{TPoint(a.x, a.y, a.z), colour}, {TPoint(b.x, a.y, a.z), colour},
                                        {TPoint(b.x, b.y, a.z), colour}, {TPoint(a.x, b.y, a.z), colour},
                                        {TPoint(a.x, a.y, b.z), colour}, {TPoint(b.x, a.y, b.z), colour},
                                        {TPoint(b.x, b.y, b.z), colour}, {TPoint(a.x, b.y, b.z), colour}};
    setWireframeFill();
    device()->SetTexture(0, nullptr);
    drawIndexed(D3DPT_LINELIST, corners, 8, kWireBoxIndices, 12);
    // Solid fill is set outright, not restored, so a caller that was drawing in wireframe has to
    // set that again.
    setSolidFill();
}

void drawPathLines(const std::vector<TPathLineVertex>& vertices, D3DCOLOR colour)
{
    if (vertices.size() < 2)
        return;
    // Clears the blue byte: white turns into yellow, and a colour without blue stays the same.
    const D3DCOLOR detourColour = colour & 0xFFFFFF00u;
    std::vector<TColouredVertex> outline;
    outline.reserve(vertices.size() * 3 + 1);
    for (const TPathLineVertex& vertex : vertices) {
        outline.emplace_back(vertex.position, colour);
        // The position is repeated in the detour colour because colours blend along a line; this
        // way the stretch to `secondPoint` has one colour throughout. The strip then continues
        // from `secondPoint` to the next vertex.
        if (vertex.detour) {
            outline.emplace_back(vertex.position, detourColour);
            outline.emplace_back(vertex.secondPoint, detourColour);
        }
    }
    // Returns to the start, so the path is drawn as a loop. Three vertices with one detour make 3
    // + 2 + 1 = 6 points and therefore 5 lines.
    outline.emplace_back(vertices.front().position, colour);
    drawLineStrip(outline.data(), int(outline.size()) - 1);
}

void drawLine2D(float x1, float y1, float x2, float y2, D3DCOLOR colour)
{
    if (!device())
        return;
    const TScreenVertex line[2] = {screenVertex(x1, y1, colour, 0.0f, 0.0f), screenVertex(x2, y2, colour, 0.0f, 0.0f)};
    // Unbinds the texture so the line shows its own colour; stage 0 stays empty afterwards.
    device()->SetTexture(0, nullptr);
    drawScreenPrimitives(D3DPT_LINELIST, line, 1);
}

void drawRect2D(float left, float right, float top, float bottom, D3DCOLOR colour)
{
    // Goes round the corners in order, each edge as its own draw.
    drawLine2D(left, top, right, top, colour);
    drawLine2D(right, top, right, bottom, colour);
    drawLine2D(right, bottom, left, bottom, colour);
    drawLine2D(left, bottom, left, top, colour);
}

void drawScreenSquare(int cx, int cy, int half)
{
    if (!device())
        return;
    // `half` is measured from the centre: cx = 100 and half = 16 span 84 to 116. The texture is
    // left alone, so the square shows whatever stage 0 holds.
    const float left = float(cx - half), right = float(cx + half);
    const float top = float(cy - half), bottom = float(cy + half);
    const TScreenVertex square[4] = {screenVertex(left, bottom, kWhite, 0.0f, 1.0f), screenVertex(right, bottom, kWhite, 1.0f, 1.0f),
                                     screenVertex(left, top, kWhite, 0.0f, 0.0f), screenVertex(right, top, kWhite, 1.0f, 0.0f)};
    drawScreenPrimitives(D3DPT_TRIANGLESTRIP, square, 2);
}

void drawScreenQuad(float du, float dv, D3DCOLOR colour)
{
    float width = 0.0f, height = 0.0f;
    if (!device() || !backBufferSize(width, height))
        return;
    // The far edges reach one back buffer pixel's share past `du` and `dv`: with a width of 800,
    // du = 1 gives 1.00125.
    const float u = du + 1.0f / width, v = dv + 1.0f / height;
    const TScreenVertex quad[4] = {screenVertex(0.0f, height, colour, 0.0f, v), screenVertex(width, height, colour, u, v),
                                   screenVertex(0.0f, 0.0f, colour, 0.0f, 0.0f), screenVertex(width, 0.0f, colour, u, 0.0f)};
    drawScreenPrimitives(D3DPT_TRIANGLESTRIP, quad, 2);
}

void drawFullScreenQuad(CTexture* texture, D3DCOLOR colour)
{
    float width = 0.0f, height = 0.0f;
    if (!device() || !backBufferSize(width, height))
        return;
    const float u = 1.0f + 1.0f / width, v = 1.0f + 1.0f / height;
    // These corners lie in a unit square with y upward, so y = 1 takes the top of the texture,
    // whereas `drawScreenQuad` works in pixels with y downward.
    const TQuadVertex quad[4] = {quadVertex(0.0f, 0.0f, colour, 0.0f, v), quadVertex(0.0f, 1.0f, colour, 0.0f, 0.0f),
                                 quadVertex(1.0f, 0.0f, colour, u, v), quadVertex(1.0f, 1.0f, colour, u, 0.0f)};
    drawTriangleStrip(quad, texture, 2);
}
