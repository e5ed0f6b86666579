/*
 * Decodes the best audio track of a file into interleaved 16-bit samples on demand. open builds
 * the whole chain of demuxer, decoder and resampler, or gives null. After that read copies out of
 * pending and calls decodeMore whenever pending is used up; decodeMore drains the decoder before
 * it feeds it another packet. seek moves the file position and then empties the decoder, the
 * resampler and pending, so that nothing from the old position is heard.
 */
#include "media/VideoSoundDecoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

std::unique_ptr<CVideoSoundDecoder> CVideoSoundDecoder::open(const std::string& path)
{
    std::unique_ptr<CVideoSoundDecoder> decoder(new CVideoSoundDecoder);
    if (!decoder->openStream(path))
        return nullptr;
    return decoder;
}

// Each of these calls accepts a null pointer, so a decoder whose openStream stopped halfway is
// cleaned up here too.
CVideoSoundDecoder::~CVideoSoundDecoder()
{
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

// Any failure just returns false; what was allocated up to then stays in the members for the
// destructor.
bool CVideoSoundDecoder::openStream(const std::string& path)
{
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
        return false;
    const AVCodec* decoderCodec = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (stream < 0 || !decoderCodec)
        return false;
    codec = avcodec_alloc_context3(decoderCodec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(codec, decoderCodec, nullptr) < 0 || codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
        return false;
    // The sample rate is the same on both sides of the resampler, so only the sample format and
    // the channel count change.
    const int channels = std::min(codec->ch_layout.nb_channels, 2);
    AVChannelLayout output;
    av_channel_layout_default(&output, channels);
    if (swr_alloc_set_opts2(&resampler, &output, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                            codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0)
        return false;
    const AVStream& track = *format->streams[stream];
    // The length in frames comes from the track, or else from the container, and stays 0 when
    // neither knows it. A track of 2000 ticks of 1/1000 second at 48000 Hz gives 96000 frames.
    int64_t frames = 0;
    if (track.duration != AV_NOPTS_VALUE)
        frames = av_rescale_q(track.duration, track.time_base, AVRational{1, codec->sample_rate});
    else if (format->duration != AV_NOPTS_VALUE)
        frames = av_rescale(format->duration, codec->sample_rate, AV_TIME_BASE);
    setLayout(channels, codec->sample_rate, frames);
    return true;
}

// Returns fewer frames than asked only when decodeMore has nothing more to give. One frame is one
// sample per channel, so every offset into the buffers is multiplied by the channel count.
int CVideoSoundDecoder::read(int16_t* samples, int frames)
{
    const size_t channels = size_t(getChannels());
    int done = 0;
    while (done < frames) {
        if (pendingRead == pending.size() && !decodeMore())
            break;
        const size_t take = std::min((pending.size() - pendingRead) / channels, size_t(frames - done));
        std::memcpy(samples + size_t(done) * channels, pending.data() + pendingRead, take * channels * sizeof(int16_t));
        pendingRead += take * channels;
        done += int(take);
    }
    return done;
}

bool CVideoSoundDecoder::decodeMore()
{
    pending.clear();
    pendingRead = 0;
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            // This is an upper bound; pending is sized for it and then cut to the frames really
            // converted.
            const int room = swr_get_out_samples(resampler, frame->nb_samples);
            pending.resize(size_t(std::max(room, 0)) * size_t(getChannels()));
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pending.data())};
            const int converted = swr_convert(resampler, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                              frame->nb_samples);
            av_frame_unref(frame);
            if (converted < 0)
                return false;
            pending.resize(size_t(converted) * size_t(getChannels()));
            if (converted > 0)
                return true;
            // The resampler may take a frame in and give nothing out yet, so decoding goes on.
            continue;
        }
        if (received != AVERROR(EAGAIN))
            return false;
        // Once the decoder has been told that the file ended, no further packet is read.
        if (flushed)
            return false;
        if (av_read_frame(format, packet) < 0) {
            // The end of the file: what the decoder still holds comes out.
            flushed = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // Packets of other tracks, such as the pictures, count as sent and are dropped, and the
        // loop reads on.
        const int sent = packet->stream_index == stream ? avcodec_send_packet(codec, packet) : 0;
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return false;
    }
}

bool CVideoSoundDecoder::seek(int64_t frameIndex)
{
    const AVStream& track = *format->streams[stream];
    // Frame 96000 at 48000 Hz is tick 2000 in a time base of 1/1000; a track that starts at tick
    // 500 is then sought at 2500. The backward flag asks for a point at or before the target.
    int64_t target = av_rescale_q(frameIndex, AVRational{1, getSampleRate()}, track.time_base);
    if (track.start_time != AV_NOPTS_VALUE)
        target += track.start_time;
    if (av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Besides dropping old data, this lets a decoder that was already drained at the end of the
    // file take packets again.
    avcodec_flush_buffers(codec);
    // Initialising again discards samples the resampler still holds from before the jump.
    swr_init(resampler);
    flushed = false;
    pending.clear();
    pendingRead = 0;
    return true;
}
