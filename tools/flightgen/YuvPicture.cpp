/*
 * Converts a back buffer of 32-bit pixels to 4:2:0 planes of the same picture size with
 * libswscale. The planes are packed without row padding, a layout both video writers rely on when
 * they read them.
 */
#include "YuvPicture.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

TYuvPicture TYuvPicture::fromPixels(const std::vector<uint32_t>& pixels, int width, int height)
{
    TYuvPicture picture;
    picture.width = width;
    picture.height = height;
    picture.y.resize(size_t(width) * size_t(height));
    // Half the width times half the height: 640x352 gives 225280 luma bytes and 56320 in each
    // chroma plane.
    picture.u.resize(picture.y.size() / 4);
    picture.v.resize(picture.y.size() / 4);
    // Exact rounding and no dithering, so every run gives the same planes.
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!context)
        return picture;
    // An A8R8G8B8 value lies in little-endian memory as B, G, R, A, hence the BGRA format above.
    const uint8_t* const source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    const int sourceStride[1] = {width * 4};
    uint8_t* const planes[3] = {picture.y.data(), picture.u.data(), picture.v.data()};
    const int strides[3] = {width, width / 2, width / 2};
    sws_scale(context, source, sourceStride, 0, height, planes, strides);
    sws_freeContext(context);
    return picture;
}
