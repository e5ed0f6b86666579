/*
 * Shows one texture in a control and keeps its loads and releases in balance. An image has a
 * primary picture, from its attributes or setPicture, and a secondary one that messages set; show
 * goes back to the primary. With preload the texture is held from loadResources to
 * unloadResources, without it from show to hide. textureLoaded records whether the image has a
 * load of its own to give back.
 */
#include "ui/Image.h"

#include "engine/Engine/Engine.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace UI {

void CPictureSet::load()
{
    CTextureManager* textures = CImage::textureManager();
    // The flag makes repeated calls harmless, so one release matches one load. Without a texture
    // manager it stays false and a later call can try again.
    if (loaded || !textures)
        return;
    for (CTexture* picture : pictures)
        if (picture)
            textures->loadTexture(picture);
    loaded = true;
}

void CPictureSet::release()
{
    if (!loaded)
        return;
    for (CTexture* picture : pictures)
        if (picture)
            picture->release();
    loaded = false;
}

CImage::CImage()
{
    kindName = "image";
}

std::string CImage::localizedFile(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getLocalizedFileName(path) : path;
}

CTextureManager* CImage::textureManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

// The colour and its alpha stay: only the letters change.
void CImage::set_font(const CUIFont& font)
{
    const TColor kept = getColour();
    const float keptBaseAlpha = getBaseAlpha();
    CControl::set_font(font);
    CControl::set_color(kept);
    setBaseAlpha(keptBaseAlpha);
}

void CImage::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    // Only the file name is stored here; the texture is loaded by loadResources or show.
    if (attributes.hasAttribute("src"))
        primaryFile = localizedFile(attributes.getString("src", ""));
}

void CImage::send_msg(const std::string& message)
{
    // The picture counts as secondary, so primaryFile survives for the next show. An empty message
    // goes to unloadResources instead.
    setPicture(message, false);
}

void CImage::setPicture(const std::string& fileName, bool primary)
{
    if (fileName.empty()) {
        unloadResources();
        return;
    }
    const std::string localized = localizedFile(fileName);
    CTextureManager* textures = textureManager();
    // A picture may exist only in the texture manager, without a file, so both places are checked
    // before the warning. A missing picture is still recorded and tried.
    if ((!textures || !textures->findTexture(fileName)) && !fileExists(localized))
        logWarning("Texture '%s' not exist in '%s' image control", localized.c_str(), getName().c_str());
    usePrimary = primary;
    (primary ? primaryFile : secondaryFile) = localized;
    loadResources();
}

void CImage::releaseTexture()
{
    // A texture given through showPicture leaves textureLoaded false, so it is dropped without a
    // release: that load belongs to the caller.
    if (texture && textureLoaded)
        texture->release();
    texture = nullptr;
    textureLoaded = false;
}

void CImage::showPicture(CTexture* picture)
{
    releaseTexture();
    texture = picture;
}

void CImage::loadPicture()
{
    std::string name = currentPictureFile();
    releaseTexture();
    CTextureManager* textures = textureManager();
    if (!name.empty() && textures) {
        // The type is a setting of the shared manager, so it is cleared again below; otherwise
        // textures added later by others would be added under "ui".
        textures->setTextureType("ui");
        texture = textures->addTexture(name, name, false);
        // A failed load leaves the flag false, and releaseTexture then does not release what was
        // never loaded.
        if (texture)
            textureLoaded = textures->loadTexture(texture);
        else
            logWarning("Texture of imagen '%s' is NULL", getName().c_str());
        textures->setTextureType("");
    }
    CControl::loadResources();
}

void CImage::loadResources()
{
    if (getPreload())
        loadPicture();
}

void CImage::unloadResources()
{
    if (getPreload()) {
        releaseTexture();
        // The next load starts from the primary picture, whatever a message had set.
        usePrimary = true;
    }
    CControl::unloadResources();
}

void CImage::show()
{
    CControl::show();
    // A preloaded primary picture is already in place; a reload is needed only after a message
    // replaced it, or when there is no preload.
    if (getPreload() && usePrimary)
        return;
    usePrimary = true;
    loadPicture();
}

void CImage::hide()
{
    if (getPreload())
        return;
    releaseTexture();
    usePrimary = true;
}

void CImage::render(CUIRenderer& renderer)
{
    drawPicture(renderer, texture);
}

void CImage::drawPicture(CUIRenderer& renderer, CTexture* picture)
{
    // Without a picture nothing is drawn, not even what CControl::render would add. The texture is
    // a parameter so that CFramePiece can pass its atlas.
    if (!isVisible() || !picture)
        return;
    CControl::render(renderer);
    renderer.drawQuad(getRect(), picture, getColour().toARGB(), quadCoords);
}

} // namespace UI
