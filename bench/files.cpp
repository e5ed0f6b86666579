// The game file list of a generated data tree of 5,000 files (50 folders of
// 100 files, 1 to 32 KiB each): scan with CRC-32 as the data-file registry
// does it, and the CRC part alone in GB/s.

#include "engine/support/FileEntries.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes a temporary tree of files once, then times three ways of reading it through VFileEntries:
// scanning with CRCs, scanning alone, and computing CRCs over lists scanned beforehand. Every
// benchmark reaches the tree through tree(), whose first call generates it, so each calls it ahead
// of its timed loop. The tree lives until the program ends, when its destructor removes the
// folder.
constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;

class GeneratedTree {
public:
    GeneratedTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        root = mkdtemp(pattern.data()) ? pattern : std::string();
        uint32_t state = 7;
        const char* extensions[] = {".xml", ".lua", ".jpg", ".tga"};
        for (int f = 0; f < kFolders; ++f) {
            const std::string folder = root + "/level_" + std::to_string(f);
            std::filesystem::create_directories(folder);
            folders.push_back(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // The sequence starts from a fixed state, so each run writes files of the same
                // sizes and bytes.
                state = state * 1664525u + 1013904223u;
                // Sizes run from 1024 to 32767 bytes, as the remainder of a division by 31744 is
                // at most 31743.
                std::string content(1024 + (state >> 8) % (31 * 1024), '\0');
                for (size_t b = 0; b < content.size(); ++b)
                    content[b] = static_cast<char>((state >> 13) + b * 31);
                // The stream is a temporary, so the file is flushed and closed at the end of this
                // statement, before a scan can read it.
                std::ofstream(folder + "/file_" + std::to_string(i) + extensions[i % 4], std::ios::binary) << content;
                totalBytes += content.size();
            }
        }
    }
    ~GeneratedTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    std::vector<std::string> folders;
    int64_t totalBytes = 0;
};

const GeneratedTree& tree()
{
    static const GeneratedTree generated;
    return generated;
}

size_t scanTree(bool computeCrcs)
{
    size_t files = 0;
    for (const std::string& folder : tree().folders) {
        VFileEntries list(VFileEntries::kScanFiles);
        list.scanFolder(folder, computeCrcs);
        files += list.getEntries().size();
    }
    return files;
}

void BM_ScanWithCrc(benchmark::State& state)
{
    tree(); // generated once, outside the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(scanTree(true));
    // Counted by one more scan after the timed loop, without CRCs as the count needs none.
    state.counters["files"] = static_cast<double>(scanTree(false));
}

void BM_ScanOnly(benchmark::State& state)
{
    tree();
    for (auto _ : state)
        benchmark::DoNotOptimize(scanTree(false));
}

void BM_CrcOnly(benchmark::State& state)
{
    std::vector<VFileEntries> lists;
    for (const std::string& folder : tree().folders) {
        lists.emplace_back(VFileEntries::kScanFiles);
        lists.back().scanFolder(folder, false);
    }
    for (auto _ : state) {
        // Zeroing the CRCs is kept out of the timing, and spares each iteration from starting with
        // the previous one's results.
        state.PauseTiming();
        for (VFileEntries& list : lists)
            for (TFileEntry& entry : list.getEntries())
                entry.crc = 0;
        state.ResumeTiming();
        for (VFileEntries& list : lists)
            list.sortAndComputeCrcs();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * tree().totalBytes);
}

} // namespace

BENCHMARK(BM_ScanWithCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrcOnly)->Unit(benchmark::kMillisecond);
