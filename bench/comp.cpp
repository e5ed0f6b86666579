// "COMP" blobs of a game-status-like document (XML with Lua code sections),
// beside raw zlib one-call compress/uncompress on the same bytes.

#include "engine/support/Bytes.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

// Sixteen MiB of plain text; makeGameStatus stops adding units once it reaches this, so the
// document ends slightly larger.
constexpr size_t kDocumentSize = 16u * 1024 * 1024;

// A deterministic stand-in for a saved game: units with attributes, variables
// kept as g_set calls and mission scripts, numbers varying as in a real game.
std::string makeGameStatus()
{
    // A fixed seed and wrapping 32-bit arithmetic repeat the same sequence on each run. The shift
    // drops the low bits, which cycle quickly in such a generator; the result lies in 0 to range -
    // 1.
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<game_status>\n";
    for (int unit = 0; text.size() < kDocumentSize; ++unit) {
        // next(3) is nonzero for two values of three, so about two thirds of the units are idle.
        text += "<unit\n\tid=\"" + std::to_string(unit) + "\"\n\tname=\"squad_" + std::to_string(next(40)) +
                "_soldier\"\n\tposition=\"" + std::to_string(next(4000)) + "." + std::to_string(next(100)) + " 0 " +
                std::to_string(next(4000)) + "." + std::to_string(next(100)) + "\"\n\thealth=\"" +
                std::to_string(next(101)) + "\"\n\tstate=\"" + (next(3) ? "idle" : "attack") + "\"\n\t/>\n";
        // Units 0, 8, 16 and so on are followed by a script section, mixing Lua text into the XML.
        if (unit % 8 == 0) {
            text += "<lua_code>\ng_set(\"mission_" + std::to_string(next(20)) + "_progress\", " +
                    std::to_string(next(1000)) + ")\nif unit_alive(" + std::to_string(unit) +
                    ") then\n\tmove_unit(" + std::to_string(unit) + ", " + std::to_string(next(4000)) + ", " +
                    std::to_string(next(4000)) + ")\nend\n</lua_code>\n";
        }
    }
    text += "</game_status>\n";
    return text;
}

const VBytes& document()
{
    static const VBytes bytes(makeGameStatus());
    return bytes;
}

const VBytes& documentBlob()
{
    // Compression replaces the bytes in place, so it works on a copy and document() stays plain
    // for the other benchmarks.
    static const VBytes blob = [] {
        VBytes copy = document();
        copy.compress();
        return copy;
    }();
    return blob;
}

void reportSizes(benchmark::State& state)
{
    // Throughput counts plain bytes in both directions, so compressing and uncompressing rates
    // compare directly. The ratio is always that of the blob, header included, even for the raw
    // zlib runs.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document().size()));
    state.counters["ratio"] = static_cast<double>(document().size()) / static_cast<double>(documentBlob().size());
}

void BM_CompCompress(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh plain copy, since compress() overwrites it; the copying is
        // kept off the clock.
        VBytes bytes = document();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bytes.compress());
    }
    reportSizes(state);
}

void BM_ZlibCompress(benchmark::State& state)
{
    const VBytes& source = document();
    // compressBound gives the worst-case size, so compress2 cannot run out of room.
    std::vector<Bytef> out(compressBound(source.size()));
    for (auto _ : state) {
        // zlib reads the capacity from length and writes the used size back, so it is reset for
        // each call.
        uLongf length = out.size();
        benchmark::DoNotOptimize(compress2(out.data(), &length, source.data(), source.size(), Z_DEFAULT_COMPRESSION));
    }
    reportSizes(state);
}

void BM_CompUncompress(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        VBytes bytes = documentBlob();
        state.ResumeTiming();
        benchmark::DoNotOptimize(bytes.uncompress());
    }
    reportSizes(state);
}

void BM_ZlibUncompress(benchmark::State& state)
{
    const VBytes& blob = documentBlob();
    std::vector<Bytef> out(document().size());
    for (auto _ : state) {
        uLongf length = out.size();
        // The zlib stream starts after the blob's header, so both uncompress benchmarks decode the
        // same stream.
        benchmark::DoNotOptimize(::uncompress(out.data(), &length, blob.data() + kBlobHeaderSize,
                                              blob.size() - kBlobHeaderSize));
    }
    reportSizes(state);
}

} // namespace

BENCHMARK(BM_CompCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
