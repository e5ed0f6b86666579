// The demo's static-mesh generator refuses an output folder that is not the
// game's data folder, says why, and writes nothing there.

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/RunTool.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoMeshesTool, AFolderWithoutTheDemoLevelIsRefusedWithTheReason)
{
    const fs::path folder = fs::temp_directory_path() / ("velmora_meshes_" + std::to_string(getpid())) / "data";
    fs::create_directories(folder);
    std::string output;
    EXPECT_EQ(runTool((fs::current_path() / "make_demo_meshes").string() + " " + folder.string(), output), 1);
    EXPECT_NE(output.find("Levels/demo/"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written before the folder is known to be right";
    fs::remove_all(folder.parent_path());
}

} // namespace
