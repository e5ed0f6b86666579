#include "ui/Video.h"

#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/XMLAttributes.h"
#include "media/VideoPlayer.h"
#include "media/VideoTexture.h"
#include "ui/Screen.h"
#include "ui/UIRenderer.h"

namespace UI {

CVideo::CVideo() = default;

// The resources closed the player before.
CVideo::~CVideo() = default;

void CVideo::makePlayer()
{
    CEngine* engine = CEngine::instance();
    CTextureManager* textures = engine ? engine->getTextures() : nullptr;
    if (textures)
        player = CVideoPlayer::createForFile(*textures, fileName, repeat, onlyAudio);
}

void CVideo::readAttributes(const CXMLAttributes& attributes)
{
    fileName = attributes.getString("filename", "");
    repeat = attributes.getBool("repeat", true);
    CControl::readAttributes(attributes);
    onlyAudio = attributes.getBool("only_audio", false);
    makePlayer();
}

void CVideo::loadResources()
{
    CControl::loadResources();
    if (player)
        player->open();
}

void CVideo::unloadResources()
{
    if (player)
        player->close();
    CControl::unloadResources();
}

void CVideo::show()
{
    CControl::show();
    if (player)
        player->play();
}

void CVideo::hide()
{
    if (player)
        player->stop();
}

// Not playing, the control tells its screen every frame, so a handler sees
// the end however late it starts listening.
void CVideo::update(float elapsed)
{
    CControl::update(elapsed);
    if (player)
        player->update(elapsed);
    if (player && player->getState() == CVideoPlayer::STATE_PLAYING)
        return;
    if (CScreen* screen = getCurrentScreen())
        screen->fireEvent(this, UI_EVENT_CONTROL);
}

void CVideo::render(CUIRenderer& renderer)
{
    if (!player || !player->getHasFrame())
        return;
    CControl::render(renderer);
    CVideoTexture* texture = player->getTexture();
    if (!texture || !isVisible())
        return;
    TQuadVertex corners[4];
    player->getTextureCoords(corners);
    TUITexCoords coords;
    for (int i = 0; i < 4; ++i) {
        coords.u[i] = corners[i].u;
        coords.v[i] = corners[i].v;
    }
    renderer.drawQuad(getRect(), texture, CUIRenderer::toDrawColour(getColour()), coords);
}

// "set <file>" names the file the next opening plays; one word alone is a
// command for the player.
void CVideo::send_msg(const std::string& message)
{
    std::istringstream words(message);
    std::string command, argument;
    words >> command;
    if (words.peek() != std::char_traits<char>::eof()) {
        words >> argument;
        if (command == "set" && !argument.empty()) {
            fileName = argument;
            if (player)
                player->close();
            makePlayer();
        }
        return;
    }
    if (!player)
        return;
    if (command == "play")
        player->play();
    else if (command == "pause")
        player->pause();
    else if (command == "stop")
        player->stop();
}

} // namespace UI
