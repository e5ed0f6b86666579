/*
 * Supplies what the video players share: choosing the player class by the file's extension, and
 * making, measuring and dropping the texture the pictures go to. createTexture looks the path up
 * in the texture manager, takes or makes a CVideoTexture and keeps the size the device really gave
 * it; getTextureCoords then divides the video size by that size. So path, videoWidth and
 * videoHeight must be set before createTexture runs. Playing, stopping and per-frame updates are
 * left to the derived classes.
 */
#include "media/VideoPlayer.h"

#include <memory>

#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "media/DirectShowVideoPlayer.h"
#include "media/TheoraVideoPlayer.h"
#include "media/VideoTexture.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DTexture9.h"

namespace {

// Doubles from 2 until the size fits: 640 gives 1024, 512 stays 512, and 1 or less gives 2.
int nextPowerOfTwo(int size)
{
    int rounded = 2;
    while (rounded < size)
        rounded *= 2;
    return rounded;
}

} // namespace

std::unique_ptr<CVideoPlayer> CVideoPlayer::createForFile(CTextureManager& textures, const std::string& file, bool repeat,
                                                         bool audioOnly)
{
    // Only the last dot counts, so "intro.ogm.avi" goes to the DirectShow player; a name without a
    // dot does too.
    const size_t dot = file.rfind('.');
    const bool theora = dot != std::string::npos && file.compare(dot, std::string::npos, ".ogm") == 0;
    std::unique_ptr<CVideoPlayer> player;
    if (theora)
        player = std::make_unique<CTheoraVideoPlayer>(textures, repeat);
    else
        player = std::make_unique<CDirectShowVideoPlayer>(textures, repeat, audioOnly);
    player->setPath(file);
    return player;
}

CVideoPlayer::CVideoPlayer(CTextureManager& textures) : textures(textures) {}

CVideoTexture* CVideoPlayer::getTexture()
{
    return texture;
}

void CVideoPlayer::setVolume(int32_t) {}

float CVideoPlayer::getDuration()
{
    return -1.0f;
}

// The path is set first because the open() without arguments takes none and has only the member to
// go by.
void CVideoPlayer::open(const std::string& file)
{
    path = file;
    close();
    open();
}

void CVideoPlayer::getTextureCoords(TQuadVertex* vertices) const
{
    // A 640x480 picture in a 1024x512 texture gives u = 0.625 and v = 0.9375. Before a texture is
    // measured its size is 0, and the coordinates become 0 instead of a division by zero.
    const float u = textureWidth > 0 ? float(videoWidth) / float(textureWidth) : 0.0f;
    const float v = textureHeight > 0 ? float(videoHeight) / float(textureHeight) : 0.0f;
    // Bottom-up pictures hold their last row first.
    const float top = bottomUp ? v : 0.0f, bottom = bottomUp ? 0.0f : v;
    const float coords[4][2] = {{0.0f, top}, {u, top}, {0.0f, bottom}, {u, bottom}};
    for (int corner = 0; corner < 4; ++corner) {
        vertices[corner].u = coords[corner][0];
        vertices[corner].v = coords[corner][1];
    }
}

void CVideoPlayer::textureSizeFor(const D3DCAPS9& caps, int videoWidth, int videoHeight, int& width, int& height)
{
    const bool powersOfTwo = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    width = powersOfTwo ? nextPowerOfTwo(videoWidth) : videoWidth;
    height = powersOfTwo ? nextPowerOfTwo(videoHeight) : videoHeight;
}

void CVideoPlayer::createTexture()
{
    TRenderContext* context = textures.getRenderContext();
    if (!context || !context->device)
        return;
    // The manager holds textures of every kind under one set of names, hence the cast. On a match
    // of another kind texture stays null and the measured size is left as it was.
    if (CTexture* found = textures.findTexture(path)) {
        texture = dynamic_cast<CVideoTexture*>(found);
        if (!texture) {
            logWarning("CVideoPlayer: texture '%s' exists and is no video texture", path.c_str());
            return;
        }
        texture->LoadTextures(*context);
    } else {
        auto created = std::make_unique<CVideoTexture>();
        D3DCAPS9 caps;
        context->device->GetDeviceCaps(caps);
        // Must come before LoadTextures, which picks the usage and the memory pool from this flag.
        created->setDynamic((caps.Caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0);
        int width = 0, height = 0;
        textureSizeFor(caps, videoWidth, videoHeight, width, height);
        created->setSize(width, height);
        created->LoadTextures(*context);
        // The plain pointer is taken before release() empties the unique_ptr and the manager gets
        // the texture.
        texture = created.get();
        textures.registerTexture(path, created.release());
    }
    platform::Direct3DTexture9* level = texture->getD3DTexture();
    D3DSURFACE_DESC description;
    // A texture that was never created has no level; giving it a failure code sends both cases
    // through the same warning.
    const HRESULT result = level ? level->GetLevelDesc(0, description) : D3DERR_INVALIDCALL;
    if (FAILED(result)) {
        logWarning("Could not get level Description of D3DX texture! hr = 0x%x", unsigned(result));
        return;
    }
    textureWidth = int(description.Width);
    textureHeight = int(description.Height);
    textureFormat = int(description.Format);
    if (description.Format != D3DFMT_X8R8G8B8 && description.Format != D3DFMT_A1R5G5B5)
        logWarning("Texture is format we can't handle! Format = 0x%x", unsigned(textureFormat));
}

void CVideoPlayer::releaseTexture()
{
    if (texture)
        texture->release();
    // With the pointer cleared, a second call does not give up a reference the player no longer
    // holds.
    texture = nullptr;
}
