// Feeds arbitrary bytes to the FFmpeg video player as a file: it must open,
// hand pictures over from its decoder thread for a while, and close, without
// reading or writing outside its buffers whatever the container and the
// pictures claim.
#include <chrono>
#include <thread>

#include "FuzzFile.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "media/DirectShowVideoPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    // No device: pictures are decoded and converted but nothing is drawn.
    CTextureManager textures;
    CDirectShowVideoPlayer player(textures, false, false);
    player.open(writeFuzzFileInGameFolder(".avi", data, size));
    player.play();
    for (int update = 0; update < 200 && player.getState() == CVideoPlayer::STATE_PLAYING; ++update) {
        player.update(0.05f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    player.close();
    return 0;
}
