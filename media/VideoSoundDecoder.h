#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/SoundDecoder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

// The sound track of a video file, decoded through FFmpeg into 16-bit
// samples (mono stays mono, anything wider is mixed down to stereo), so that
// a sound stream plays it like any music file. It reads the file on its own,
// apart from the picture decoder's thread.
class CVideoSoundDecoder : public CSoundDecoder {
public:
    // Null when the file has no sound track it can decode; that is no fault,
    // so nothing is reported.
    static std::unique_ptr<CVideoSoundDecoder> open(const std::string& path);
    ~CVideoSoundDecoder() override;

    int read(int16_t* samples, int frames) override;
    bool seek(int64_t frame) override;

private:
    CVideoSoundDecoder() = default;
    bool openStream(const std::string& path);
    // Decodes the next packets into `pending`; false at the end or on damage.
    bool decodeMore();

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    int stream = -1;
    bool flushed = false;
    // Converted samples not read yet, interleaved.
    std::vector<int16_t> pending;
    size_t pendingRead = 0;
};
