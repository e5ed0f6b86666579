/*
 * Gathers quads and lines into runs alike in shape, texture and blending, so that one draw can
 * carry many of them, and sends the runs to the device on flush. A shape may join an older run
 * only if nothing in a later run overlaps it, which a grid of screen cells answers; overlapping
 * shapes so keep the order they were drawn in. begin sets the render state the runs rely on, and
 * end flushes before undoing it. Clipping is worked out while shapes are gathered, so a clip
 * rectangle affects just the shapes drawn between its push and its pop.
 */
#include "ui/UIRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine/FontManager.h"
#include "engine/app/RenderContext.h"
#include "platform/Direct3DDevice9.h"

namespace UI {

namespace {

// The horizontal edges of an outline reach this many pixels past its sides.
constexpr float kOutlineOverhang = 2.0f;
// The side of the square cells in which the renderer looks for overlaps.
constexpr float kCellPixels = 32.0f;
// Quads of four corners addressed by 16-bit indices.
constexpr size_t kMaxQuadsPerDraw = 65536 / 4;

DWORD toByte(float component)
{
    // Adding a half before the cut rounds to the nearest step: 0.5 becomes 128, and 1.5 is first
    // clamped and becomes 255.
    return static_cast<DWORD>(std::clamp(component, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

CUIRenderer::CUIRenderer(TRenderContext& context) : context(context) {}

CUIRenderer::~CUIRenderer()
{
    // Shapes still waiting are drawn now, so the context and the textures the runs point to must
    // live at least until here.
    flush();
}

D3DCOLOR CUIRenderer::toDrawColour(const TColor& colour)
{
    return D3DCOLOR_ARGB(toByte(colour.a), toByte(colour.r), toByte(colour.g), toByte(colour.b));
}

void CUIRenderer::begin()
{
    setModulateTextureStages();
    setModulateAlpha();
    enableAlphaBlend();
    disableZBuffer();
    disableCulling();
}

void CUIRenderer::end()
{
    // Must come first: the waiting runs need the blending and depth state that the calls below
    // take away.
    flush();
    additive = false;
    restoreFaceCulling();
    enableZBuffer();
    disableAlphaStates();
}

TScreenVertex CUIRenderer::vertexAt(float x, float y, D3DCOLOR colour, float u, float v) const
{
    TScreenVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

int CUIRenderer::lastRunOf(bool lines, bool blendAdds, CTexture* texture) const
{
    // Searching from the newest is enough. If that run is covered by later shapes, any older match
    // is too, because the same shapes come after it as well.
    for (int i = int(runs.size()) - 1; i >= 0; --i) {
        const TRun& run = runs[size_t(i)];
        if (run.lines == lines && run.texture == texture && run.additive == blendAdds)
            return i;
    }
    return -1;
}

bool CUIRenderer::cellRange(const TBounds& bounds, int& x0, int& y0, int& x1, int& y1) const
{
    // False means no cell is touched, or there is no grid yet; coveredAfter then reports no
    // overlap and recordCover notes nothing.
    if (cellColumns == 0 || bounds.right <= 0.0f || bounds.bottom <= 0.0f)
        return false;
    x0 = std::max(0, int(bounds.left / kCellPixels));
    y0 = std::max(0, int(bounds.top / kCellPixels));
    // Rounding up and taking one off keeps a right edge on a cell border out of the next cell: 10
    // to 64 covers cells 0 and 1, while 10 to 65 reaches cell 2.
    x1 = std::min(cellColumns - 1, int(std::ceil(bounds.right / kCellPixels)) - 1);
    y1 = std::min(cellRows - 1, int(std::ceil(bounds.bottom / kCellPixels)) - 1);
    return x0 <= x1 && y0 <= y1;
}

// Shared edges are no overlap: a pixel on one belongs to one side only.
bool CUIRenderer::coveredAfter(int run, const TBounds& bounds) const
{
    int x0, y0, x1, y1;
    if (!cellRange(bounds, x0, y0, x1, y1))
        return false;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t cell = size_t(y * cellColumns + x);
            // The cell's top is the highest run recorded in it, so when that is not later than
            // ours the whole list can be skipped.
            if (cellTops[cell] <= run)
                continue;
            // The covers of a cell form a list linked by index, newest first and ended by -1.
            for (int i = cellHeads[cell]; i >= 0; i = covers[size_t(i)].next) {
                const TCover& cover = covers[size_t(i)];
                if (cover.run > run && cover.bounds.left < bounds.right && bounds.left < cover.bounds.right &&
                    cover.bounds.top < bounds.bottom && bounds.top < cover.bounds.bottom)
                    return true;
            }
        }
    return false;
}

void CUIRenderer::recordCover(int run, const TBounds& bounds)
{
    int x0, y0, x1, y1;
    if (!cellRange(bounds, x0, y0, x1, y1))
        return;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t cell = size_t(y * cellColumns + x);
            // A shape gets one entry in each cell it touches. The old head is stored as the
            // entry's next before the head is moved to the new entry.
            covers.push_back(TCover{bounds, run, cellHeads[cell]});
            cellHeads[cell] = int(covers.size()) - 1;
            // A shape can join a run older than the cell's top when the two do not overlap, so the
            // top must not be lowered.
            cellTops[cell] = std::max(cellTops[cell], run);
        }
}

// The returned reference holds only until the next call, which may add a run and move the others
// in memory.
CUIRenderer::TRun& CUIRenderer::runFor(bool lines, CTexture* texture, const TBounds& bounds)
{
    // Built by the first shape that finds a back buffer size, then kept at that size; flush
    // empties it but does not free it. 800 by 600 pixels make 25 by 19 cells, the last row being
    // partly off screen.
    if (cellHeads.empty() && context.backBufferWidth > 0 && context.backBufferHeight > 0) {
        cellColumns = int(std::ceil(float(context.backBufferWidth) / kCellPixels));
        cellRows = int(std::ceil(float(context.backBufferHeight) / kCellPixels));
        cellHeads.assign(size_t(cellColumns * cellRows), -1);
        cellTops.assign(cellHeads.size(), -1);
    }
    // Lines are blended normally even while additive is set, so they can share one run.
    const bool blendAdds = additive && !lines;
    int run = lastRunOf(lines, blendAdds, texture);
    if (run < 0 || coveredAfter(run, bounds)) {
        TRun added;
        added.lines = lines;
        added.additive = blendAdds;
        added.texture = texture;
        runs.push_back(std::move(added));
        run = int(runs.size()) - 1;
    }
    recordCover(run, bounds);
    return runs[size_t(run)];
}

void CUIRenderer::drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour)
{
    drawQuad(rect, texture, colour, TUITexCoords());
}

namespace {

// The corner coordinates at (s, t) of the quad, s across from its left edge
// and t down from its top one.
void coordsAt(const TUITexCoords& coords, float s, float t, float& u, float& v)
{
    // The corners are numbered top left, top right, bottom left, bottom right. Halfway along the
    // top edge (s 0.5, t 0) this gives the mean of corners 0 and 1.
    u = (1.0f - t) * ((1.0f - s) * coords.u[0] + s * coords.u[1]) + t * ((1.0f - s) * coords.u[2] + s * coords.u[3]);
    v = (1.0f - t) * ((1.0f - s) * coords.v[0] + s * coords.v[1]) + t * ((1.0f - s) * coords.v[2] + s * coords.v[3]);
}

// Where `cut` lies between `from` and `to`, 0 to 1.
float fraction(float cut, float from, float to)
{
    // An edge of no length would divide by zero, so it counts as cut at its start.
    return to != from ? (cut - from) / (to - from) : 0.0f;
}

} // namespace

// Each edge is pulled into the clip rectangle; a quad drawn mirrored (a
// negative width or height) keeps its orientation, and the corners' texture
// coordinates follow the cut.
void CUIRenderer::drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour, const TUITexCoords& coords)
{
    const float width = float(context.backBufferWidth), height = float(context.backBufferHeight);
    const float x0 = rect.x * width, x1 = (rect.x + rect.width) * width;
    const float y0 = rect.y * height, y1 = (rect.y + rect.height) * height;
    float left = x0, right = x1, top = y0, bottom = y1;
    if (!clipStack.empty()) {
        const RECT& clip = clipStack.back();
        left = std::clamp(x0, float(clip.left), float(clip.right));
        right = std::clamp(x1, float(clip.left), float(clip.right));
        top = std::clamp(y0, float(clip.top), float(clip.bottom));
        bottom = std::clamp(y1, float(clip.top), float(clip.bottom));
        // An exact comparison is enough: when both edges lie beyond the same side of the clip,
        // clamping gives them the very same value.
        if (left == right || top == bottom)
            return;
    }
    // A mirrored quad has its left beyond its right, while the overlap tests need the smaller
    // value first.
    const TBounds bounds{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    TRun& run = runFor(false, texture, bounds);
    // A quad from 100 to 300 cut at 150 gets s0 = 50 / 200 = 0.25, so its texture starts a quarter
    // of the way in. Mirrored, from 300 to 100 and cut at 250, it is -50 / -200, again 0.25.
    const float s0 = fraction(left, x0, x1), s1 = fraction(right, x0, x1);
    const float t0 = fraction(top, y0, y1), t1 = fraction(bottom, y0, y1);
    float u[4], v[4];
    coordsAt(coords, s0, t0, u[0], v[0]);
    coordsAt(coords, s1, t0, u[1], v[1]);
    coordsAt(coords, s0, t1, u[2], v[2]);
    coordsAt(coords, s1, t1, u[3], v[3]);
    const TScreenVertex topLeft = vertexAt(left, top, colour, u[0], v[0]);
    const TScreenVertex topRight = vertexAt(right, top, colour, u[1], v[1]);
    const TScreenVertex bottomLeft = vertexAt(left, bottom, colour, u[2], v[2]);
    const TScreenVertex bottomRight = vertexAt(right, bottom, colour, u[3], v[3]);
    // This corner order is what the index pattern in drawQuads counts on, and four vertices a quad
    // is what it divides by.
    run.vertices.insert(run.vertices.end(), {topLeft, topRight, bottomLeft, bottomRight});
    ++quadCount;
}

// The glyphs' quads join the runs as pictures do, in the font's texture.
void CUIRenderer::drawText(CFontManager& fonts, float x, float y, const std::string& text)
{
    CTexture* texture = fonts.getGlyphQuads(x, y, text, glyphs);
    if (!texture)
        return;
    const D3DCOLOR colour = toDrawColour(fonts.getColor());
    for (const TGlyphQuad& glyph : glyphs) {
        TUITexCoords coords;
        coords.u[0] = coords.u[2] = glyph.u0;
        coords.u[1] = coords.u[3] = glyph.u1;
        coords.v[0] = coords.v[1] = glyph.v0;
        coords.v[2] = coords.v[3] = glyph.v1;
        // Glyphs are measured upward and rectangles downward: a top of 0.9 and a bottom of 0.85
        // become y 0.1 and height 0.05.
        drawQuad(TUIRect{glyph.left, 1.0f - glyph.top, glyph.right - glyph.left, glyph.top - glyph.bottom}, texture,
                 colour, coords);
    }
}

// Cut to the clip rectangle (Liang and Barsky); a line takes up to a pixel
// beyond its ends and sides.
void CUIRenderer::addLine(float x0, float y0, float x1, float y1, D3DCOLOR colour)
{
    if (!clipStack.empty()) {
        const RECT& clip = clipStack.back();
        const float dx = x1 - x0, dy = y1 - y0;
        // One entry for each side of the clip, left, right, top and bottom. A negative p means the
        // line runs inward across that side, and a negative q that its start lies outside it.
        const float p[4] = {-dx, dx, -dy, dy};
        const float q[4] = {x0 - float(clip.left), float(clip.right) - x0, y0 - float(clip.top), float(clip.bottom) - y0};
        float enter = 0.0f, leave = 1.0f;
        for (int i = 0; i < 4; ++i) {
            // The line runs parallel to this side, so it is either wholly outside and dropped, or
            // not cut by this side at all.
            if (p[i] == 0.0f) {
                if (q[i] < 0.0f)
                    return;
                continue;
            }
            const float r = q[i] / p[i];
            // For x from 0 to 100 and a clip from 20 to 60, the left side gives -20 / -100 = 0.2
            // to enter and the right side 60 / 100 = 0.6 to leave, so 20 to 60 remains.
            if (p[i] < 0.0f)
                enter = std::max(enter, r);
            else
                leave = std::min(leave, r);
        }
        if (enter > leave)
            return;
        // The far end is worked out first because both ends are measured from the unclipped start,
        // which the next two lines overwrite.
        x1 = x0 + leave * dx;
        y1 = y0 + leave * dy;
        x0 += enter * dx;
        y0 += enter * dy;
    }
    // Without the extra pixel a level line at y 64 would have no height and fall in no cell, its
    // first row being 2 and its last 1, and overlaps with it would go unnoticed.
    const TBounds bounds{std::min(x0, x1) - 1.0f, std::min(y0, y1) - 1.0f, std::max(x0, x1) + 1.0f, std::max(y0, y1) + 1.0f};
    TRun& run = runFor(true, nullptr, bounds);
    run.vertices.push_back(vertexAt(x0, y0, colour, 0, 0));
    run.vertices.push_back(vertexAt(x1, y1, colour, 0, 0));
}

void CUIRenderer::drawOutline(const TUIRect& rect, D3DCOLOR colour)
{
    const float width = float(context.backBufferWidth), height = float(context.backBufferHeight);
    const float left = rect.x * width - kOutlineOverhang, right = (rect.x + rect.width) * width + kOutlineOverhang;
    const float top = rect.y * height, bottom = (rect.y + rect.height) * height;
    addLine(left, top, right, top, colour);
    addLine(left, bottom, right, bottom, colour);
    // The upright edges stand on the widened sides, so the corners meet: a rectangle from 100 to
    // 200 pixels across is outlined from 98 to 202, with its height unchanged.
    addLine(left, top, left, bottom, colour);
    addLine(right, top, right, bottom, colour);
}

void CUIRenderer::drawLineStrip(const std::vector<TUIPoint>& points, D3DCOLOR colour)
{
    const float width = float(context.backBufferWidth), height = float(context.backBufferHeight);
    // Starts at the second point, so an empty list or a single point draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
        addLine(points[i - 1].x * width, points[i - 1].y * height, points[i].x * width, points[i].y * height, colour);
}

void CUIRenderer::flush()
{
    // Runs go out in the order they were begun, which is what keeps overlapping shapes layered
    // correctly.
    for (TRun& run : runs) {
        if (run.vertices.empty())
            continue;
        if (run.additive)
            enableAdditiveBlend();
        if (run.lines) {
            drawScreenLineList(run.vertices.data(), int(run.vertices.size() / 2));
            ++drawCount;
        } else {
            drawQuads(run);
        }
        // Later runs expect normal blending and do not set it themselves.
        if (run.additive)
            enableAlphaBlend();
    }
    runs.clear();
    // Covers name runs by index and the cells name covers by index, so all of them must be emptied
    // together with the runs.
    covers.clear();
    std::fill(cellHeads.begin(), cellHeads.end(), -1);
    std::fill(cellTops.begin(), cellTops.end(), -1);
}

// Four corners a quad, two triangles of indices into them; as many quads a
// draw as 16-bit indices reach.
void CUIRenderer::drawQuads(const TRun& run)
{
    const size_t quads = run.vertices.size() / 4;
    const size_t perDraw = std::min(quads, kMaxQuadsPerDraw);
    // The indices are the same for any run, so the list is rebuilt only when a longer one is
    // needed. The last of 16384 quads ends at 16383 * 4 + 3 = 65535, the highest 16-bit index.
    if (quadIndices.size() < perDraw * 6) {
        quadIndices.clear();
        for (size_t quad = 0; quad < perDraw; ++quad)
            for (uint16_t corner : {0, 1, 2, 2, 1, 3})
                quadIndices.push_back(uint16_t(quad * 4 + corner));
    }
    for (size_t first = 0; first < quads; first += kMaxQuadsPerDraw) {
        const size_t count = std::min(kMaxQuadsPerDraw, quads - first);
        // The vertex pointer moves on by whole quads, so the indices start at 0 again in each
        // draw: 40000 quads go out as 16384, 16384 and 7232.
        drawScreenIndexedTriangles(&run.vertices[first * 4], int(count * 4), quadIndices.data(), run.texture, int(count * 2));
        ++drawCount;
    }
}

void CUIRenderer::pushClipRect(const RECT& rect)
{
    RECT clip = rect;
    if (!clipStack.empty()) {
        const RECT& top = clipStack.back();
        // A nested clip can only shrink the one around it: 50 to 300 inside 100 to 200 becomes 100
        // to 200.
        clip.left = std::max(clip.left, top.left);
        clip.top = std::max(clip.top, top.top);
        clip.right = std::min(clip.right, top.right);
        clip.bottom = std::min(clip.bottom, top.bottom);
        // Rectangles that do not meet would come out reversed; they become empty instead, because
        // std::clamp in drawQuad needs its lower bound not above its upper one.
        clip.bottom = std::max(clip.bottom, clip.top);
        clip.right = std::max(clip.right, clip.left);
    }
    clipStack.push_back(clip);
}

void CUIRenderer::popClipRect()
{
    // A pop without a matching push does nothing.
    if (!clipStack.empty())
        clipStack.pop_back();
}

} // namespace UI
