#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/SoundDevice.h"

// The root mean square of each channel of a stretch of a loopback device's
// output.
struct TSoundLevels {
    double left = 0.0;
    double right = 0.0;
};

// Mixes the device's next `frames` and measures them.
inline TSoundLevels renderLevels(platform::SoundDevice& device, int frames)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    EXPECT_TRUE(device.renderSamples(samples.data(), frames));
    TSoundLevels levels;
    for (int frame = 0; frame < frames; ++frame) {
        levels.left += double(samples[size_t(frame) * 2]) * samples[size_t(frame) * 2];
        levels.right += double(samples[size_t(frame) * 2 + 1]) * samples[size_t(frame) * 2 + 1];
    }
    levels.left = std::sqrt(levels.left / frames);
    levels.right = std::sqrt(levels.right / frames);
    return levels;
}
