/*
 * Draws a bar picture and, added over it, a second picture cropped to the share of the maximum
 * reached. Values from attributes, messages and the script variable all end in setProgress(),
 * which limits them and sets the fill's rectangle and texture coordinates together. The fill is a
 * plain member, so showing, hiding, loading, updating and alpha have to be passed on to it here.
 */
#include "ui/ProgressBar.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// Text that does not start with a number gives 0, so such a message empties the bar.
float toNumber(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

} // namespace

CProgressBar::CProgressBar()
{
    setPrimaryFile(kBarPicture);
    fill.setPrimaryFile(kFillPicture);
}

// The fill is a member and goes before the image.
CProgressBar::~CProgressBar() = default;

void CProgressBar::set_color(const TColor& value)
{
    CImage::set_color(value);
    fill.set_color(value);
}

void CProgressBar::setAlpha(float alpha)
{
    fill.setAlpha(alpha);
    CImage::setAlpha(alpha);
}

void CProgressBar::readAttributes(const CXMLAttributes& attributes)
{
    // Only stored here: the fraction and the fill's size follow when show() calls setProgress().
    maxValue = attributes.getFloat("max_value", 100.0f);
    progressValue = attributes.getFloat("value", 0.0f);
    CImage::readAttributes(attributes);
    const std::string fillPicture = attributes.getString("progress_image", "");
    if (!fillPicture.empty())
        fill.setPicture(fillPicture, true);
}

void CProgressBar::setProgress(float number)
{
    // Only the upper end is limited in the stored value; a negative one is kept and just its
    // fraction becomes 0.
    progressValue = std::min(number, maxValue);
    // A value below 0 shows no fill rather than one drawn backwards.
    fraction = maxValue > 0.0f ? std::max(progressValue / maxValue, 0.0f) : 0.0f;
    const TUIRect& bar = getRect();
    // Rectangle and right-hand texture edge shrink by the same fraction, which crops the picture:
    // 50 of 200 on a bar 300 wide gives a fill 75 wide with u ending at 0.25.
    fill.setLayoutRect(TUIRect{bar.x, bar.y, bar.width * fraction, bar.height});
    TUITexCoords& coords = fill.texCoords();
    coords.u[1] = coords.u[3] = fraction;
}

void CProgressBar::send_msg(const std::string& message)
{
    std::istringstream words(message);
    std::string first, second;
    words >> first >> second;
    if (first == "max" && !second.empty()) {
        // Has to be worked out before the maximum changes, as the fraction belongs to the old one.
        // "max 200" at 50 of 100 gives 0.5 * 100 = 50, and setProgress() then makes the fraction
        // 0.25.
        const float reached = fraction * maxValue;
        maxValue = toNumber(second);
        setProgress(reached);
    } else {
        setProgress(toNumber(first));
    }
}

void CProgressBar::show()
{
    CImage::show();
    fill.show();
    fill.setLayoutRect(getRect());
    setProgress(progressValue);
}

void CProgressBar::hide()
{
    CImage::hide();
    fill.hide();
}

void CProgressBar::loadResources()
{
    CImage::loadResources();
    fill.loadResources();
}

void CProgressBar::unloadResources()
{
    CImage::unloadResources();
    fill.unloadResources();
}

void CProgressBar::update(float elapsed)
{
    fill.update(elapsed);
    CImage::update(elapsed);
}

void CProgressBar::followVariable()
{
    const std::string& variable = getVariable();
    if (variable.empty())
        return;
    CGame* game = CGame::instance();
    if (game && game->variableExists(variable))
        setProgress(toNumber(game->getVariableAsText(variable)));
    else
        logWarning("Variable '%s' of progressbar '%s' doesn't exists", variable.c_str(), getName().c_str());
}

void CProgressBar::render(CUIRenderer& renderer)
{
    if (!isVisible())
        return;
    CImage::render(renderer);
    // Read before the fill is drawn, so the frame shows the variable's present value. While the
    // variable exists it overrides what messages have set.
    followVariable();
    renderer.setAdditive(true);
    fill.set_color(getColour());
    fill.render(renderer);
    // Switched back so that the controls drawn after this one are not added onto the picture too.
    renderer.setAdditive(false);
}

} // namespace UI
