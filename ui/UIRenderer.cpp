#include "ui/UIRenderer.h"

#include <algorithm>

#include "engine/Engine/FontManager.h"
#include "engine/app/RenderContext.h"
#include "platform/Direct3DDevice9.h"

namespace UI {

namespace {

// The horizontal edges of an outline reach this many pixels past its sides.
constexpr float kOutlineOverhang = 2.0f;

DWORD toByte(float component)
{
    return static_cast<DWORD>(std::clamp(component, 0.0f, 1.0f) * 255.0f + 0.5f);
}

} // namespace

CUIRenderer::CUIRenderer(TRenderContext& context) : context(context) {}

CUIRenderer::~CUIRenderer()
{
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
    flush();
    additive = false;
    restoreFaceCulling();
    enableZBuffer();
    disableAlphaStates();
}

TScreenVertex CUIRenderer::vertexAt(float x, float y, D3DCOLOR colour, float u, float v) const
{
    TScreenVertex vertex;
    vertex.x = x * float(context.backBufferWidth);
    vertex.y = y * float(context.backBufferHeight);
    vertex.colour = colour;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

CUIRenderer::TRun& CUIRenderer::runFor(bool lines, CTexture* texture)
{
    const bool blendAdds = additive && !lines;
    if (runs.empty() || runs.back().lines != lines || runs.back().texture != texture ||
        runs.back().additive != blendAdds) {
        TRun run;
        run.lines = lines;
        run.additive = blendAdds;
        run.texture = texture;
        run.first = vertices.size();
        runs.push_back(run);
    }
    return runs.back();
}

void CUIRenderer::drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour)
{
    drawQuad(rect, texture, colour, TUITexCoords());
}

void CUIRenderer::drawQuad(const TUIRect& rect, CTexture* texture, D3DCOLOR colour, const TUITexCoords& coords)
{
    TRun& run = runFor(false, texture);
    const float left = rect.x, right = rect.x + rect.width, top = rect.y, bottom = rect.y + rect.height;
    const TScreenVertex topLeft = vertexAt(left, top, colour, coords.u[0], coords.v[0]);
    const TScreenVertex topRight = vertexAt(right, top, colour, coords.u[1], coords.v[1]);
    const TScreenVertex bottomLeft = vertexAt(left, bottom, colour, coords.u[2], coords.v[2]);
    const TScreenVertex bottomRight = vertexAt(right, bottom, colour, coords.u[3], coords.v[3]);
    vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight});
    run.count += 6;
}

// The fonts draw at once and set states of their own: what was gathered goes
// out before the text, and the 2D states come back after it.
void CUIRenderer::drawText(CFontManager& fonts, float x, float y, const std::string& text)
{
    flush();
    fonts.drawText(x, y, text);
    begin();
}

void CUIRenderer::drawOutline(const TUIRect& rect, D3DCOLOR colour)
{
    TRun& run = runFor(true, nullptr);
    const float d = context.backBufferWidth > 0 ? kOutlineOverhang / float(context.backBufferWidth) : 0.0f;
    const float left = rect.x - d, right = rect.x + rect.width + d, top = rect.y, bottom = rect.y + rect.height;
    vertices.insert(vertices.end(), {vertexAt(left, top, colour, 0, 0), vertexAt(right, top, colour, 0, 0),
                                     vertexAt(left, bottom, colour, 0, 0), vertexAt(right, bottom, colour, 0, 0),
                                     vertexAt(left, top, colour, 0, 0), vertexAt(left, bottom, colour, 0, 0),
                                     vertexAt(right, top, colour, 0, 0), vertexAt(right, bottom, colour, 0, 0)});
    run.count += 8;
}

void CUIRenderer::drawLineStrip(const std::vector<TUIPoint>& points, D3DCOLOR colour)
{
    if (points.size() < 2)
        return;
    TRun& run = runFor(true, nullptr);
    for (size_t i = 1; i < points.size(); ++i) {
        vertices.push_back(vertexAt(points[i - 1].x, points[i - 1].y, colour, 0, 0));
        vertices.push_back(vertexAt(points[i].x, points[i].y, colour, 0, 0));
    }
    run.count += 2 * (points.size() - 1);
}

void CUIRenderer::flush()
{
    for (const TRun& run : runs) {
        if (run.additive)
            enableAdditiveBlend();
        if (run.lines)
            drawScreenLineList(&vertices[run.first], int(run.count / 2));
        else
            drawScreenTriangleList(&vertices[run.first], run.texture, int(run.count / 3));
        if (run.additive)
            enableAlphaBlend();
        ++drawCount;
    }
    runs.clear();
    vertices.clear();
}

void CUIRenderer::pushClipRect(const RECT& rect)
{
    flush();
    RECT clip = rect;
    if (!clipStack.empty()) {
        const RECT& top = clipStack.back();
        clip.left = std::max(clip.left, top.left);
        clip.top = std::max(clip.top, top.top);
        clip.right = std::min(clip.right, top.right);
        clip.bottom = std::min(clip.bottom, top.bottom);
        clip.bottom = std::max(clip.bottom, clip.top);
        clip.right = std::max(clip.right, clip.left);
    } else if (context.device) {
        context.device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    }
    clipStack.push_back(clip);
    if (context.device)
        context.device->SetScissorRect(clip);
}

void CUIRenderer::popClipRect()
{
    flush();
    if (!clipStack.empty())
        clipStack.pop_back();
    if (!context.device)
        return;
    if (clipStack.empty())
        context.device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    else
        context.device->SetScissorRect(clipStack.back());
}

} // namespace UI
