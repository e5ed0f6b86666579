#pragma once
// A texture manager over a real device on the offscreen driver, a scratch
// folder for the texture files, ImageMagick to write and read pictures, and
// drawing a texture over the whole back buffer to sample it back.

#include "engine/app/RenderContext.h"
#include "engine/render/TextureManager.h"
#include "platform/Direct3DTexture9.h"
#include "platform/test_device_fixture.h"
#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline int runQuietly(const std::string& command)
{
    return std::system((command + " > /dev/null 2>&1").c_str());
}

class TextureFixture : public DeviceFixture {
protected:
    // The test picture: 32 x 24 pixels in twelve 8 x 8 blocks of different
    // colours, block by block opaque, half transparent, clear, opaque.
    static constexpr int kPictureWidth = 32;
    static constexpr int kPictureHeight = 24;
    static constexpr int kBlock = 8;

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        context.device = device;
        manager = std::make_unique<CTextureManager>();
        manager->setRenderContext(&context);
        memoryAtStart = CTexture::memoryUsed;
    }

    void TearDown() override
    {
        manager.reset();
        DeviceFixture::TearDown();
    }

    static uint32_t blockColour(int block)
    {
        const uint32_t alpha[4] = {255, 128, 0, 255};
        return alpha[block % 4] << 24 | uint32_t(block * 53 % 256) << 16 | uint32_t((block * 97 + 40) % 256) << 8 |
               uint32_t((200 - block * 15 + 256) % 256);
    }

    // The test picture as ImageMagick's raw "rgba" bytes.
    static std::string pictureRgba()
    {
        std::string bytes;
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                const uint32_t colour = blockColour(y / kBlock * (kPictureWidth / kBlock) + x / kBlock);
                bytes += char(colour >> 16);
                bytes += char(colour >> 8);
                bytes += char(colour);
                bytes += char(colour >> 24);
            }
        return bytes;
    }

    void requireImageMagick()
    {
        if (runQuietly("command -v convert") != 0)
            FAIL() << "ImageMagick's convert is not installed; these tests need it to write and read pictures";
    }

    // Raw "rgba" bytes written by ImageMagick with the options (which may
    // end in a format prefix such as "PNG32:").
    std::string writeRgba(const std::string& name, const std::string& rgba, int width, int height, const std::string& options)
    {
        const std::string raw = folder.write(name + ".source.rgba", rgba);
        const std::string path = folder / name;
        EXPECT_EQ(runQuietly("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 'rgba:" + raw + "' " +
                             options + "'" + path + "'"),
                  0)
            << "convert could not write " << name << " with " << options;
        return path;
    }

    // The test picture written by ImageMagick with the options.
    std::string writePicture(const std::string& name, const std::string& options)
    {
        return writeRgba(name, pictureRgba(), kPictureWidth, kPictureHeight, options + " ");
    }

    // The file's pixels as ImageMagick reads them (turned as the file's origin
    // says), A8R8G8B8 values, top row first.
    std::vector<uint32_t> readByImageMagick(const std::string& path)
    {
        const std::string raw = path + ".read.rgba";
        EXPECT_EQ(runQuietly("convert '" + path + "' -auto-orient -depth 8 'rgba:" + raw + "'"), 0) << "convert could not read " << path;
        const std::string bytes = readFileText(raw);
        std::vector<uint32_t> pixels;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4)
            pixels.push_back(uint32_t(uint8_t(bytes[i + 3])) << 24 | uint32_t(uint8_t(bytes[i])) << 16 |
                             uint32_t(uint8_t(bytes[i + 1])) << 8 | uint32_t(uint8_t(bytes[i + 2])));
        return pixels;
    }

    // An uncompressed 32-bit TGA file, top row first, of one colour.
    std::string writeSolidTga(const std::string& name, int width, int height, uint32_t argb)
    {
        std::string file(18, '\0');
        file[2] = 2;
        file[12] = char(width & 0xFF);
        file[13] = char(width >> 8);
        file[14] = char(height & 0xFF);
        file[15] = char(height >> 8);
        file[16] = 32;
        file[17] = 0x28;
        for (int pixel = 0; pixel < width * height; ++pixel)
            for (int b = 0; b < 4; ++b)
                file += char(argb >> (8 * b));
        return folder.write(name, file);
    }

    // Adds the file under `name` and loads it once.
    CTexture* load(const std::string& name, const std::string& path, bool mipmaps = true)
    {
        std::string textureName = name;
        CTexture* texture = manager->addTexture(textureName, path, mipmaps);
        manager->loadTexture(texture);
        return texture;
    }

    // Draws the texture over the whole back buffer, point-sampled, colour and
    // alpha straight from the texture, and reads the back buffer.
    std::vector<uint32_t> drawTexture(CTexture& texture)
    {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        for (D3DSAMPLERSTATETYPE state : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER})
            device->SetSamplerState(0, state, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        clear(0xFF808080);
        texture.set(0);
        EXPECT_EQ(drawFullScreen(0xFFFFFFFF), S_OK);
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        return pixels;
    }

    // The back-buffer pixel that shows the centre of the picture's block when
    // the picture covers the whole back buffer.
    static uint32_t blockCentreOnScreen(const std::vector<uint32_t>& screen, int block)
    {
        const int x = (block % 4 * kBlock + kBlock / 2) * int(kWidth) / kPictureWidth;
        const int y = (block / 4 * kBlock + kBlock / 2) * int(kHeight) / kPictureHeight;
        return screen.at(size_t(y) * kWidth + size_t(x));
    }

    static uint32_t blockCentreOfPicture(const std::vector<uint32_t>& picture, int block)
    {
        const int x = block % 4 * kBlock + kBlock / 2, y = block / 4 * kBlock + kBlock / 2;
        return picture.at(size_t(y) * kPictureWidth + size_t(x));
    }

    // Colours of pixels that are not transparent must match within the
    // tolerance; clear pixels only in alpha.
    static bool sameVisiblePixel(uint32_t actual, uint32_t expected, int tolerance)
    {
        if ((expected >> 24) == 0)
            return (actual >> 24) <= uint32_t(tolerance);
        return near(actual, expected, tolerance);
    }

    bool warned(const std::string& part) const
    {
        const std::vector<std::string>& texts = WarningRecorder::texts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }

    std::string allWarnings() const
    {
        std::string all;
        for (const std::string& text : WarningRecorder::texts())
            all += text + "\n";
        return all;
    }

    TRenderContext context;
    std::unique_ptr<CTextureManager> manager;
    TempFolder folder;
    WarningRecorder warnings;
    int memoryAtStart = 0;
};
