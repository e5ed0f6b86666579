/*
 * Reads a RIFF WAVE file whole into memory, checks its structure and then serves the contents of
 * its data chunk piece by piece. Both ways of opening start with close and end in openBytes, which
 * parses the format first, because that sets riffEnd, the limit of the chunk search, and then
 * finds the data chunk through resetFile. read moves cursor and left together, so it stops at the
 * end of the chunk until resetFile puts them back. A failed open leaves no format, no bytes and a
 * size of 0.
 */
#include "media/RiffWaveFile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/support/Log.h"

namespace {

constexpr size_t CHUNK_HEADER_BYTES = 8;
constexpr uint32_t BASIC_FORMAT_BYTES = 16;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // The length is checked before the resize, so an oversized file costs no memory. This form of
    // file_size reports failure through error instead of throwing.
    const uintmax_t length = std::filesystem::file_size(path, error);
    if (error || length > CRiffWaveFile::MAX_FILE_BYTES)
        return false;
    std::ifstream file(path, std::ios::binary);
    bytes.resize(size_t(length));
    // A file that did not open or came up short makes this false, and open then clears the partly
    // filled bytes.
    return bool(file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length)));
}

} // namespace

HRESULT CRiffWaveFile::open(const std::string& name)
{
    close();
    path = name;
    if (path.empty())
        return E_INVALIDARG;
    if (!readWholeFile(path, bytes)) {
        bytes.clear();
        return E_FAIL;
    }
    return openBytes();
}

HRESULT CRiffWaveFile::openFromMemory(const uint8_t* block, size_t length)
{
    close();
    path.clear();
    if (!block || length > MAX_FILE_BYTES)
        return E_INVALIDARG;
    bytes.assign(block, block + length);
    return openBytes();
}

HRESULT CRiffWaveFile::openBytes()
{
    if (!readFormat()) {
        format.reset();
        bytes.clear();
        return E_FAIL;
    }
    const HRESULT result = resetFile();
    if (FAILED(result)) {
        format.reset();
        bytes.clear();
        return result;
    }
    // Set last, so a size above 0 means that both the format and the data chunk were accepted.
    size = data.size;
    return S_OK;
}

bool CRiffWaveFile::readFormat()
{
    // Twelve bytes hold the RIFF id, its size and the WAVE id. The length test must come first, as
    // hasId and dword do not check bounds.
    if (bytes.size() < 12 || !hasId(0, "RIFF") || !hasId(8, "WAVE")) {
        logWarning("CRiffWaveFile: '%s' is not a RIFF WAVE file", displayName());
        return false;
    }
    const uint32_t riffSize = dword(4);
    // The RIFF size counts what follows the first 8 bytes: 36 in a 44-byte file, which puts
    // riffEnd at 44. At least 4 are needed for the WAVE id, which keeps riffEnd at 12 or more,
    // where findChunk starts.
    if (riffSize < 4 || riffSize > bytes.size() - CHUNK_HEADER_BYTES) {
        logWarning("CRiffWaveFile: chunk 'RIFF' of '%s' runs past the end of the file", displayName());
        return false;
    }
    riffEnd = CHUNK_HEADER_BYTES + riffSize;
    TChunk chunk;
    if (!findChunk("fmt ", chunk))
        return false;
    if (chunk.size < BASIC_FORMAT_BYTES) {
        logWarning("CRiffWaveFile: format chunk of '%s' holds %u bytes, fewer than 16", displayName(), chunk.size);
        return false;
    }
    auto block = std::make_unique<WAVEFORMATEX>();
    block->wFormatTag = word(chunk.offset);
    block->nChannels = word(chunk.offset + 2);
    block->nSamplesPerSec = dword(chunk.offset + 4);
    block->nAvgBytesPerSec = dword(chunk.offset + 8);
    block->nBlockAlign = word(chunk.offset + 12);
    block->wBitsPerSample = word(chunk.offset + 14);
    if (block->wFormatTag != WAVE_FORMAT_PCM) {
        const uint32_t extraSize = chunk.size >= BASIC_FORMAT_BYTES + 2 ? word(chunk.offset + 16) : 0;
        // Behind the 16 basic bytes comes a 2-byte count of extra bytes, so an 18-byte chunk
        // allows 0 extra and a 40-byte chunk up to 22. The minimum of 18 is tested first so that
        // the subtraction cannot wrap.
        if (chunk.size < BASIC_FORMAT_BYTES + 2 || extraSize > chunk.size - BASIC_FORMAT_BYTES - 2) {
            logWarning("CRiffWaveFile: format chunk of '%s' is shorter than its format", displayName());
            return false;
        }
        block->cbSize = uint16_t(extraSize);
        const auto extra = bytes.begin() + std::ptrdiff_t(chunk.offset + BASIC_FORMAT_BYTES + 2);
        formatExtra.assign(extra, extra + extraSize);
    }
    format = std::move(block);
    return true;
}

