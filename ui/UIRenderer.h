#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Engine/FontManager.h"
#include "engine/math/Color.h"
#include "engine/render/RenderHelpers.h"
#include "platform/WinTypes.h"
#include "ui/Control.h"

class CTexture;
struct TRenderContext;

namespace UI {

// Texture coordinates of a quad's corners: top left, top right, bottom left,
// bottom right.
struct TUITexCoords {
    float u[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

// A point on the screen, in the units of TUIRect.
struct TUIPoint {
    float x = 0.0f, y = 0.0f;
};

// Draws the controls of a screen through the device layer. Pictures, text and
// outlines are gathered as quads and lines and sent as runs: all the quads of
// one texture, or all the lines, go to the device in one draw. A quad joins
// the last run of its texture unless something gathered into a later run
// overlaps it, so that whatever overlaps is still drawn in the order it was
// given; anything else may go out in another order, which shows the same. A
// run is a new one where its texture, primitive or blending has no run yet,
// or where an overlap keeps the quad from the one there is.
//
// Text is drawn from the sprite fonts' textures into the same runs. Controls
// that draw text or scroll clip their drawing through a stack of pixel
// rectangles (left, top, right, bottom): each pushed rectangle is cut to the
// one below it, and what is drawn while the stack holds any is cut to its top
// rectangle, quads with their texture coordinates, before it is gathered.
class CUIRenderer {
public:
    explicit CUIRenderer(TRenderContext& context);
    ~CUIRenderer();
    CUIRenderer(const CUIRenderer&) = delete;
    CUIRenderer& operator=(const CUIRenderer&) = delete;

    // Sets the states of blended 2D drawing; `end` sends what is gathered and
    // restores them. Controls that draw on the device themselves call `end`
    // first and `begin` after (or `flush`, below).
    void begin();
    void end();
    // Sends what is gathered, the states left as they are: for controls that
    // draw on the device in the renderer's states, over what came before.
    void flush();

    // A picture stretched over the rectangle, tinted by the colour.
    void drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour);
    void drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour, const TUITexCoords& coords);
    // Text in the fonts' current font, scale and colour, its top-left corner
    // at (x, y) with y upward, placed as the fonts place it.
    void drawText(CFontManager& fonts, float x, float y, const std::string& text);
    // Quads drawn from now on add their colour to what lies beneath them
    // instead of blending over it; `end` switches back.
    void setAdditive(bool on) { additive = on; }
    // The rectangle's edges, the horizontal ones reaching two pixels further on
    // both sides so that the corners close.
    void drawOutline(const TUIRect& rect, D3DCOLOR colour);
    // Lines joining the points in turn.
    void drawLineStrip(const std::vector<TUIPoint>& points, D3DCOLOR colour);

    void pushClipRect(const RECT& rect);
    void popClipRect();
    const std::vector<RECT>& getClipStack() const { return clipStack; }

    // Device draws sent since construction.
    int getDrawCount() const { return drawCount; }
    // Quads gathered since construction, after clipping (those cut away
    // entirely not counted).
    int getQuadCount() const { return quadCount; }
    TRenderContext& getContext() { return context; }

    // Each component clamped to 0..1, times 255, rounded.
    static D3DCOLOR toDrawColour(const TColor& colour);

private:
    // A rectangle in pixels of the back buffer.
    struct TBounds {
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    };
    struct TRun {
        bool lines = false;
        bool additive = false;
        CTexture* texture = nullptr;
        // Lines: two a line; quads: four corners a quad.
        std::vector<TScreenVertex> vertices;
    };
    // What a run holds, by area: the screen is cut into square cells, each
    // with a list of the bounds gathered over it and their runs.
    struct TCover {
        TBounds bounds;
        int run = 0;
        int next = -1;
    };

    // The run the next primitive covering `bounds` joins (a new one when none
    // can take it); the bounds are recorded for the primitives after it.
    TRun& runFor(bool lines, CTexture* texture, const TBounds& bounds);
    int lastRunOf(bool lines, bool additive, CTexture* texture) const;
    bool coveredAfter(int run, const TBounds& bounds) const;
    void recordCover(int run, const TBounds& bounds);
    // The cells a rectangle touches; false when it lies off the screen.
    bool cellRange(const TBounds& bounds, int& x0, int& y0, int& x1, int& y1) const;
    void addLine(float x0, float y0, float x1, float y1, D3DCOLOR colour);
    void drawQuads(const TRun& run);
    TScreenVertex vertexAt(float x, float y, D3DCOLOR colour, float u, float v) const;

    TRenderContext& context;
    std::vector<TRun> runs;
    std::vector<TCover> covers;
    std::vector<int> cellHeads;
    // The latest run recorded in each cell.
    std::vector<int> cellTops;
    int cellColumns = 0;
    int cellRows = 0;
    std::vector<RECT> clipStack;
    std::vector<TGlyphQuad> glyphs;
    std::vector<uint16_t> quadIndices;
    int drawCount = 0;
    int quadCount = 0;
    bool additive = false;
};

} // namespace UI
