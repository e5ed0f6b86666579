// Feeds arbitrary bytes to the Ogg Theora video player as a file: it must
// open, play to the end (or for a bounded number of frames) and close without
// reading outside what it was given, whatever the pages and packets hold.
#include <cstdlib>

#include "FuzzFile.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "media/TheoraVideoPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    // No device: pictures are decoded but nothing is drawn.
    CTextureManager textures;
    CTheoraVideoPlayer player(textures, false);
    player.open(writeFuzzFileInGameFolder(".ogm", data, size));
    player.play();
    for (int update = 0; update < 2000 && player.getState() == CVideoPlayer::STATE_PLAYING; ++update)
        player.update(0.05f);
    if (player.getState() == CVideoPlayer::STATE_PLAYING && !player.isReady())
        abort();
    player.close();
    return 0;
}
