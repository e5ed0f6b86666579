// The texture manager loading 200 TGA files of 256 x 256 pixels (32 bits,
// uncompressed, with full mip chains as the game loads them) on the offscreen
// driver, and freeing them again; beside it the reference: stb_image decoding
// the same files and one level-0 upload each into OpenGL textures.

#include "OffscreenDevice.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TextureManager.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 256 is the smallest side whose low byte is zero, which the header code in GeneratedTextures
// relies on.
constexpr int kTextures = 200;
constexpr int kSide = 256;

// TGA files of different gradients in a scratch folder, removed at the end.
class GeneratedTextures {
public:
    GeneratedTextures()
    {
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data()) ? pattern : std::string();
        for (int i = 0; i < kTextures; ++i) {
            // An 18-byte TGA header: type 2 is uncompressed true colour, and sizes are
            // little-endian 16-bit values at bytes 12 and 14. Only the high bytes are set, 256 >>
            // 8 = 1, so kSide must stay a multiple of 256. 0x28 means 8 alpha bits and rows stored
            // from the top.
            std::string file(18, '\0');
            file[2] = 2;
            file[13] = file[15] = char(kSide >> 8);
            file[16] = 32;
            file[17] = 0x28;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    // Pixels are stored blue, green, red, alpha. The sums wrap at 256, and i
                    // shifts the colours so that the files differ; alpha falls from 255 in the top
                    // row to 0 in the last.
                    file += char(x + i);
                    file += char(y * 3 + i);
                    file += char((x ^ y) + i * 7);
                    file += char(255 - y);
                }
            paths.push_back(folder + "/texture_" + std::to_string(i) + ".tga");
            std::ofstream(paths.back(), std::ios::binary) << file;
        }
    }
    ~GeneratedTextures()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    std::vector<std::string> paths;
};

void BM_LoadTgaTextures(benchmark::State& state)
{
    // Static, because the library may call the function several times while it settles the
    // iteration count; the files are written once, outside the timed loop.
    static GeneratedTextures files;
    static OffscreenDevice offscreen("Texture Bench");
    TRenderContext context;
    context.device = offscreen.deviceFor(state);
    if (!context.device)
        return;
    int loaded = 0;
    for (auto _ : state) {
        // A new manager for each iteration starts with no textures, and its destruction at the end
        // of the body falls within the measured time.
        CTextureManager manager;
        manager.setRenderContext(&context);
        for (const std::string& path : files.paths)
            loaded += manager.loadTexture(manager.addTextureFile(path, true)) ? 1 : 0;
        benchmark::DoNotOptimize(CTexture::memoryUsed);
        glFinish();
    }
    // Each iteration must load all files: 3 iterations need 600.
    if (loaded != kTextures * int(state.iterations()))
        state.SkipWithError("some textures did not load");
    state.counters["textures"] = benchmark::Counter(double(kTextures) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadTgaTextures)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadTgaStbReference(benchmark::State& state)
{
    static GeneratedTextures files;
    static OffscreenDevice offscreen("Texture Bench");
    if (!offscreen.device || !offscreen.device->makeCurrent()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    // One slot per file, refilled with new names in each iteration.
    std::vector<GLuint> textures(files.paths.size());
    int loaded = 0;
    for (auto _ : state) {
        glGenTextures(GLsizei(textures.size()), textures.data());
        for (size_t i = 0; i < files.paths.size(); ++i) {
            int width = 0, height = 0, channels = 0;
            // The final 4 forces RGBA output, matching the GL_RGBA upload below.
            stbi_uc* pixels = stbi_load(files.paths[i].c_str(), &width, &height, &channels, 4);
            if (!pixels)
                continue;
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            stbi_image_free(pixels);
            ++loaded;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(GLsizei(textures.size()), textures.data());
        // Waits for the driver to finish, so queued uploads are paid for in their own iteration.
        glFinish();
    }
    if (loaded != kTextures * int(state.iterations()))
        state.SkipWithError("some files did not decode");
    state.counters["textures"] = benchmark::Counter(double(kTextures) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadTgaStbReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