// Walks from chunk to chunk by their sizes: one at offset 12 with 5 bytes of contents is followed
// by the next at 12 + 8 + 5 + 1 = 26. The offset never passes riffEnd, so riffEnd - offset cannot
// wrap.
bool CRiffWaveFile::findChunk(const char* id, TChunk& chunk) const
{
    size_t offset = 12;
    while (riffEnd - offset >= CHUNK_HEADER_BYTES) {
        const uint32_t chunkSize = dword(offset + 4);
        // Checked before the id, so a chunk that runs too far ends the search even when it is not
        // the one wanted.
        if (chunkSize > riffEnd - offset - CHUNK_HEADER_BYTES) {
            logWarning("CRiffWaveFile: chunk '%.4s' of '%s' runs past the end of the file",
                       reinterpret_cast<const char*>(&bytes[offset]), displayName());
            return false;
        }
        if (hasId(offset, id)) {
            chunk.offset = offset + CHUNK_HEADER_BYTES;
            chunk.size = chunkSize;
            return true;
        }
        // Chunks start on even offsets; the pad byte of the last may be missing.
        offset = std::min(riffEnd, offset + CHUNK_HEADER_BYTES + chunkSize + (chunkSize & 1));
    }
    logWarning("CRiffWaveFile: '%s' has no '%s' chunk", displayName(), id);
    return false;
}

HRESULT CRiffWaveFile::read(uint8_t* destination, uint32_t wanted, uint32_t* bytesRead)
{
    if (!destination || !bytesRead)
        return E_INVALIDARG;
    if (!format)
        return CO_E_NOTINITIALIZED;
    // At the end of the chunk left is 0 and the call still succeeds, with 0 bytes read; callers
    // see the end by that count, not by the result.
    const uint32_t count = std::min(wanted, left);
    std::memcpy(destination, bytes.data() + cursor, count);
    cursor += count;
    left -= count;
    *bytesRead = count;
    return S_OK;
}

HRESULT CRiffWaveFile::resetFile()
{
    if (bytes.empty())
        return CO_E_NOTINITIALIZED;
    if (!findChunk("data", data))
        return E_FAIL;
    cursor = data.offset;
    left = data.size;
    return S_OK;
}

HRESULT CRiffWaveFile::close()
{
    bytes.clear();
    // clear alone would keep the memory reserved. The path is not touched here, so getPath still
    // names the file after a close.
    bytes.shrink_to_fit();
    format.reset();
    formatExtra.clear();
    riffEnd = 0;
    data = TChunk();
    cursor = 0;
    left = 0;
    size = 0;
    return S_OK;
}

uint16_t CRiffWaveFile::word(size_t offset) const
{
    // The low byte comes first: 0x44 followed by 0xAC gives 0xAC44, or 44100. The caller must know
    // that both bytes exist.
    return uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t CRiffWaveFile::dword(size_t offset) const
{
    return uint32_t(word(offset)) | uint32_t(word(offset + 2)) << 16;
}

bool CRiffWaveFile::hasId(size_t offset, const char* id) const
{
    return std::memcmp(&bytes[offset], id, 4) == 0;
}

const char* CRiffWaveFile::displayName() const
{
    return path.empty() ? "(memory)" : path.c_str();
}
