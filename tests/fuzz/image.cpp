// Feeds arbitrary bytes to the texture-file decoder (TGA, DDS, PNG, JPEG,
// BMP): a picture it accepts agrees with its own header, and no header makes
// it allocate more than its bounds allow.
#include <cstdlib>

#include "engine/render/ImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TImage image;
    std::string error;
    TImageInfo info;
    const bool headerRead = readImageInfo(data, size, info, error);
    if (!decodeImage(data, size, image, error))
        return 0;
    if (!headerRead || info.width != image.info.width || info.height != image.info.height || image.levels.empty())
        abort();
    for (const auto& level : image.levels) {
        if (level.empty())
            abort();
        // Touch the first and last byte the decoder claims to hold.
        volatile uint8_t first = level.front();
        volatile uint8_t last = level.back();
        (void)first;
        (void)last;
    }
    return 0;
}
