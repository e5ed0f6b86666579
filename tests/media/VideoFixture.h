#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TextureManager.h"
#include "media/VideoTexture.h"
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

    const std::string folder = "video_test_" + std::to_string(::getpid());
    TRenderContext context;
    std::unique_ptr<CTextureManager> textures;
    CWarningRecorder warnings;
};
