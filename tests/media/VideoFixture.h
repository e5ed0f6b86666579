#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "TheoraBytes.h"
#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TextureManager.h"
#include "media/VideoPlayer.h"
#include "media/VideoTexture.h"
#include "media/YV12Conversion.h"
#include "platform/Direct3DTexture9.h"
#include "platform/test_device_fixture.h"

// A texture manager over a real device on the offscreen driver, and a scratch
// folder inside the game's folder (players open only files there).
class VideoFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        context.device = device;
        textures = std::make_unique<CTextureManager>();
        textures->setRenderContext(&context);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        textures.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        DeviceFixture::TearDown();
    }

    // Writes the bytes to a file of the scratch folder; answers its name
    // relative to the game's folder.
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // The texel of level 0, as X8R8G8B8.
    static uint32_t texel(CVideoTexture& texture, int x, int y)
    {
        D3DLOCKED_RECT locked;
        platform::Direct3DTexture9* level = texture.getD3DTexture();
        if (!level || FAILED(level->LockRect(0, locked, nullptr, D3DLOCK_READONLY)))
            return 0xDEADBEEF;
        const uint32_t value = static_cast<const uint32_t*>(locked.pBits)[size_t(y) * size_t(locked.Pitch / 4) + size_t(x)];
        level->UnlockRect(0);
        return value;
    }

    // Four flat frames at 25 frames per second, each its own grey.
    static theora_bytes::TClip fourGreys()
    {
        theora_bytes::TClip clip;
        clip.lumas = {40, 90, 140, 190};
        return clip;
    }

    // The grey the player's texture shows, as the luma whose conversion is nearest.
    static int shownLuma(CVideoPlayer& player)
    {
        const uint32_t pixel = texel(*player.getTexture(), 5, 7) & 0xFF;
        int best = -1, bestDistance = 256;
        for (int luma = 16; luma < 236; ++luma) {
            const int distance = std::abs(int(convertYUVPixel(uint8_t(luma), 128, 128) & 0xFF) - int(pixel));
            if (distance < bestDistance) {
                best = luma;
                bestDistance = distance;
            }
        }
        return best;
    }

    const std::string folder = "video_test_" + std::to_string(::getpid());
    TRenderContext context;
    std::unique_ptr<CTextureManager> textures;
    CWarningRecorder warnings;
};
