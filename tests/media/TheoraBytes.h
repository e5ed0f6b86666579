/*
 * Builds a Theora video in memory from a list of brightness values. The header packets are written
 * first, with a hook to alter the identification header, then each value fills a whole picture
 * that is encoded and flushed to its own page. Pages are collected with the helper from the Vorbis
 * encoder.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <theora/theoraenc.h>

#include "OggBytes.h"

// Ogg Theora files encoded in memory: flat pictures, one luma value per frame,
// grey chroma, each frame on a page of its own.
namespace theora_bytes {

// The defaults describe a 32 by 32 clip at 25 / 1 frames per second. Without lumas the result
// holds the headers only.
struct TClip {
    int width = 32, height = 32;          // the encoded picture (multiples of 16)
    int visibleWidth = 32, visibleHeight = 32;
    unsigned fpsNumerator = 25, fpsDenominator = 1;
    std::vector<uint8_t> lumas;           // one frame each
    // Changes the identification header's bytes before they are written.
    std::function<void(std::vector<uint8_t>&)> patchIdentification;
};

inline std::vector<uint8_t> encode(const TClip& clip)
{
    th_info info;
    th_info_init(&info);
    info.frame_width = uint32_t(clip.width);
    info.frame_height = uint32_t(clip.height);
    info.pic_width = uint32_t(clip.visibleWidth);
    info.pic_height = uint32_t(clip.visibleHeight);
    info.fps_numerator = clip.fpsNumerator;
    info.fps_denominator = clip.fpsDenominator;
    info.pixel_fmt = TH_PF_420;
    info.colorspace = TH_CS_UNSPECIFIED;
    // 63 is the top of Theora's quality range, which keeps the decoded greys close to the given
    // lumas.
    info.quality = 63;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_comment comment;
    th_comment_init(&comment);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<uint8_t> bytes;
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    // Declared outside the loop because the packet points into it until ogg_stream_packetin has
    // copied the data.
    std::vector<uint8_t> identification;
    // Returns a positive value while headers remain and 0 once the encoder is ready for frames.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        if (first && clip.patchIdentification) {
            // The packet's memory belongs to the encoder, so the hook works on a copy; it may also
            // change the length, which is why the size is set again.
            identification.assign(packet.packet, packet.packet + packet.bytes);
            clip.patchIdentification(identification);
            packet.packet = identification.data();
            packet.bytes = long(identification.size());
        }
        ogg_stream_packetin(&stream, &packet);
        // The identification header alone on the first page.
        if (first)
            while (ogg_stream_flush(&stream, &page))
                ogg_bytes::appendPage(bytes, page);
        first = false;
    }
    // Sends out the remaining headers, so that the first frame starts on a new page.
    while (ogg_stream_flush(&stream, &page))
        ogg_bytes::appendPage(bytes, page);

    // With 4:2:0 sampling each chroma plane has half the width and height: 32 by 32 luma bytes go
    // with 256 chroma bytes. The value 128 is neutral and gives grey.
    std::vector<uint8_t> luma(size_t(clip.width * clip.height)), chroma(size_t(clip.width * clip.height / 4), 128);
    for (size_t frame = 0; frame < clip.lumas.size(); ++frame) {
        std::fill(luma.begin(), luma.end(), clip.lumas[frame]);
        // The planes are Y, Cb and Cr with a stride equal to their width. Both chroma entries can
        // share one buffer because their contents are equal.
        th_ycbcr_buffer buffer = {{clip.width, clip.height, clip.width, luma.data()},
                                  {clip.width / 2, clip.height / 2, clip.width / 2, chroma.data()},
                                  {clip.width / 2, clip.height / 2, clip.width / 2, chroma.data()}};
        th_encode_ycbcr_in(encoder, buffer);
        // The flag is true only for the last frame, for instance index 3 of 4, and makes the
        // encoder mark the end of the stream.
        while (th_encode_packetout(encoder, frame + 1 == clip.lumas.size(), &packet) > 0)
            ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_flush(&stream, &page))
            ogg_bytes::appendPage(bytes, page);
    }
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return bytes;
}

} // namespace theora_bytes
