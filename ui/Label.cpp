/*
 * Keeps a line of text, resolves its colour code and text id, sizes the label to it and draws it
 * clipped. Text passes through setValue(), which strips the colour code, and then, on show() and
 * send_msg(), through resolveTextId(), which replaces an "@" id. Measuring and drawing share the
 * engine's font manager, so each selects the label's font and scale first.
 */
#include "ui/Label.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/app/RenderContext.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/Container.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// The second "#" of a colour code stands at this position at the latest.
constexpr size_t kColourCodeEnd = 10;

} // namespace

std::string CLabel::lookUpText(const std::string& text)
{
    CEngine* engine = CEngine::instance();
    // Without an engine the text comes back unresolved, "@" included, so a later call can still
    // look it up.
    if (text.empty() || text[0] != '@' || !engine)
        return text;
    return engine->getText(text.substr(1));
}

const TColor CLabel::kHighlightColour{0.823f, 0.717f, 0.498f, 1.0f};

CLabel::CLabel()
{
    kindName = "label";
}

void CLabel::setValue(const std::string& text)
{
    const size_t end = text.empty() || text[0] != '#' ? std::string::npos : text.find('#', 1);
    // "#FFFF0000#Hi" has its second "#" at 9, so the eight digits between become the colour and
    // "Hi" the value. A text with no second "#" by position 10 is kept whole and leaves the colour
    // unchanged.
    if (end == std::string::npos || end > kColourCodeEnd) {
        CControl::setValue(text);
        return;
    }
    const uint32_t argb = uint32_t(std::strtoul(text.substr(1, end - 1).c_str(), nullptr, 16));
    const TColor colour(argb);
    CControl::set_color(colour);
    setBaseAlpha(colour.a);
    CControl::setValue(text.substr(end + 1));
}

void CLabel::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    setValue(attributes.getString("value", ""));
    autowidth = attributes.getBool("autowidth", false);
    prefix = attributes.getString("prefix", "");
    prefixResolved = false;
}

void CLabel::resolveTextId()
{
    // The base setter is used so that a localised text beginning with "#" is not read as a colour
    // code.
    CControl::setValue(lookUpText(get_value()));
}

CFontManager* CLabel::selectFont() const
{
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    if (fonts) {
        fonts->selectFont(getFontName());
        fonts->setScale(getFontSize());
    }
    return fonts;
}

void CLabel::fitToText(CFontManager& fonts, bool width)
{
    TUIRect placed = getRect();
    TUIRect design = getDesignRect();
    const TUIRect* outer = getParent() ? &getParent()->getRect() : nullptr;
    if (width) {
        placed.width = fonts.getTextWidth(get_value());
        // A text 0.1 wide in a parent 0.4 wide gives 25 percent. A parent without width keeps the
        // old design value, which avoids a division by zero.
        if (outer && outer->width != 0.0f)
            design.width = placed.width * 100.0f / outer->width;
    }
    placed.height = fonts.getLineHeight();
    if (outer && outer->height != 0.0f)
        design.height = placed.height * 100.0f / outer->height;
    setLayoutRect(placed);
    setDesignRect(design);
    // Comes last, once both rectangles hold the new size.
    if (getParent())
        getParent()->layout();
}

void CLabel::send_msg(const std::string& message)
{
    setValue(message);
    resolveTextId();
    if (!autowidth || get_value().empty() || !getParent())
        return;
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    if (fonts && fonts->findFont(getFontName()) && selectFont())
        fitToText(*fonts, true);
}

void CLabel::show()
{
    CControl::show();
    resolveTextId();
    // The height is fitted on every show; an empty text keeps its width, which would otherwise
    // shrink to nothing.
    if (CFontManager* fonts = selectFont())
        fitToText(*fonts, autowidth && !get_value().empty());
}

void CLabel::update(float elapsed)
{
    if (!isVisible() || getVariable().empty())
        return;
    refreshTimer += elapsed;
    // The timer restarts from zero, so the interval counts from the last refresh, and a missing
    // variable is logged once per interval, not per frame.
    if (refreshTimer <= getRefreshInterval())
        return;
    refreshTimer = 0.0f;
    CGame* game = CGame::instance();
    if (game && game->variableExists(getVariable()))
        setValue(game->getVariableAsText(getVariable()));
    else
        logWarning("Variable '%s' of label '%s' doesn't exists", getVariable().c_str(), getName().c_str());
}

void CLabel::render(CUIRenderer& renderer)
{
    if (!isVisible())
        return;
    CControl::render(renderer);
    // The prefix is looked up at the first drawing and the result kept, so later frames skip the
    // lookup.
    if (!prefixResolved) {
        prefix = lookUpText(prefix);
        prefixResolved = true;
    }
    drawLabelText(renderer, prefix + get_value());
}

void CLabel::drawLabelText(CUIRenderer& renderer, const std::string& text, bool highlighted)
{
    CFontManager* fonts = selectFont();
    if (!fonts)
        return;
    fonts->setColor(isMouseOver() || highlighted ? kHighlightColour : getColour());
    const TUIRect& r = getRect();
    if (r.y > 1.0f)
        return;
    const float width = float(renderer.getContext().backBufferWidth);
    const float height = float(renderer.getContext().backBufferHeight);
    const float right = std::clamp(r.x + r.width, 0.0f, 1.0f);
    const float bottom = std::clamp(r.y + r.height, 0.0f, 1.0f);
    RECT clip;
    // Edges become pixels with a small margin: on an 800 by 600 buffer, x 0.25 and width 0.5 give
    // 199 to 602, y 0.5 and height 0.25 give 300 to 451.
    clip.left = std::max(0, int32_t(width * r.x - 1.0f));
    clip.top = std::max(0, int32_t(height * r.y));
    clip.right = std::min(int32_t(width), int32_t(width * right + 2.0f));
    clip.bottom = int32_t(1.0f + height * bottom);
    renderer.pushClipRect(clip);
    // Rectangles measure y downwards from the top; the text call takes it flipped.
    renderer.drawText(*fonts, r.x, 1.0f - r.y, text);
    renderer.popClipRect();
}

} // namespace UI
