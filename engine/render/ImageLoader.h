#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DDevice9;
class Direct3DTexture9;
} // namespace platform

// Texture files read as the D3DX texture loader reads them: TGA (uncompressed
// or run-length encoded, true colour or greyscale, any origin), PNG, JPEG and
// BMP, and DDS (DXT1 to DXT5 and the common uncompressed layouts, with their
// mip levels). The kind is told by the file's content, not by its name; what
// has no other signature is read as TGA.
//
// Every size, count and length in a file is checked against what the file
// holds and against sane bounds before it is used. A refused file gives false
// and `error` says why, as a clause that follows the file's name ("is
// truncated: ..."); nothing is logged here.

// What a texture file holds, as the loader's image information tells it: the
// size of its first level, its mip levels, and the format a texture made from
// it takes when no other format is asked for.
struct TImageInfo {
    int width = 0;
    int height = 0;
    int levels = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
};

// A texture file decoded: `levels` hold the picture in the layout of
// `storedFormat`, level 0 first. Pictures are decoded to one level of
// A8R8G8B8; a DDS file keeps its own format and levels.
struct TImage {
    TImageInfo info;
    D3DFORMAT storedFormat = D3DFMT_UNKNOWN;
    std::vector<std::vector<uint8_t>> levels;
};

// The file's bytes (at most `limit` of them; the whole file by default). The
// path is looked up without regard to case.
bool readImageFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error, size_t limit = SIZE_MAX);

// The information in the file's header; reads only as much of the file as
// the header needs.
bool readImageInfoFromFile(const std::string& path, TImageInfo& info, std::string& error);
bool readImageInfo(const uint8_t* data, size_t size, TImageInfo& info, std::string& error);

bool decodeImage(const uint8_t* data, size_t size, TImage& image, std::string& error);

// Makes a texture of the image in the pool: `width` and `height` 0 keep the
// image's size (another size scales it), `levels` 0 makes a full mip chain
// (levels the image does not hold are filtered down from the one above), and
// `format` D3DFMT_UNKNOWN keeps the image's format. A format the device cannot
// sample (DXT without S3TC) falls back to the image's own. Fails with the
// device's result, or D3DXERR_INVALIDDATA when the image cannot be converted.
HRESULT createTextureFromImage(platform::Direct3DDevice9& device, const TImage& image, UINT width, UINT height, UINT levels,
                               D3DFORMAT format, D3DPOOL pool, platform::Direct3DTexture9** texture, std::string& error);
