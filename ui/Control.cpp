/*
 * Supplies the default behaviour of a control: it fills its fields from a screen file, turns input
 * and shortcut keys into screen events, exchanges its value with a game variable, and draws a
 * background and an outline. readAttributes has to run first, because show, loadResources and
 * onInput work from the fields it sets. Delayed clicks and their fades are queued on the game's
 * sequencer. show copies the variable into the value, and save writes the value back.
 */
#include "ui/Control.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedFade.h"
#include "ui/Screen.h"
#include "ui/UIDeferredEvent.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// A fade that waits for nothing else lasts this long.
constexpr float kDefaultFadeDelay = 0.5f;

CSequencer* currentSequencer()
{
    CGame* game = CGame::instance();
    return game ? game->getSequencer() : nullptr;
}

} // namespace

void CControl::set_font(const CUIFont& font)
{
    fontName = font.name;
    colour = font.colour;
    fontSize = font.size;
    // setAlpha in this class changes only colour.a, so baseAlpha still holds the font's own
    // opacity afterwards.
    baseAlpha = colour.a;
}

void CControl::setLayoutRect(const TUIRect& value)
{
    // layoutRect keeps the size at rest, while update may scale rect. Both are set before layout,
    // so an override of it can read the new place.
    layoutRect = value;
    rect = value;
    layout();
}

void CControl::set_effect(const std::string& name)
{
    effect = name;
    // A delay already set is kept: "fade" with a delay of 2 stays at 2. Other non-empty names
    // leave the delay as it was.
    if (effect == "fade" && delay == 0.0f)
        delay = kDefaultFadeDelay;
    else if (effect.empty())
        delay = 0.0f;
}

void CControl::readAttributes(const CXMLAttributes& attributes)
{
    preload = attributes.getBool("preload", true);
    name = attributes.getString("name", "");
    handler = attributes.getString("handler", "");
    if (handler.empty())
        handler = name;
    // The file's variable is kept apart from the current one, so that show can undo a set_variable
    // call.
    variableAttribute = attributes.getString("var", "");
    variable = variableAttribute;
    value = attributes.getString("value", "");
    interactive = attributes.getBool("interactive", false);
    visible = attributes.getBool("visible", true);
    enabled = attributes.getBool("enabled", true);
    delay = attributes.getFloat("delay", 0.0f);
    effect = attributes.getString("effect", "");
    if (effect == "fade" && delay == 0.0f)
        delay = kDefaultFadeDelay;
    std::string border = attributes.getString("border", "");
    backgroundTexture = nullptr;
    CEngine* engine = CEngine::instance();
    if (!border.empty() && engine && engine->getTextures()) {
        std::string textureName = border;
        backgroundTexture = engine->getTextures()->addTexture(textureName, border, false);
    }
    drawFrame = attributes.getBool("border_frame", false);
    id = attributes.getInt("id", -1);
    timeIn = attributes.getFloat("time_in", -1.0f);
    duration = attributes.getFloat("duration", -1.0f);
    variationTime = attributes.getFloat("variation_time", 1.0f);
    const std::string font = attributes.getString("font", "");
    if (!font.empty())
        fontName = font;
    fontSize = attributes.getFloat("size", fontSize);
    // Only a non-empty "color" replaces the colour, so a control without one keeps the colour it
    // had before reading.
    const std::string* colourText = attributes.findText("color");
    if (colourText && !colourText->empty())
        colour = attributes.getColor("color");
    baseAlpha = colour.a;
    readShortcut(attributes);
    refreshInterval = attributes.getFloat("refresh_lua", 0.0f);
    sound = attributes.getString("sound", "");
    soundOver = attributes.getString("sound_over", "");
}

void CControl::readShortcut(const CXMLAttributes& attributes)
{
    // Any other text counts by its first character, so "m" and "map" both give 109.
    // "shortcut_ascii" is read only when "shortcut" is empty.
    const std::string key = attributes.getString("shortcut", "");
    if (key == "store")
        shortcut = SHORTCUT_STORE;
    else if (key == "game_status")
        shortcut = SHORTCUT_GAME_STATUS;
    else if (!key.empty())
        shortcut = static_cast<signed char>(key[0]);
    else
        shortcut = attributes.getInt("shortcut_ascii", -1);
}

