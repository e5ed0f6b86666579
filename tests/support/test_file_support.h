#pragma once
#include "common/WarningRecorder.h"
// Helpers shared by the byte-blob and file tests: a recorder of logged
// warnings and a scratch folder that is removed with everything in it.

#include "engine/support/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-files-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
        if (path.empty())
            ADD_FAILURE() << "cannot create a scratch folder";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full path of `name` inside the folder.
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    // Writes `content` to `name`, creating the folders it needs.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = *this / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    std::string path;
};

inline std::string readFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
