#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <AL/al.h>

namespace platform {

class SoundContext;

// A source that plays 16-bit PCM handed to it in blocks: a ring of OpenAL
// buffers, each given back for new samples once the mixer has played it.
// Whoever feeds it decides when; the source never reads a file itself.
class SoundStreamSource {
public:
    SoundStreamSource(std::shared_ptr<SoundContext> context, int channels, int sampleRate, int blocks);
    SoundStreamSource(const SoundStreamSource&) = delete;
    SoundStreamSource& operator=(const SoundStreamSource&) = delete;
    ~SoundStreamSource();

    int getChannels() const { return channels; }
    int getSampleRate() const { return sampleRate; }

    // Takes back the blocks the mixer has played; the frames they held.
    int64_t reclaimPlayed();
    // Whether a block is free for queue.
    bool hasFreeBlock() const { return !free.empty(); }
    // Queues interleaved samples in a free block; false when none is free.
    bool queue(const int16_t* samples, int frames);
    int queuedBlocks() const;

    // Plays what is queued; goes on where pause left off.
    void play();
    void pause();
    // Stops and drops every queued block.
    void clear();
    // Whether the mixer is playing (it stops by itself when the queue runs dry).
    bool isMixing() const;
    // Frames of the queue already played.
    int64_t playedInQueue() const;
    void setGain(float gain);

private:
    std::shared_ptr<SoundContext> context;
    int channels;
    int sampleRate;
    ALuint source = 0;
    std::vector<ALuint> blocks;
    std::vector<ALuint> free;
    std::vector<int> queuedFrames;
};

} // namespace platform
