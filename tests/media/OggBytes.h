/*
 * Turns PCM samples into a complete Ogg Vorbis file held in a byte vector. Samples pass through
 * the Vorbis analysis in blocks, the resulting packets go into an Ogg stream, and finished pages
 * are appended to the result. The three header packets have to come first, and an empty write at
 * the end closes the stream.
 */
#pragma once
#include <cstdint>
#include <vector>

#include <vorbis/vorbisenc.h>

// Ogg Vorbis files encoded in memory from 16-bit interleaved samples.
namespace ogg_bytes {

// The header and body lie in separate buffers that belong to the stream, so they are copied before
// the next call on that stream.
inline void appendPage(std::vector<uint8_t>& bytes, const ogg_page& page)
{
    bytes.insert(bytes.end(), page.header, page.header + page.header_len);
    bytes.insert(bytes.end(), page.body, page.body + page.body_len);
}

inline std::vector<uint8_t> encode(const std::vector<int16_t>& samples, int channels, int rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    std::vector<uint8_t> bytes;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing here ends the header pages, because Vorbis audio has to begin on a fresh page.
    while (ogg_stream_flush(&stream, &page))
        appendPage(bytes, page);

    // A trailing incomplete frame is dropped: 5 samples in stereo give 2 frames.
    const size_t frames = samples.size() / size_t(channels);
    // Takes out every block the encoder has ready. It must run after each write, since one write
    // may complete no block or several.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // Small pages, so that damage spoils only a little of a file.
                while (ogg_stream_flush(&stream, &page))
                    appendPage(bytes, page);
            }
        }
    };
    // 2500 frames go in as 1024, 1024 and 452.
    for (size_t start = 0; start < frames; start += 1024) {
        const size_t count = std::min<size_t>(1024, frames - start);
        // The encoder wants one float array per channel, so the interleaved samples are split up
        // and scaled to the range from -1 to just below 1.
        float** buffer = vorbis_analysis_buffer(&dsp, int(count));
        for (size_t frame = 0; frame < count; ++frame)
            for (int channel = 0; channel < channels; ++channel)
                buffer[channel][frame] = samples[(start + frame) * size_t(channels) + size_t(channel)] / 32768.0f;
        vorbis_analysis_wrote(&dsp, int(count));
        drain();
    }
    // Writing zero frames marks the end of the input; the drain after it collects the remaining
    // blocks and the packet flagged as last.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page))
        appendPage(bytes, page);

    // The block goes before the dsp state it was made from, and the info goes last because the dsp
    // state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// The same from 16-bit little-endian samples as a wave file holds them.
inline std::vector<uint8_t> encodeWaveSamples(const std::vector<uint8_t>& bytes, int channels, int rate)
{
    // An odd last byte is ignored. In the loop the low byte comes first, so 00 80 becomes -32768.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t index = 0; index < samples.size(); ++index)
        samples[index] = int16_t(bytes[index * 2] | bytes[index * 2 + 1] << 8);
    return encode(samples, channels, rate);
}

} // namespace ogg_bytes
