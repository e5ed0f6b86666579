#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SoundTypes.h"

// A RIFF WAVE file opened for reading: its format block and the bytes of its
// "data" chunk, read from the start of the chunk on. The file is read whole
// when it is opened (sound effects are short) and every chunk is checked
// against what the file holds: a chunk whose size runs past its container,
// a format chunk too short for its format and a file without a "data" chunk
// are refused with a warning, and nothing is read from outside the file.
class CRiffWaveFile {
public:
    // Larger files are refused: no sound buffer could hold them.
    static constexpr size_t MAX_FILE_BYTES = 0x0FFFFFFF;

    // E_INVALIDARG without a path, E_FAIL when the file cannot be read or is
    // no usable wave file.
    HRESULT open(const std::string& path);
    // The same over a copy of a block in memory.
    HRESULT openFromMemory(const uint8_t* block, size_t size);
    // Copies up to `wanted` bytes of what is left of the data chunk.
    HRESULT read(uint8_t* destination, uint32_t wanted, uint32_t* bytesRead);
    // Back to the start of the data chunk.
    HRESULT resetFile();
    HRESULT close();

    // Bytes of the data chunk; 0 until a file is open.
    uint32_t getSize() const { return size; }
    // Null until a file is open. Formats other than PCM carry their extra
    // bytes in getFormatExtra.
    const WAVEFORMATEX* getFormat() const { return format.get(); }
    const std::vector<uint8_t>& getFormatExtra() const { return formatExtra; }
    const std::string& getPath() const { return path; }

private:
    struct TChunk {
        size_t offset = 0; // of its contents
        uint32_t size = 0;
    };

    HRESULT openBytes();
    bool readFormat();
    // Finds the chunk inside the RIFF chunk; logs a chunk on the way that
    // runs past the RIFF chunk.
    bool findChunk(const char* id, TChunk& chunk) const;
    uint16_t word(size_t offset) const;
    uint32_t dword(size_t offset) const;
    bool hasId(size_t offset, const char* id) const;
    const char* displayName() const;

    std::string path;
    std::vector<uint8_t> bytes;
    std::unique_ptr<WAVEFORMATEX> format;
    std::vector<uint8_t> formatExtra;
    size_t riffEnd = 0;
    TChunk data;
    size_t cursor = 0;
    uint32_t left = 0;
    uint32_t size = 0;
};
