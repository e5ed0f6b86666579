#pragma once
// Small IMesh files written into a scratch folder below the game's
// data/staticmeshes/ (names from documents must stay inside the game
// folder), and a render context without a device: cores keep their geometry
// in system memory only.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/WarningRecorder.h"
#include "engine/StaticMeshes/IMeshFile.h"
#include "engine/app/RenderContext.h"

// A box of 2 x 3 x 4 from (-1, 0, -2): one strip over its eight corners,
// texture "_EMPTY" (no texture, no message).
inline TIMeshBody boxBody(int skippedRecords = 0)
{
    TIMeshBody body;
    body.positions = {{-1, 0, -2}, {1, 0, -2}, {-1, 3, -2}, {1, 3, -2}, {-1, 0, 2}, {1, 0, 2}, {-1, 3, 2}, {1, 3, 2}};
    body.uv0.assign(16, 0.0f);
    body.uv1.assign(16, 0.0f);
    body.indices = {0, 1, 2, 3, 6, 7, 4, 5};
    body.subMeshes = {{0, 0, 8}};
    for (int i = 0; i < skippedRecords; ++i) {
        body.subMeshes.push_back({i + 1, int(body.indices.size()), 2});
        body.indices.insert(body.indices.end(), {0, 1});
    }
    body.textures = {"_EMPTY"};
    return body;
}

// Paths of cores are lower case: so is the scratch folder.
inline std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class MeshFolderTest : public ::testing::Test {
protected:
    MeshFolderTest()
        : relative(lowerCase("data/staticmeshes/scratch_" + std::to_string(getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/"))
    {
        std::filesystem::create_directories(relative);
    }
    ~MeshFolderTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(relative, ignored);
    }

    // Writes `name` (relative to the scratch folder) and answers its path.
    std::string writeMesh(const std::string& name, const TIMeshFile& mesh) const
    {
        const std::string path = relative + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(writeIMeshFile(path, mesh)) << path;
        return path;
    }
    std::string writeBox(const std::string& name, int lods = 0) const
    {
        TIMeshFile mesh;
        mesh.version = 7;
        for (int i = 0; i <= lods; ++i)
            mesh.bodies.push_back(boxBody());
        return writeMesh(name, mesh);
    }
    std::string writeText(const std::string& name, const std::string& text) const
    {
        const std::string path = relative + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    const std::string relative;
    TRenderContext context;
    WarningRecorder warnings;
};
