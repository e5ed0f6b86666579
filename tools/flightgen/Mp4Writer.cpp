/*
 * Encodes planar pictures as H.264 and muxes the packets into an MP4 file. The constructor opens
 * the encoder, the stream, the file and the header in that order; write copies each picture into
 * one reused frame, and encode passes it on and collects the packets that are ready. A text in
 * error marks a failure and makes write do nothing. Call finish after the last picture: the
 * destructor only closes and frees, and writes no trailer.
 */
#include "Mp4Writer.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include "YuvPicture.h"

CMp4Writer::CMp4Writer(const std::string& path, int width, int height, int framesPerSecond, int bitsPerSecond) : path(path)
{
    check(avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()), "choosing the MP4 muxer");
    // The encoder comes first because the stream below copies its time base, frame rate and
    // parameters.
    if (!isGood() || !openEncoder(width, height, framesPerSecond, bitsPerSecond))
        return;
    // No library versions or times in the file: the same pictures give the same bytes.
    format->flags |= AVFMT_FLAG_BITEXACT;
    stream = avformat_new_stream(format, nullptr);
    if (!stream) {
        error = "no stream";
        return;
    }
    // Only a hint: the muxer may settle on another time base when it writes the header, hence the
    // rescaling in encode.
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    check(avcodec_parameters_from_context(stream->codecpar, codec), "passing the encoder's parameters");
    if (isGood())
        check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), "opening the file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    if (isGood())
        check(avformat_write_header(format, &options), "writing the header");
    // The muxer leaves options it did not recognise in the dictionary, so it is freed whether or
    // not the header was written.
    av_dict_free(&options);
    // Noted before the allocations below can set an error: a written header is what allows finish
    // to write a trailer.
    headerWritten = isGood();
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        error = "out of memory";
}

bool CMp4Writer::openEncoder(int width, int height, int framesPerSecond, int bitsPerSecond)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) {
        error = "this libavcodec has no libx264 encoder";
        return false;
    }
    codec = avcodec_alloc_context3(encoder);
    if (!codec) {
        error = "out of memory";
        return false;
    }
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture, so a picture's number serves as its timestamp: at 25 a second,
    // picture 50 is shown at 2 s.
    codec->time_base = AVRational{1, framesPerSecond};
    codec->framerate = AVRational{framesPerSecond, 1};
    codec->bit_rate = bitsPerSecond;
    codec->gop_size = framesPerSecond * 2;
    codec->thread_count = 1;
    // MP4 keeps the H.264 parameter sets in its header, so the encoder must give them when it
    // opens, not inside the stream.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    codec->color_range = AVCOL_RANGE_MPEG;
    codec->colorspace = AVCOL_SPC_BT470BG;
    av_opt_set(codec->priv_data, "preset", "slow", 0);
    av_opt_set(codec->priv_data, "profile", "main", 0);
    check(avcodec_open2(codec, encoder, nullptr), "opening the H.264 encoder");
    return isGood();
}

// The file is closed while format still holds its handle; freeing format also frees the stream,
// which it owns.
CMp4Writer::~CMp4Writer()
{
    if (format && format->pb)
        avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// FFmpeg reports failures as negative numbers. The first one is kept, since later ones are often
// just its consequences.
void CMp4Writer::check(int result, const char* what)
{
    if (result >= 0 || !isGood())
        return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    error = std::string(what) + ": " + text;
}

void CMp4Writer::write(const TYuvPicture& picture)
{
    if (!isGood() || finished)
        return;
    // The encoder may still hold the last picture's buffer, so each picture gets a new one.
    // Dropping the reference also resets the frame's fields, which is why size and format are set
    // again.
    av_frame_unref(frame);
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_YUV420P;
    check(av_frame_get_buffer(frame, 0), "allocating a picture");
    if (!isGood())
        return;
    const std::vector<uint8_t>* planes[3] = {&picture.y, &picture.u, &picture.v};
    for (int plane = 0; plane < 3; ++plane) {
        const int width = plane == 0 ? picture.width : picture.width / 2;
        const int rows = plane == 0 ? picture.height : picture.height / 2;
        // The rows' padding too: the encoder may read it, and what it reads
        // must be the same from run to run.
        std::fill_n(frame->data[plane], size_t(frame->linesize[plane]) * size_t(rows), uint8_t(0));
        // The source rows are packed, but the frame's may be padded to linesize, so a plane cannot
        // be copied in one piece.
        for (int row = 0; row < rows; ++row)
            std::copy_n(planes[plane]->data() + size_t(row) * size_t(width), width,
                        frame->data[plane] + size_t(row) * size_t(frame->linesize[plane]));
    }
    frame->pts = pictures++;
    encode(frame);
}

void CMp4Writer::encode(AVFrame* picture)
{
    check(avcodec_send_frame(codec, picture), "encoding a picture");
    while (isGood()) {
        const int result = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants another picture first, EOF that it is drained after the
        // null picture; neither is an error.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        check(result, "taking an encoded picture");
        if (!isGood())
            return;
        // From ticks of one picture to the stream's own: with a stream base of 1/12800, picture 3
        // at 25 a second becomes 1536.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "writing a picture");
    }
}

void CMp4Writer::finish()
{
    if (finished || !headerWritten)
        return;
    finished = true;
    if (isGood())
        encode(nullptr);
    // Runs even when a picture failed, because the header is already out; check then keeps the
    // earlier error.
    check(av_write_trailer(format), "writing the index");
}
