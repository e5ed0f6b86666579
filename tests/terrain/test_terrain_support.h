#pragma once
// Small terrains written into a level folder under data/Levels/ (names from
// level files must stay inside the game folder) and loaded without a device.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Terrain/Terrain.h"
#include "engine/render/TGAImage.h"

using TSampleAt = std::function<int(int row, int column)>;

class TerrainFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::string("data/Levels/test_terrain_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(folder + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return folder + name;
    }
    // n x n samples, row after row; 16-bit samples little-endian.
    std::string writeHeights(const std::string& name, int n, int bytesPerSample, const TSampleAt& at) const
    {
        std::vector<uint8_t> bytes;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const int value = at(r, c);
                bytes.push_back(uint8_t(value & 0xFF));
                if (bytesPerSample == 2)
                    bytes.push_back(uint8_t(value >> 8));
            }
        return writeBytes(name, bytes);
    }
    // An 8-bit greyscale map, row 0 first.
    std::string writeMap(const std::string& name, int width, int height, const TSampleAt& at) const
    {
        std::vector<uint8_t> pixels;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                pixels.push_back(uint8_t(at(r, c)));
        EXPECT_EQ(writeTGA(folder + name, width, height, pixels.data(), 8, width), 0);
        return folder + name;
    }
    // A 17 x 17 terrain of one block, one unit between samples, centred on
    // the origin (x and z from -8 to 8).
    TTerrainSettings smallSettings(const std::string& heightmap, float maxHeight) const
    {
        TTerrainSettings settings;
        settings.heightmap = heightmap;
        settings.sx = settings.sz = 1.0f;
        settings.maxHeight = maxHeight;
        settings.nsamples = 17;
        settings.numcells = 1;
        return settings;
    }
    bool load(const TTerrainSettings& settings)
    {
        terrain.setSettings(settings);
        return terrain.load();
    }

    std::string folder;
    CTerrain terrain;
    CWarningRecorder warnings;
};

// Sample (r, c) = 10 r + c: the ground is the plane h = 88 - x - 10 z, which
// both triangles of every cell reproduce exactly.
inline int planeSample(int r, int c)
{
    return 10 * r + c;
}
inline float planeHeight(float x, float z)
{
    return 88.0f - x - 10.0f * z;
}
