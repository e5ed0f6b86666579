/*
 * Turns float samples into mono wave or multi-channel Ogg Vorbis files, and reads PCM waves back
 * as mono floats. The wave code builds or parses the whole file as one string of bytes, with
 * helpers that place each number low byte first whatever the host's byte order. The Ogg code is a
 * chain: blocks of samples enter the encoder, drain passes its packets to the Ogg stream, and
 * writePages passes that stream's pages to the file. A failed write travels back up as false and
 * stops the feeding, but the library's objects are still cleared.
 */
#include "SoundFiles.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sound_files {

namespace {

// A fixed serial number, so that the same samples always give the same bytes.
constexpr int kOggSerial = 0x56656C6D;
// Frames handed to the encoder at a time.
constexpr int kEncodeBlock = 1024;

// Clamping comes first because a value beyond 16 bits would wrap to the opposite sign: 1.5 becomes
// 32767 and -1 becomes -32767.
int16_t toPcm(float value)
{
    return int16_t(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

void putWord(std::string& bytes, uint16_t value)
{
    bytes += char(value & 0xFF);
    bytes += char(value >> 8);
}

void putDword(std::string& bytes, uint32_t value)
{
    putWord(bytes, uint16_t(value & 0xFFFF));
    putWord(bytes, uint16_t(value >> 16));
}

// The caller must make sure that four bytes exist from `at`. The uint8_t casts stop a byte such as
// 0xFF from being sign-extended over the higher ones.
uint32_t dwordAt(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

uint16_t wordAt(const std::string& bytes, size_t at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Writes out the pages the stream has ready; `flush` forces out a page even
// when it is not full.
bool writePages(std::ofstream& out, ogg_stream_state& stream, bool flush)
{
    ogg_page page;
    // Both calls return 0 once no page is left, which ends the loop. The page only points into the
    // stream's own memory, so it is written before the next call.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    }
    // A failed write leaves the file stream in its failed state, so this one test covers every
    // write above.
    return bool(out);
}

// Hands the encoder's finished blocks to the stream.
bool drain(std::ofstream& out, vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream)
{
    ogg_packet packet;
    // Samples that do not yet fill a block stay in the encoder until a later call.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            if (!writePages(out, stream, false))
                return false;
        }
    }
    return true;
}

} // namespace

bool writeWave(const std::string& path, const synth::TSamples& mono, int rate)
{
    const uint32_t dataBytes = uint32_t(mono.size() * 2);
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    putDword(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    putDword(bytes, 16);
    putWord(bytes, 1); // PCM
    putWord(bytes, 1); // mono
    putDword(bytes, uint32_t(rate));
    // Bytes per second, at 2 bytes a frame: 44100 for a rate of 22050.
    putDword(bytes, uint32_t(rate) * 2);
    putWord(bytes, 2);
    putWord(bytes, 16);
    bytes += "data";
    putDword(bytes, dataBytes);
    for (float value : mono)
        putWord(bytes, uint16_t(toPcm(value)));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

bool writeOgg(const std::string& path, const std::vector<synth::TSamples>& channels, int rate, float quality)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || channels.empty())
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure only the info has been set up, so it alone is cleared.
    if (vorbis_encode_init_vbr(&info, long(channels.size()), rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "make_sounds");
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kOggSerial);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // The headers stand alone on their pages, as decoders expect.
    bool ok = writePages(out, stream, true);

    // The first channel sets the length, so the others must be at least as long.
    const size_t length = channels[0].size();
    for (size_t start = 0; ok && start < length; start += kEncodeBlock) {
        // The last block takes what is left: 2500 samples go in as 1024, 1024 and 452.
        const size_t count = std::min<size_t>(kEncodeBlock, length - start);
        float** buffer = vorbis_analysis_buffer(&dsp, int(count));
        for (size_t channel = 0; channel < channels.size(); ++channel)
            std::memcpy(buffer[channel], channels[channel].data() + start, count * sizeof(float));
        vorbis_analysis_wrote(&dsp, int(count));
        ok = drain(out, dsp, block, stream);
    }
    // A count of 0 marks the end of the input, which lets the encoder finish the samples it still
    // holds. The drain and the flush after it then write out the last, partly filled page.
    vorbis_analysis_wrote(&dsp, 0);
    ok = ok && drain(out, dsp, block, stream) && writePages(out, stream, true);

    // Success and failure both pass through here. The info goes last because the encoder state was
    // built on it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return ok;
}

// The chunks are walked in file order, and the format must come before the data. `rate` may
// already be changed when the result is false.
bool readWave(const std::string& path, synth::TSamples& mono, int& rate)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    int channels = 0;
    // espeak-ng writes its stream with unknown lengths (0xFFFFFFFF): the data
    // then runs to the end of the file.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        // The size is cut to the bytes that remain, so later reads stay inside the string. The
        // loop's condition keeps the subtraction from going below zero.
        const size_t size = std::min<size_t>(dwordAt(bytes, at + 4), bytes.size() - at - 8);
        if (id == "fmt " && size >= 16) {
            if (wordAt(bytes, at + 8) != 1 || wordAt(bytes, at + 22) != 16)
                return false;
            channels = wordAt(bytes, at + 10);
            rate = int(dwordAt(bytes, at + 12));
        } else if (id == "data" && channels > 0) {
            // Only whole frames count: 10 bytes of stereo give 10 / 2 / 2 = 2 frames.
            const size_t count = size / 2 / size_t(channels);
            mono.assign(count, 0.0f);
            for (size_t frame = 0; frame < count; ++frame) {
                for (int channel = 0; channel < channels; ++channel) {
                    const size_t sample = at + 8 + (frame * size_t(channels) + size_t(channel)) * 2;
                    // Each channel adds its share, so the result is their average: 16384 and 0 in
                    // stereo give 0.25.
                    mono[frame] += float(int16_t(wordAt(bytes, sample))) / 32768.0f / float(channels);
                }
            }
            return true;
        }
        // Chunks start at even offsets, so an odd size has a pad byte: a size of 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace sound_files
