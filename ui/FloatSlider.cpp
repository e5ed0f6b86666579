/*
 * Turns the place of a knob on a line into a number and back. setCurrentValue goes from number to
 * knob and moveKnobTo from knob to number, and both end in publish, which sets the text and saves
 * it. Pointer input takes two steps: mouseMove records the part under the pointer in dragPart, and
 * followButton then acts on that part while the button is down. Line and knob are members that the
 * slider drives itself, so layout, drawing, updates and resources are passed on to them by hand.
 */
#include "ui/FloatSlider.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/IOManager/MouseState.h"
#include "engine/app/RenderContext.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// The knob's size across the track, in screen units.
constexpr float kKnobWidth = 0.02f;
// The track's thickness, in screen units.
constexpr float kLineHeight = 0.01f;

} // namespace

CFloatSlider::CFloatSlider() = default;

CFloatSlider::~CFloatSlider() = default;

void CFloatSlider::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    minValue = attributes.getFloat("min_value", 0.0f);
    maxValue = attributes.getFloat("max_value", 0.0f);
    // The parts take the slider's name first, so that a missing picture is
    // reported under it.
    line.setName(getName());
    line.setPicture(kLinePicture, true);
    line.set_interactive(true);
    knob.setName(getName());
    knob.loadButtonTextures(kKnobStyle);
    knob.set_interactive(true);
}

void CFloatSlider::setLayoutRect(const TUIRect& value)
{
    CControl::setLayoutRect(value);
    line.setLayoutRect(TUIRect{value.x, value.y + value.height * 0.5f, value.width, kLineHeight});
    // The right end is only a passing place: this call gives the knob its width, which placeKnob
    // needs to work out the travel before it sets the real x.
    knob.setLayoutRect(TUIRect{value.x + value.width, value.y, kKnobWidth, value.height});
    placeKnob();
}

float CFloatSlider::knobTravel() const
{
    // Negative when the box is narrower than the knob, so callers guard the result before they
    // scale or divide by it.
    return getRect().width - knob.getRect().width;
}

void CFloatSlider::setCurrentValue(float number)
{
    // std::clamp needs a low bound no higher than the high one; with a minimum of 5 and a maximum
    // of 3 both bounds become 5.
    currentValue = std::clamp(number, minValue, std::max(minValue, maxValue));
    placeKnob();
    publish();
}

void CFloatSlider::placeKnob()
{
    // An empty range or a box no wider than the knob leaves the knob at the
    // left end, where the only number there is lies.
    const float range = maxValue - minValue;
    const float share = range > 0.0f ? (currentValue - minValue) / range : 0.0f;
    TUIRect place = knob.getRect();
    // For a box at 0.1, a travel of 0.4 and a range of 0 to 10, the number 5 gives a share of 0.5
    // and a left edge at 0.3.
    place.x = share * std::max(knobTravel(), 0.0f) + getRect().x;
    knob.setLayoutRect(place);
}

void CFloatSlider::moveKnobTo(float px)
{
    TUIRect place = knob.getRect();
    place.x = px;
    knob.setLayoutRect(place);
    const float travel = knobTravel();
    // The inverse of placeKnob: with the same box and range, a left edge at 0.2 gives 0.1 * 10 /
    // 0.4 = 2.5.
    currentValue = travel > 0.0f ? minValue + (px - getRect().x) * (maxValue - minValue) / travel : minValue;
    publish();
}

void CFloatSlider::publish()
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", currentValue);
    setValue(text);
    save();
}

bool CFloatSlider::mouseMove(float x, float y, CScreen& screen)
{
    dragPart = PART_NONE;
    if (!isEnabled() || !isVisible())
        return false;
    // The knob moves before the hit tests below, so they meet it at its new place. A drag lasts
    // until followButton sees the button up, even if the pointer strays off the knob.
    if (dragging) {
        const float left = getRect().x;
        moveKnobTo(std::max(left, std::min(x, left + knobTravel())));
    }
    // The knob lies over the line, so it is asked first; otherwise the line would take its
    // presses.
    if (knob.mouseMove(x, y, screen)) {
        dragPart = PART_KNOB;
        return true;
    }
    if (line.mouseMove(x, y, screen)) {
        dragPart = PART_LINE;
        pressX = x;
        return true;
    }
    return false;
}

void CFloatSlider::onInput(int input, CScreen& screen)
{
    CMouseState mouse;
    CEngine* engine = CEngine::instance();
    if (engine && engine->getInput())
        engine->getInput()->readMouse(mouse, TRenderContext());
    followButton(mouse.leftDown, input, screen);
    CControl::onInput(input, screen);
}

void CFloatSlider::followButton(bool leftDown, int input, CScreen& screen)
{
    if (!isEnabled() || !isVisible())
        return;
    if (!leftDown) {
        dragging = false;
        return;
    }
    if (dragPart == PART_KNOB) {
        knob.onInput(input, screen);
        dragging = true;
    } else if (dragPart == PART_LINE) {
        line.onInput(input, screen);
        // Centres the knob on the press: pressX 0.3 with a knob 0.02 wide puts the left edge at
        // 0.29, but not left of the box.
        moveKnobTo(std::max(pressX - knob.getRect().width * 0.5f, getRect().x));
    }
}

void CFloatSlider::setMouseOver(bool value)
{
    CControl::setMouseOver(value);
    knob.setMouseOver(dragPart == PART_KNOB && value);
}

void CFloatSlider::followVariable()
{
    const std::string& variable = getVariable();
    if (variable.empty())
        return;
    CGame* game = CGame::instance();
    if (!game || !game->variableExists(variable)) {
        logWarning("Variable '%s' of floatslider '%s' doesn't exists", variable.c_str(), getName().c_str());
        return;
    }
    const std::string text = game->getVariableAsText(variable);
    // setCurrentValue also publishes, so a script's 12 in a range of 0 to 10 is written back as
    // 10. Empty text leaves the number as it was.
    if (!text.empty())
        setCurrentValue(static_cast<float>(std::atof(text.c_str())));
}

// The slider has no background or frame of its own: only its parts show.
void CFloatSlider::render(CUIRenderer& renderer)
{
    // Comes before the visibility test, so a hidden slider that is asked to draw still follows its
    // variable.
    followVariable();
    if (!isVisible())
        return;
    line.render(renderer);
    knob.render(renderer);
}

void CFloatSlider::update(float elapsed)
{
    CControl::update(elapsed);
    line.update(elapsed);
    knob.update(elapsed);
}

void CFloatSlider::loadResources()
{
    CControl::loadResources();
    line.loadResources();
    knob.loadResources();
}

void CFloatSlider::unloadResources()
{
    CControl::unloadResources();
    line.unloadResources();
    knob.unloadResources();
}

void CFloatSlider::send_msg(const std::string& message)
{
    if (message.empty())
        show();
    else
        setCurrentValue(static_cast<float>(std::atof(message.c_str())));
}

// A slider given a "value" but no variable starts at that number.
void CFloatSlider::show()
{
    CControl::show();
    // With neither a variable nor a value the knob starts halfway, at 5 for a range of 0 to 10.
    // The call below then clamps and publishes the starting number, so showing the slider also
    // writes it out.
    if (!getVariable().empty() || !get_value().empty())
        currentValue = static_cast<float>(std::atof(get_value().c_str()));
    else
        currentValue = minValue + (maxValue - minValue) * 0.5f;
    setCurrentValue(currentValue);
    dragging = false;
}

} // namespace UI
