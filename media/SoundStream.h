#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/SoundDecoder.h"
#include "platform/SoundStreamSource.h"

namespace platform {
class SoundDevice;
}

// Music or speech streamed from its file: decoded a block at a time ahead of
// the mixer, never held whole. Holders share it (a cross-fade keeps a stream
// alive after its slot moved on), so it is made and kept by shared pointer.
//
// The stream is fed from the main thread: its owner calls update once a
// frame, which hands the mixer the blocks it has played refilled with what
// follows. Two seconds are queued ahead, so a slow frame does not gap.
//
// Stop pauses where the stream is and play goes on from there; a stream that
// played to its end (repeat off) stops and starts from the beginning at its
// next play. Volumes are linear, 1 full.
class CSoundStream {
public:
    // Null when the file cannot be decoded (the decoder has said why).
    static std::shared_ptr<CSoundStream> open(platform::SoundDevice& device, const std::string& path);
    // The stream of a decoder opened elsewhere; null for none.
    static std::shared_ptr<CSoundStream> open(platform::SoundDevice& device, std::unique_ptr<CSoundDecoder> decoder);
    CSoundStream(std::unique_ptr<CSoundDecoder> decoder, std::unique_ptr<platform::SoundStreamSource> source);
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;
    ~CSoundStream();

    void play();
    void stop();
    bool isPlaying() const { return playing; }
    void setRepeat(bool on) { repeat = on; }
    bool getRepeat() const { return repeat; }
    void setVolume(float linear);
    float getVolume() const { return volume; }
    // In frames; the position wraps at the length while repeating.
    int64_t getLength() const { return decoder->getLength(); }
    int64_t getPosition() const;
    void setPosition(int64_t frame);
    int getChannels() const { return decoder->getChannels(); }
    int getSampleRate() const { return decoder->getSampleRate(); }

    void update();

private:
    void refill();
    // Decodes one block; repeating goes back to the start at the end. The
    // frames decoded, 0 at the end.
    int decodeBlock();
    void rewind(int64_t frame);

    std::unique_ptr<CSoundDecoder> decoder;
    std::unique_ptr<platform::SoundStreamSource> source;
    std::vector<int16_t> block;
    int blockFrames;
    bool playing = false;
    bool repeat = false;
    bool decoded = false; // the decoder reached the end (repeat off)
    float volume = 1.0f;
    // Frames of the file before the first queued block, counted on past the
    // length while repeating.
    int64_t queueStart = 0;
};
