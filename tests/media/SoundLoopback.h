#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SoundLevels.h"
#include "WaveBytes.h"
#include "media/DirectSound.h"

// A sound device over OpenAL's loopback device: nothing reaches a speaker,
// and a test mixes the next stretch of output on demand and measures it.
// Sounds only advance while the test renders, so no test races the clock.
class CSoundLoopbackTest : public ::testing::Test {
protected:
    static constexpr int OUTPUT_RATE = 44100;

    using TLevels = TSoundLevels;

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-sound-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_EQ(device.initialize(platform::SoundDevice::openLoopback(OUTPUT_RATE)), S_OK);
        ASSERT_EQ(device.setPrimaryBufferFormat(2, 22050, 16), S_OK);
        TListenerParams listener;
        listener.front = {0.0f, 0.0f, 1.0f};
        ASSERT_EQ(device.setListenerParams(listener), S_OK);
        device.commitDeferredSettings();
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string writeWave(const std::string& name, const wave_bytes::Bytes& bytes) const
    {
        const std::string path = folder + "/" + name;
        wave_bytes::writeFile(path, bytes);
        return path;
    }

    // A second of a 440 Hz sine at 22050 Hz.
    std::string writeSine(const std::string& name, uint16_t channels = 1) const
    {
        return writeWave(name, wave_bytes::pcmWave(channels, 22050, wave_bytes::sine(22050, 22050, 440.0f, channels)));
    }

    // OpenAL ramps gains and fades stops over the first few milliseconds
    // after a change: measurements start after them.
    void settle() { render(OUTPUT_RATE / 20); }

    // Mixes the next `frames` and gives each channel's root mean square.
    TLevels render(int frames = OUTPUT_RATE / 10) { return renderLevels(*device.getDevice(), frames); }

    std::string folder;
    CSoundDevice device;
};
