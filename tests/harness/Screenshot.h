#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/TGAImage.h"
#include "harness/AppHarness.h"

// A frame read back from the harness's back buffer.
struct TFrame {
    std::vector<uint32_t> pixels;
    unsigned width = 0;
    unsigned height = 0;
};

// Reads the frame and keeps it as screenshots/<name>.tga beside the test
// programs, where a developer sees what the test saw.
inline TFrame captureScreenshot(CAppHarness& harness, const std::string& name)
{
    TFrame frame;
    EXPECT_TRUE(harness.readFrame(frame.pixels, frame.width, frame.height));
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".tga";
    EXPECT_EQ(writeTGA(path, int(frame.width), int(frame.height), frame.pixels.data(), 32, int(frame.width * 4)), 0)
        << path;
    return frame;
}