void CControl::onInput(int input, CScreen& screen)
{
    // The lock also stops shortcut clicks, since onKey sends them through here.
    if (screen.inputLock)
        return;
    if (input == INPUT_CLICK) {
        // The preclick is raised at once, even when the click waits. With a delay of 0.5 the click
        // event goes to the sequencer instead of being fired here.
        screen.fireEvent(this, UI_EVENT_PRECLICK);
        if (delay != 0.0f) {
            if (CSequencer* sequencer = currentSequencer())
                sequencer->addAction(new CUIDeferredEvent(screen, *this, UI_EVENT_CLICK), delay, 0.0f);
        } else {
            screen.fireEvent(this, UI_EVENT_CLICK);
        }
        // The delay is not zero here: both places that set "fade" replace a zero with the default.
        if (effect == "fade")
            addClickFade(delay);
    } else if (input == INPUT_DOUBLE_CLICK) {
        screen.fireEvent(this, UI_EVENT_DOUBLE_CLICK);
    }
}

// The screen darkens over the delay and clears again after it, so the click
// handler runs while the fade picture covers everything.
void CControl::addClickFade(float seconds)
{
    CSequencer* sequencer = currentSequencer();
    if (!sequencer)
        return;
    // With 0.5 seconds, the first fade runs from 0 to 0.5 and the second from 0.5 to 1.
    sequencer->addAction(new CTimedFade(nullptr, CTimedAction::FADE_OUT, kFadePicture), seconds, 0.0f);
    sequencer->addAction(new CTimedFade(nullptr, CTimedAction::FADE_IN, kFadePicture), seconds, seconds);
}

bool CControl::contains(float x, float y) const
{
    // The pointer counts y upward and rect counts it downward, so a pointer at 0.9 is compared as
    // 0.1, near the top.
    const float down = 1.0f - y;
    return rect.x <= x && x <= rect.x + rect.width && rect.y <= down && down <= rect.y + rect.height;
}

bool CControl::mouseMove(float x, float y, CScreen& screen)
{
    if (!isActive())
        return false;
    const bool inside = contains(x, y);
    // The event marks entry only. This method reads mouseOver but does not set it, so setMouseOver
    // must follow or the next move inside fires again.
    if (inside && !mouseOver)
        screen.fireEvent(this, UI_EVENT_MOUSE_OVER);
    return inside;
}

bool CControl::onKey(int key, CScreen& screen)
{
    // Keys below 1 are refused first; otherwise a key of -1 would match the -1 that means no
    // shortcut.
    if (key < 1 || key != shortcut)
        return false;
    onInput(INPUT_CLICK, screen);
    return true;
}

void CControl::receiveMessage(CControl* sender, const std::string& message)
{
    (void)sender;
    send_msg(message);
}

void CControl::save()
{
    // An empty value is not written, so the game variable keeps what it had.
    if (variable.empty() || value.empty())
        return;
    if (CGame* game = CGame::instance())
        game->setVariableFromText(variable, value);
}

void CControl::show()
{
    variable = variableAttribute;
    if (!variable.empty()) {
        CGame* game = CGame::instance();
        // When the variable is missing, the old value stays and the log tells which control asked
        // for it.
        if (game && game->variableExists(variable))
            value = game->getVariableAsText(variable);
        else
            logWarning("Variable '%s' of label '%s' doesn't exists", variable.c_str(), name.c_str());
    }
    // A duration of zero already counts as timed and starts hidden; the default of -1 does not.
    if (duration >= 0.0f)
        visible = false;
}

void CControl::update(float elapsed)
{
    (void)elapsed;
    if (duration < 0.0f || effect != "size")
        return;
    // Scaling starts from layoutRect each time, so it does not build up over frames, and the
    // centre stays put. At scale 0.5, x 0.2 and width 0.4 become x 0.3 and width 0.2.
    rect.width = layoutRect.width * effectScale;
    rect.height = layoutRect.height * effectScale;
    rect.x = layoutRect.x + (layoutRect.width - rect.width) / 2.0f;
    rect.y = layoutRect.y + (layoutRect.height - rect.height) / 2.0f;
}

void CControl::loadResources()
{
    // The loaded flag pairs each successful load with one release in unloadResources, however
    // often this is called.
    if (!backgroundTexture || backgroundLoaded)
        return;
    CEngine* engine = CEngine::instance();
    if (engine && engine->getTextures())
        backgroundLoaded = engine->getTextures()->loadTexture(backgroundTexture);
}

void CControl::unloadResources()
{
    if (backgroundTexture && backgroundLoaded)
        backgroundTexture->release();
    backgroundLoaded = false;
}

void CControl::render(CUIRenderer& renderer)
{
    if (backgroundTexture && visible)
        renderer.drawQuad(rect, backgroundTexture, 0xFFFFFFFFu);
    if (drawFrame)
        renderer.drawOutline(rect, CUIRenderer::toDrawColour(colour));
}

} // namespace UI
