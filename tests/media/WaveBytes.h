/*
 * Assembles RIFF wave files in a byte vector, from single little-endian numbers up to whole files.
 * Chunk and file sizes can be overridden to produce headers that contradict their contents. The
 * usual path is to make samples, wrap them in a format chunk and a data chunk, and write the bytes
 * to disk.
 */
#pragma once
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Wave files built byte by byte, sound or damaged on purpose.
namespace wave_bytes {

using Bytes = std::vector<uint8_t>;

// Low byte first, and bits above the sixteenth are dropped: 0x1234 is stored as 34 12.
inline void putWord(Bytes& bytes, uint32_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

inline void putDword(Bytes& bytes, uint32_t value)
{
    putWord(bytes, value & 0xFFFF);
    putWord(bytes, value >> 16);
}

// Copies exactly four characters without a terminator, so shorter names need padding, as in "fmt "
// with its space.
inline void putId(Bytes& bytes, const char* id)
{
    bytes.insert(bytes.end(), id, id + 4);
}

// A chunk; `declaredSize` (when not -1) is written instead of the body's size.
struct TChunk {
    const char* id;
    Bytes body;
    // 64 bits wide, so that -1 stays distinct from every size the 32-bit field can hold,
    // 0xFFFFFFFF included.
    int64_t declaredSize = -1;
};

inline Bytes formatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes body;
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and at 22050 Hz the byte rate becomes
    // 88200.
    const uint16_t blockAlign = uint16_t(channels * bits / 8);
    putWord(body, tag);
    putWord(body, channels);
    putDword(body, rate);
    putDword(body, rate * blockAlign);
    putWord(body, blockAlign);
    putWord(body, bits);
    return body;
}

// `riffSize` (when not -1) is written instead of the true size.
inline Bytes riff(const std::vector<TChunk>& chunks, int64_t riffSize = -1)
{
    Bytes content;
    putId(content, "WAVE");
    for (const TChunk& chunk : chunks) {
        putId(content, chunk.id);
        putDword(content, uint32_t(chunk.declaredSize >= 0 ? chunk.declaredSize : int64_t(chunk.body.size())));
        content.insert(content.end(), chunk.body.begin(), chunk.body.end());
        // RIFF chunks start at even offsets. The padding byte is not counted in the chunk's own
        // size but does count in the file's.
        if (chunk.body.size() % 2)
            content.push_back(0);
    }
    Bytes bytes;
    putId(bytes, "RIFF");
    // The true size covers "WAVE" and the chunks, but not the eight bytes of "RIFF" and this
    // field.
    putDword(bytes, uint32_t(riffSize >= 0 ? riffSize : int64_t(content.size())));
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

// 16-bit samples of a sine at full scale / 2, the same on every channel.
inline Bytes sine(uint32_t frames, uint32_t rate, float frequency, uint16_t channels)
{
    Bytes bytes;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double value = 16000.0 * std::sin(2.0 * M_PI * frequency * frame / rate);
        for (uint16_t channel = 0; channel < channels; ++channel)
            putWord(bytes, uint16_t(int16_t(std::lround(value))));
    }
    return bytes;
}

inline Bytes pcmWave(uint16_t channels, uint32_t rate, const Bytes& samples)
{
    // Format tag 1 stands for uncompressed PCM. The samples must already be 16-bit and
    // interleaved, as sine produces them.
    return riff({{"fmt ", formatBody(1, channels, rate, 16)}, {"data", samples}});
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of the statement, so the file can be read as soon as
    // the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace wave_bytes
