#include "ui/ProgressBar.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

CTextureManager* textureManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getTextures() : nullptr;
}

// Made known to the texture manager; loaded later.
CTexture* addPicture(const std::string& fileName)
{
    CTextureManager* textures = textureManager();
    std::string name = fileName;
    return textures && !fileName.empty() ? textures->addTexture(name, fileName, false) : nullptr;
}

bool loadPicture(CTexture* texture)
{
    CTextureManager* textures = textureManager();
    return texture && textures && textures->loadTexture(texture);
}

float toNumber(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

} // namespace

CProgressBar::CProgressBar()
{
    kindName = "image";
    fillTexture = addPicture(fillPicture);
}

CProgressBar::~CProgressBar() = default;

void CProgressBar::set_color(const TColor& value)
{
    CControl::set_color(value);
    fill.set_color(value);
}

void CProgressBar::setAlpha(float alpha)
{
    fill.setAlpha(alpha);
    CControl::setAlpha(alpha);
}

void CProgressBar::readAttributes(const CXMLAttributes& attributes)
{
    maxValue = attributes.getFloat("max_value", 100.0f);
    progressValue = attributes.getFloat("value", 0.0f);
    CControl::readAttributes(attributes);
    picture = attributes.getString("src", kBarPicture);
    barTexture = addPicture(picture);
    const std::string fillName = attributes.getString("progress_image", "");
    if (!fillName.empty()) {
        fillPicture = fillName;
        fillTexture = addPicture(fillPicture);
    }
}

void CProgressBar::setProgress(float number)
{
    progressValue = std::min(number, maxValue);
    // A value below 0 shows no fill rather than one drawn backwards.
    fraction = maxValue > 0.0f ? std::max(progressValue / maxValue, 0.0f) : 0.0f;
    const TUIRect& bar = getRect();
    fill.setLayoutRect(TUIRect{bar.x, bar.y, bar.width * fraction, bar.height});
}

void CProgressBar::send_msg(const std::string& message)
{
    std::istringstream words(message);
    std::string first, second;
    words >> first >> second;
    if (first == "max" && !second.empty()) {
        const float reached = fraction * maxValue;
        maxValue = toNumber(second);
        setProgress(reached);
    } else {
        setProgress(toNumber(first));
    }
}

void CProgressBar::show()
{
    CControl::show();
    if (!getPreload())
        loadBar();
    fill.show();
    fill.setLayoutRect(getRect());
    setProgress(progressValue);
}

void CProgressBar::hide()
{
    CControl::hide();
    if (!getPreload())
        releaseBar();
    fill.hide();
}

void CProgressBar::loadBar()
{
    if (!barLoaded)
        barLoaded = loadPicture(barTexture);
}

void CProgressBar::releaseBar()
{
    if (barLoaded)
        barTexture->release();
    barLoaded = false;
}

void CProgressBar::loadResources()
{
    CControl::loadResources();
    if (getPreload())
        loadBar();
    if (!fillLoaded)
        fillLoaded = loadPicture(fillTexture);
}

void CProgressBar::unloadResources()
{
    CControl::unloadResources();
    if (getPreload())
        releaseBar();
    if (fillLoaded)
        fillTexture->release();
    fillLoaded = false;
}

void CProgressBar::update(float elapsed)
{
    fill.update(elapsed);
    CControl::update(elapsed);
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
    CControl::render(renderer);
    const D3DCOLOR tint = CUIRenderer::toDrawColour(getColour());
    if (barTexture)
        renderer.drawQuad(getRect(), barTexture, tint);
    followVariable();
    fill.set_color(getColour());
    renderer.setAdditive(true);
    if (fillTexture && fraction > 0.0f)
        renderer.drawQuad(fill.getRect(), fillTexture, CUIRenderer::toDrawColour(fill.getColour()), fraction);
    renderer.setAdditive(false);
}

} // namespace UI
