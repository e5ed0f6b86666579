#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/RenderHelpers.h"
#include "platform/WinTypes.h"
#include "ui/Control.h"

class CFontManager;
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

// Draws the controls of a screen through the device layer. Pictures and
// outlines are gathered in drawing order and sent as runs: consecutive quads
// of one texture, or consecutive lines, go to the device in one draw. A run
// ends where the texture or the primitive changes, where the clip rectangle
// changes, and at `end`.
//
// Controls that draw text or scroll clip their drawing with the device's
// scissor test through a stack of pixel rectangles (left, top, right, bottom):
// each pushed rectangle is cut to the one below it, and the scissor test is on
// while the stack holds any.
class CUIRenderer {
public:
    explicit CUIRenderer(TRenderContext& context);
    ~CUIRenderer();
    CUIRenderer(const CUIRenderer&) = delete;
    CUIRenderer& operator=(const CUIRenderer&) = delete;

    // Sets the states of blended 2D drawing; `end` sends what is left and
    // restores them.
    void begin();
    void end();

    // A picture stretched over the rectangle, tinted by the colour.
    void drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour);
    void drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour, const TUITexCoords& coords);
    // Text in the fonts' current font, scale and colour, its top-left corner
    // at (x, y) with y upward; the pictures before it are sent first.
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
    TRenderContext& getContext() { return context; }

    // Each component clamped to 0..1, times 255, rounded.
    static D3DCOLOR toDrawColour(const TColor& colour);

private:
    struct TRun {
        bool lines = false;
        bool additive = false;
        CTexture* texture = nullptr;
        size_t first = 0;
        size_t count = 0;
    };

    // The run the next vertices join: the last one when it matches.
    TRun& runFor(bool lines, CTexture* texture);
    TScreenVertex vertexAt(float x, float y, D3DCOLOR colour, float u, float v) const;
    void flush();

    TRenderContext& context;
    std::vector<TScreenVertex> vertices;
    std::vector<TRun> runs;
    std::vector<RECT> clipStack;
    int drawCount = 0;
    bool additive = false;
};

} // namespace UI
