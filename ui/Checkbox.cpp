/*
 * Keeps a two-state box in step with its script variable and draws the matching picture. The state
 * is held twice, as text in the control's value and as a parsed flag; clicks, messages and show
 * set both through setTicked, while update copies the variable over them each frame and then picks
 * the picture that render draws. The optional caption is a label the box owns itself, so parent,
 * pointer, font, layout, show and drawing calls are passed on to it by hand.
 */
#include "ui/Checkbox.h"

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/Container.h"
#include "ui/Screen.h"

namespace UI {

namespace {

// The order must match the picture enum of the class, which indexes both: entry 3 makes
// "check_selected_false.tga" the picture of kSelectedFalse.
const char* const kPictureSuffixes[] = {"_enable_true.tga",   "_enable_false.tga",   "_selected_true.tga",
                                        "_selected_false.tga", "_disabled_true.tga", "_disabled_false.tga"};

// Only these two exact spellings count as ticked; "True", "yes" and an empty text all read as
// unticked.
bool isTrue(const std::string& text)
{
    return text == "true" || text == "1";
}

} // namespace

CCheckbox::CCheckbox()
{
    kindName = "checkbox";
    set_interactive(true);
}

CCheckbox::~CCheckbox() = default;

void CCheckbox::setParent(CContainer* value)
{
    CImage::setParent(value);
    if (caption)
        caption->setParent(value);
}

void CCheckbox::setMouseOver(bool value)
{
    CImage::setMouseOver(value);
    if (caption)
        caption->setMouseOver(value);
}

void CCheckbox::set_font(const CUIFont& font)
{
    captionFont = font;
    CImage::set_font(font);
    if (caption)
        caption->set_font(font);
}

void CCheckbox::registerPictures()
{
    CTextureManager* textures = textureManager();
    if (!textures)
        return;
    textures->setTextureType("ui");
    for (int i = 0; i < kPictureCount; ++i)
        pictures[size_t(i)] =
            textures->addTextureFile(localizedFile(std::string(kPictureFolder) + "check" + kPictureSuffixes[i]), false);
    textures->setTextureType("");
}

void CCheckbox::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    // Kept in the value too, which show reads the state from.
    const bool first = getVariable().empty() ? attributes.getBool("selected", false) : isTrue(get_value());
    // With a variable named, "selected" is ignored and the value the control already holds
    // decides; without one, the box starts unticked unless "selected" says otherwise.
    setTicked(first ? "1" : "0");
    const std::string text = attributes.getString("text", "");
    // Dropped first, so that reading attributes without a text leaves no earlier caption behind.
    caption.reset();
    if (!text.empty()) {
        caption = std::make_unique<CLabel>();
        // A label made here has missed earlier set_font and setParent calls, so the kept font and
        // the current parent are handed over now.
        caption->set_font(captionFont);
        caption->setValue(text);
        caption->setParent(getParent());
        caption->set_interactive(true);
    }
    registerPictures();
    set_interactive(true);
}

// The text is kept as "1" or "0".
void CCheckbox::setTicked(const std::string& text)
{
    ticked = isTrue(text);
    setValue(ticked ? "1" : "0");
}

void CCheckbox::send_msg(const std::string& message)
{
    setTicked(message);
}

void CCheckbox::show()
{
    CControl::show();
    setTicked(get_value());
    if (caption)
        caption->show();
}

void CCheckbox::onInput(int input, CScreen& screen)
{
    // The toggle comes before the base class handles the click, so anything run from there finds
    // the new state. A locked screen stops the toggle but not the passing on of the input.
    if (input == INPUT_CLICK && isEnabled() && isVisible() && !screen.inputLock) {
        setTicked(ticked ? "0" : "1");
        // Without this write the next update would copy the old variable back and undo the click.
        save();
    }
    CImage::onInput(input, screen);
}

void CCheckbox::update(float elapsed)
{
    CImage::update(elapsed);
    // The variable wins over the local state. If it does not exist, or there is no game, the state
    // stays as it was and each update logs the warning.
    if (!getVariable().empty()) {
        CGame* game = CGame::instance();
        if (game && game->variableExists(getVariable())) {
            setValue(game->getVariableAsText(getVariable()));
            ticked = isTrue(get_value());
        } else {
            logWarning("Variable '%s' of checkbox '%s' doesn't exists", getVariable().c_str(), getName().c_str());
        }
    }
    shownTexture = getPicture(isEnabled() && isVisible(), isMouseOver(), ticked);
}

// Disabled outranks the pointer: a ticked, disabled box under the pointer gets kDisabledTrue, not
// kSelectedTrue.
CTexture* CCheckbox::getPicture(bool enabledState, bool selected, bool tickedState) const
{
    if (!enabledState)
        return pictures[tickedState ? kDisabledTrue : kDisabledFalse];
    if (selected)
        return pictures[tickedState ? kSelectedTrue : kSelectedFalse];
    return pictures[tickedState ? kEnabledTrue : kEnabledFalse];
}

// The caption's line is centred on the box and reaches the parent's right
// edge.
void CCheckbox::setLayoutRect(const TUIRect& value)
{
    CImage::setLayoutRect(value);
    if (!caption)
        return;
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    float lineHeight = 0.0f;
    if (fonts) {
        // The font has to be applied before its line height is asked for. Without a font manager
        // the height stays 0 and the caption shrinks to a line at the box's middle.
        fonts->applyFont(CUIFont(getFontName(), getFontSize(), getColour()));
        lineHeight = fonts->getLineHeight();
    }
    const TUIRect& box = getRect();
    const float right = box.x + box.width;
    const float outerRight = getParent() ? getParent()->getRect().x + getParent()->getRect().width : 1.0f;
    // A box at y 0.40, 0.03 high, with a line height of 0.05 puts the caption at 0.39 to 0.44;
    // both are centred on 0.415.
    caption->setLayoutRect(
        TUIRect{right, box.y - (lineHeight - box.height) * 0.5f, outerRight - right, lineHeight});
}

void CCheckbox::render(CUIRenderer& renderer)
{
    drawPicture(renderer, shownTexture);
    if (caption)
        caption->render(renderer);
}

bool CCheckbox::mouseMove(float x, float y, CScreen& screen)
{
    if (CImage::mouseMove(x, y, screen))
        return true;
    // Pointing at the caption counts as pointing at the box, so the container makes the checkbox
    // hot and a click on the text toggles it.
    return caption && caption->mouseMove(x, y, screen);
}

void CCheckbox::loadResources()
{
    pictures.load();
    CControl::loadResources();
}

void CCheckbox::unloadResources()
{
    pictures.release();
    CControl::unloadResources();
}

} // namespace UI
