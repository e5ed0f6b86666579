// make_ui_pictures <game folder> [--seed=N]
//
// Paints the user interface's pictures into "data/ui/default/": the title
// screen's backdrop (title_backdrop.jpg), the empty save slot
// (empty_slot.jpg) and the pieces of every control as 32-bit TGA files with
// alpha, with the battle's compass and flags under "battlefield/". The same
// seed (1 unless given) writes the same bytes. The output is
// committed; run this again after changing a recipe here.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "engine/render/TGAImage.h"
#include "engine/support/AtomicFile.h"
#include "tools/uigen/Backdrop.h"
#include "tools/uigen/BattlePictures.h"
#include "tools/uigen/ControlPictures.h"

namespace fs = std::filesystem;

namespace {

constexpr int kBackdropWidth = 1024;
constexpr int kBackdropHeight = 768;
constexpr int kJpegQuality = 90;

bool writePicture(const fs::path& path, const CCanvas& canvas)
{
    fs::create_directories(path.parent_path());
    if (writeTGA(path.string(), canvas.width(), canvas.height(), canvas.toBgra().data(), 32, canvas.width() * 4, TGA_TOP_ROW_FIRST) == 0)
        return true;
    std::fprintf(stderr, "make_ui_pictures: cannot write %s\n", path.c_str());
    return false;
}

void appendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

bool writeJpeg(const fs::path& path, const CCanvas& canvas)
{
    std::string bytes;
    if (!stbi_write_jpg_to_func(appendBytes, &bytes, canvas.width(), canvas.height(), 3, canvas.toRgb().data(),
                                kJpegQuality)) {
        std::fprintf(stderr, "make_ui_pictures: cannot encode %s\n", path.c_str());
        return false;
    }
    fs::create_directories(path.parent_path());
    std::string error;
    if (replaceFileContents(path.string(), bytes, error))
        return true;
    std::fprintf(stderr, "make_ui_pictures: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

bool readSeed(const std::string& argument, uint32_t& seed)
{
    const std::string prefix = "--seed=";
    if (argument.compare(0, prefix.size(), prefix) != 0)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(argument.c_str() + prefix.size(), &end, 10);
    seed = uint32_t(value);
    return end && *end == '\0' && argument.size() > prefix.size();
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t seed = 1;
    if (argc < 2 || argc > 3 || (argc == 3 && !readSeed(argv[2], seed))) {
        std::fprintf(stderr, "usage: make_ui_pictures <game folder> [--seed=N]\n");
        return 2;
    }
    const fs::path root = argv[1];
    bool written = writeJpeg(root / "data/ui/default/title_backdrop.jpg",
                             paintBackdrop(kBackdropWidth, kBackdropHeight, seed)) &&
                   writeJpeg(root / "data/ui/default/empty_slot.jpg", makeEmptySlotPicture());
    for (const TUIPicture& picture : makeControlPictures())
        written = written && writePicture(root / picture.file, picture.canvas);
    for (const TUIPicture& picture : makeBattlePictures())
        written = written && writePicture(root / picture.file, picture.canvas);
    return written ? 0 : 1;
}
