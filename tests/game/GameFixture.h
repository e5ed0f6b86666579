#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game/Game.h"

// A game object with its managers but without engine or device: what the
// game flow's own classes need.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
    }
    void TearDown() override { CGame::destroyInstance(); }

    CGame* game = nullptr;
};

// A scratch folder inside the game's data folder (names from data files must
// stay inside the game folder), removed with everything in it.
class DataScratchFolder {
public:
    explicit DataScratchFolder(const std::string& name) : path("data/" + name + "/")
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~DataScratchFolder() { std::filesystem::remove_all(path); }
    DataScratchFolder(const DataScratchFolder&) = delete;
    DataScratchFolder& operator=(const DataScratchFolder&) = delete;

    // Writes the file and answers its path (relative to the game folder).
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string file = path + name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    const std::string path;
};
