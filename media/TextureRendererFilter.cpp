/*
 * Converts a decoded picture to BGRA at its own size and publishes it by lowering the flag.
 */
#include "media/TextureRendererFilter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

CTextureRendererFilter::~CTextureRendererFilter()
{
    sws_freeContext(converter);
}

bool CTextureRendererFilter::renderFrame(const AVFrame& frame, double seconds)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.width > MAX_FRAME_SIDE || frame.height > MAX_FRAME_SIDE)
        return false;
    // Reuses the converter while size and format stay the same, else frees it and returns a new
    // one, so the result must be stored back.
    converter = sws_getCachedContext(converter, frame.width, frame.height, AVPixelFormat(frame.format), frame.width, frame.height,
                                     AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!converter)
        return false;
    buffer.resize(size_t(frame.width) * size_t(frame.height) * 4);
    uint8_t* const destination[1] = {buffer.data()};
    const int pitch[1] = {frame.width * 4};
    if (sws_scale(converter, frame.data, frame.linesize, 0, frame.height, destination, pitch) != frame.height)
        return false;
    width = frame.width;
    height = frame.height;
    time = seconds;
    // Comes last: the release store makes pixels, size and time visible to a thread that reads 0
    // through getFrameFlag.
    frameFlag.store(0, std::memory_order_release);
    return true;
}
