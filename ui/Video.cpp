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
    CImage::readAttributes(attributes);
    onlyAudio = attributes.getBool("only_audio", false);
    makePlayer();
}

void CVideo::openPlayer()
{
    if (!player || opened)
        return;
    player->open();
    opened = true;
    showPicture(player->getTexture());
}

void CVideo::closePlayer()
{
    showPicture(nullptr);
    if (player)
        player->close();
    opened = false;
}

void CVideo::loadResources()
{
    CImage::loadResources();
    openPlayer();
}

void CVideo::unloadResources()
{
    closePlayer();
    CImage::unloadResources();
}

void CVideo::show()
{
    CImage::show();
    if (player)
        player->play();
}

void CVideo::hide()
{
    CImage::hide();
    if (player)
        player->stop();
}

// Not playing, the control tells its screen every frame, so a handler sees
// the end however late it starts listening.
void CVideo::update(float elapsed)
{
    CImage::update(elapsed);
    if (player)
        player->update(elapsed);
    if (player && player->getState() == CVideoPlayer::STATE_PLAYING)
        return;
    if (CScreen* screen = getCurrentScreen())
        screen->fireEvent(this, UI_EVENT_CONTROL);
}

// The picture is the player's latest frame, in the part of its texture the
// player filled.
void CVideo::render(CUIRenderer& renderer)
{
    if (!player || !player->getHasFrame())
        return;
    if (CVideoTexture* texture = player->getTexture()) {
        showPicture(texture);
        TQuadVertex corners[4];
        player->getTextureCoords(corners);
        TUITexCoords& coords = texCoords();
        for (int i = 0; i < 4; ++i) {
            coords.u[i] = corners[i].u;
            coords.v[i] = corners[i].v;
        }
    }
    CImage::render(renderer);
}

// "set <file>" opens that file in place of the one playing, so a "play"
// after it plays it; one word alone is a command for the player.
void CVideo::send_msg(const std::string& message)
{
    std::istringstream words(message);
    std::string command, argument;
    words >> command;
    if (words.peek() != std::char_traits<char>::eof()) {
        words >> argument;
        if (command == "set" && !argument.empty()) {
            fileName = argument;
            closePlayer();
            makePlayer();
            openPlayer();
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
