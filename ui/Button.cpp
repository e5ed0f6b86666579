/*
 * A clickable control that shows one of three pictures, normal, selected or disabled, with a
 * centred caption on top. Reading the attributes registers the pictures, by a style, by separate
 * file names or by the control's own name, and then sets up the caption. The pictures are loaded
 * and released either with the control's resources or on show and hide, depending on the preload
 * setting. Keys and the RUN message end in the same onInput() click, while other messages change
 * the caption or swap the style.
 */
#include "ui/Button.h"

#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "platform/WinTypes.h"
#include "ui/Container.h"
#include "ui/Screen.h"

namespace UI {

namespace {

const char kDefaultStyle[] = "button_generic";

// The localised picture, reported when missing.
std::string checkedPicture(const std::string& path, const std::string& control)
{
    const std::string file = CImage::localizedFile(path);
    // A missing file is only reported; its path is still returned and registered as a texture.
    if (!fileExists(file))
        logWarning("Texture '%s' not exist in '%s' button control", file.c_str(), control.c_str());
    return file;
}

// The first word and what follows the one character after it.
void splitMessage(const std::string& message, std::string& word, std::string& rest)
{
    // Only one separator is dropped: "text Start game" gives "text" and "Start game", while a
    // second space would stay at the front of the rest. A message without separators is all word.
    const size_t end = message.find_first_of(" \t\r\n");
    word = message.substr(0, end);
    rest = end == std::string::npos || end + 1 >= message.size() ? "" : message.substr(end + 1);
}

} // namespace

CButton::CButton()
{
    kindName = "button";
    set_interactive(true);
}

// The caption is a member and goes with the button; the pictures are
// released by the set.
CButton::~CButton() = default;

void CButton::set_color(const TColor& value)
{
    caption.set_color(value);
}

void CButton::setParent(CContainer* value)
{
    CImage::setParent(value);
    // The caption gets the button's container as its parent, not the button itself.
    caption.setParent(value);
}

void CButton::set_font(const CUIFont& font)
{
    CImage::set_font(font);
    caption.set_font(font);
}

void CButton::setLayoutRect(const TUIRect& value)
{
    CImage::setLayoutRect(value);
    // Only the size of the caption's rectangle counts, as its position is replaced by the centring
    // below. For a button at x 0.4 with width 0.2, a caption 0.1 wide lands at 0.4 + 0.05 = 0.45.
    TUIRect placed = caption.getRect();
    const TUIRect& own = getRect();
    // A caption spanning 0 to 1 vertically is taken as having no size of its own and gets the
    // button's whole rectangle, which the centring then leaves where it is.
    if (placed.y == 0.0f && placed.height == 1.0f)
        placed = own;
    placed.x = own.x + (own.width - placed.width) * 0.5f;
    placed.y = own.y + (own.height - placed.height) * 0.5f;
    caption.setLayoutRect(placed);
}

void CButton::loadButtonTextures(const std::string& style)
{
    CTextureManager* textures = textureManager();
    if (style.empty() || !textures)
        return;
    // The type is set on the manager for the additions that follow and is set back at the end, so
    // each early return has to come before this line.
    textures->setTextureType("ui");
    const std::string base = kPictureFolder + style;
    // This path is carried from step to step, so the order of the three matters: a state whose
    // picture is not found uses the one chosen just before it.
    std::string file = checkedPicture(base + ".tga", getName());
    pictures[kNormal] = textures->addTextureFile(file, false);
    const std::string disabled = localizedFile(base + "_disable.tga");
    // The flag may already be set by "disable_texture". In that case a missing file is reported
    // and its path used, instead of falling back to the normal picture.
    if (fileExists(disabled))
        useDisabledPicture = true;
    if (useDisabledPicture)
        file = checkedPicture(disabled, getName());
    pictures[kDisabled] = textures->addTextureFile(file, false);
    const std::string selected = localizedFile(base + "_selected.tga");
    if (fileExists(selected))
        file = selected;
    pictures[kSelected] = textures->addTextureFile(file, false);
    textures->setTextureType("");
}

void CButton::readAttributes(const CXMLAttributes& attributes)
{
    CImage::readAttributes(attributes);
    defaultButton = attributes.getBool("default", false);
    cancelButton = attributes.getBool("cancel", false);
    // This must be read before readPictures(), which consults the flag and may turn it on; reading
    // it later would undo that.
    useDisabledPicture = attributes.getBool("disable_texture", false);
    readPictures(attributes);
    set_interactive(true);
    readCaption(attributes);
}

void CButton::readPictures(const CXMLAttributes& attributes)
{
    // The fallback style is not empty, so the image and name variants below are reached only when
    // the style comes back empty.
    const std::string style = attributes.getString("style", kDefaultStyle);
    if (!style.empty()) {
        loadButtonTextures(style);
        return;
    }
    const std::string image = attributes.getString("image", "");
    if (image.empty())
        loadButtonTextures(getName());
    else
        readImagePictures(attributes, image);
}

// Pictures named one by one, each carrying its own extension.
void CButton::readImagePictures(const CXMLAttributes& attributes, const std::string& image)
{
    CTextureManager* textures = textureManager();
    if (!textures)
        return;
    textures->setTextureType("ui");
    const std::string normal = localizedFile(kPictureFolder + image);
    pictures[kNormal] = textures->addTextureFile(normal, false);
    const std::string selected = attributes.getString("image_selected", "");
    // Unlike the style variant, a state without a name of its own uses the normal picture, and no
    // file is checked for existence.
    pictures[kSelected] =
        textures->addTextureFile(selected.empty() ? normal : localizedFile(kPictureFolder + selected), false);
    const std::string disabled = attributes.getString("image_disable", "");
    if (!disabled.empty())
        useDisabledPicture = true;
    pictures[kDisabled] =
        textures->addTextureFile(disabled.empty() ? normal : localizedFile(kPictureFolder + disabled), false);
    textures->setTextureType("");
}

// Without a "title" a named button shows the text id made of its name.
void CButton::readCaption(const CXMLAttributes& attributes)
{
    caption.readAttributes(attributes);
    // Set after the caption has read the shared attributes, so that it wins over anything read
    // there.
    caption.setAutowidth(true);
    // An absent title and an empty one differ: a button named "ok" without a title shows "@ID_OK",
    // while an empty title leaves the caption blank.
    const std::string* title = attributes.findText("title");
    if (!title && !getName().empty())
        caption.setValue("@ID_" + toUpper(getName()));
    else
        caption.setValue(title ? *title : "");
}

void CButton::render(CUIRenderer& renderer)
{
    if (isEnabled() && isVisible()) {
        drawPicture(renderer, pictures[kNormal]);
        const CContainer* parent = getParent();
        // The selected picture is drawn over the normal one, not in its place. The container's hot
        // child is lit in the same way as a button under the mouse.
        if (isMouseOver() || (parent && parent->getHotChild() == this))
            drawPicture(renderer, pictures[kSelected]);
    } else {
        // A hidden button that is rendered also comes here, but the check below keeps its caption
        // from being drawn.
        drawPicture(renderer, pictures[kDisabled]);
    }
    if (!isVisible())
        return;
    CUIFont font = caption.getFont();
    // The alpha is worked out from the button's own colour on every draw, not from the caption's
    // last value, so the dimming of a disabled button does not build up.
    font.colour.a = getColour().a * (isEnabled() ? 1.0f : kDisabledCaptionAlpha);
    caption.set_font(font);
    caption.render(renderer);
}

void CButton::loadResources()
{
    // With preload the pictures live as long as the resources; without it show() and hide() load
    // and release them. The tests in all four methods must agree to keep loads and releases
    // paired.
    if (getPreload())
        pictures.load();
    CControl::loadResources();
    caption.loadResources();
}

void CButton::unloadResources()
{
    if (getPreload())
        pictures.release();
    CControl::unloadResources();
    caption.unloadResources();
}

void CButton::show()
{
    CControl::show();
    if (!getPreload())
        pictures.load();
    caption.show();
}

void CButton::hide()
{
    if (!getPreload())
        pictures.release();
    caption.hide();
}

void CButton::send_msg(const std::string& message)
{
    std::string word, rest;
    splitMessage(message, word, rest);
    if (word == "RUN") {
        // Without a current screen there is nothing to pass the click to, and RUN does nothing.
        if (CScreen* screen = getCurrentScreen())
            onInput(INPUT_CLICK, *screen);
    } else if (!word.empty() && word[0] == '@') {
        // Only the first word reaches the caption here; text with spaces has to be sent with
        // "text".
        caption.send_msg(word);
    } else if (word == "text") {
        caption.send_msg(rest);
    } else {
        // Any other word is a style name. The old pictures are released before their entries are
        // overwritten, since the set could not reach them afterwards, and the new ones are loaded
        // at once whatever the preload setting.
        pictures.release();
        loadButtonTextures(word);
        pictures.load();
    }
}

bool CButton::onKey(int key, CScreen& screen)
{
    // The default and cancel keys click the button without a check here for the mouse or the hot
    // child, and true reports the key as used.
    if ((key == VK_RETURN && defaultButton) || (key == VK_ESCAPE && cancelButton)) {
        onInput(INPUT_CLICK, screen);
        return true;
    }
    // Codes below 1 are reported as unused and never reach the base class.
    if (key < 1)
        return false;
    return CImage::onKey(key, screen);
}

} // namespace UI
