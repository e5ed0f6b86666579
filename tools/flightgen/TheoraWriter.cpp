/*
 * Encodes pictures with libtheora and packs the packets into Ogg pages on disk. The constructor
 * sets up the encoder and writes the headers; each write then encodes one picture and flushes its
 * packets through flushPages. All steps share the flag good: once it is false, no more pictures or
 * pages are written. The final picture must be passed with last set, so that its packet ends the
 * stream.
 */
#include "TheoraWriter.h"

#include "YuvPicture.h"

namespace {

// Any serial number does; a fixed one keeps the file the same from run to run.
constexpr int kSerialNumber = 0x7e1a;

} // namespace

CTheoraWriter::CTheoraWriter(const std::string& path, int width, int height, int framesPerSecond, int bitsPerSecond)
{
    th_info_init(&info);
    info.frame_width = info.pic_width = uint32_t(width);
    info.frame_height = info.pic_height = uint32_t(height);
    info.fps_numerator = uint32_t(framesPerSecond);
    info.fps_denominator = 1;
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_ITU_REC_470BG;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = bitsPerSecond;
    // A key frame every two seconds: a player that starts again finds one soon.
    info.keyframe_granule_shift = 6;
    th_comment_init(&comment);
    ogg_stream_init(&stream, kSerialNumber);
    // Gives null when it rejects the settings, so info must be complete by here.
    encoder = th_encode_alloc(&info);
    // The forced interval has to fit the granule shift of 6, which counts up to 64 pictures from a
    // key frame: 25 a second gives 50.
    int keyFrameInterval = framesPerSecond * 2;
    if (encoder)
        th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyFrameInterval, sizeof keyFrameInterval);
    file = std::fopen(path.c_str(), "wb");
    good = file && encoder && width % 16 == 0 && height % 16 == 0;
    if (good)
        writeHeaders();
}

CTheoraWriter::~CTheoraWriter()
{
    close();
    ogg_stream_clear(&stream);
    if (encoder)
        th_encode_free(encoder);
    th_comment_clear(&comment);
    th_info_clear(&info);
}

// A failed fclose counts as a failed write, since buffered bytes may only reach the disk then.
// Clearing file makes a second call, such as the destructor's, just repeat the answer.
bool CTheoraWriter::close()
{
    if (file && std::fclose(file) != 0)
        good = false;
    file = nullptr;
    return good;
}

void CTheoraWriter::writeHeaders()
{
    ogg_packet packet;
    bool first = true;
    while (good && th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        // Flushing at once keeps the first header alone on its page; the others are flushed
        // together after the loop, so picture data starts on a fresh page.
        if (first)
            flushPages();
        first = false;
    }
    flushPages();
}

void CTheoraWriter::write(const TYuvPicture& picture, bool last)
{
    if (!good || !file)
        return;
    if (picture.width != int(info.frame_width) || picture.height != int(info.frame_height)) {
        good = false;
        return;
    }
    const int halfWidth = picture.width / 2, halfHeight = picture.height / 2;
    // The planes are packed, so each stride equals its width. The casts are needed because the
    // buffer type has no const, though the encoder only reads.
    th_ycbcr_buffer buffer = {
        {picture.width, picture.height, picture.width, const_cast<unsigned char*>(picture.y.data())},
        {halfWidth, halfHeight, halfWidth, const_cast<unsigned char*>(picture.u.data())},
        {halfWidth, halfHeight, halfWidth, const_cast<unsigned char*>(picture.v.data())},
    };
    if (th_encode_ycbcr_in(encoder, buffer) != 0) {
        good = false;
        return;
    }
    ogg_packet packet;
    int result;
    while ((result = th_encode_packetout(encoder, last ? 1 : 0, &packet)) > 0) {
        ogg_stream_packetin(&stream, &packet);
        flushPages();
    }
    if (result < 0)
        good = false;
}

// ogg_stream_flush gives out pages even when they are not full, and 0 once nothing is waiting. A
// short write clears good and ends the loop.
void CTheoraWriter::flushPages()
{
    ogg_page page;
    while (good && ogg_stream_flush(&stream, &page) != 0) {
        good = std::fwrite(page.header, 1, size_t(page.header_len), file) == size_t(page.header_len) &&
               std::fwrite(page.body, 1, size_t(page.body_len), file) == size_t(page.body_len);
    }
}
