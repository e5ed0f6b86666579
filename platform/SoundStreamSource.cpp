/*
 * Streams 16-bit PCM through one OpenAL source by moving a fixed set of buffers between a free
 * list and the source's queue. A feeder calls reclaimPlayed to get finished buffers back, then
 * queue to refill them. queuedFrames mirrors OpenAL's queue, oldest first, so the two must change
 * together.
 */
#include "platform/SoundStreamSource.h"

#include "platform/SoundContext.h"

namespace platform {

SoundStreamSource::SoundStreamSource(std::shared_ptr<SoundContext> shared, int channels, int sampleRate, int count)
    : context(std::move(shared)), channels(channels), sampleRate(sampleRate), blocks(size_t(count))
{
    context->bind();
    alGenSources(1, &source);
    alGenBuffers(count, blocks.data());
    free = blocks;
    // Music and voices play flat, on the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
}

SoundStreamSource::~SoundStreamSource()
{
    context->bind();
    alSourceStop(source);
    // OpenAL refuses to delete a buffer that is still attached to a source, so the queue is
    // detached first.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(ALsizei(blocks.size()), blocks.data());
}

int64_t SoundStreamSource::reclaimPlayed()
{
    context->bind();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    int64_t frames = 0;
    for (ALint index = 0; index < processed; ++index) {
        ALuint block = 0;
        alSourceUnqueueBuffers(source, 1, &block);
        free.push_back(block);
        // Blocks leave in the order they were queued: with 1024 and 512 frames queued and one
        // block processed, 1024 is returned and 512 stays.
        frames += queuedFrames.front();
        queuedFrames.erase(queuedFrames.begin());
    }
    return frames;
}

bool SoundStreamSource::queue(const int16_t* samples, int frames)
{
    if (free.empty() || frames <= 0)
        return false;
    context->bind();
    const ALuint block = free.back();
    const ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // Two bytes per sample: 1000 stereo frames make 4000 bytes.
    alBufferData(block, format, samples, ALsizei(frames * channels * 2), sampleRate);
    alSourceQueueBuffers(source, 1, &block);
    free.pop_back();
    queuedFrames.push_back(frames);
    return true;
}

int SoundStreamSource::queuedBlocks() const
{
    return int(queuedFrames.size());
}

void SoundStreamSource::play()
{
    context->bind();
    alSourcePlay(source);
}

void SoundStreamSource::pause()
{
    context->bind();
    alSourcePause(source);
}

void SoundStreamSource::clear()
{
    context->bind();
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    free = blocks;
    queuedFrames.clear();
}

bool SoundStreamSource::isMixing() const
{
    context->bind();
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int64_t SoundStreamSource::playedInQueue() const
{
    context->bind();
    ALint offset = 0;
    // The offset counts from the oldest block not yet unqueued, so frames returned by
    // reclaimPlayed are no longer in it.
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

void SoundStreamSource::setGain(float gain)
{
    context->bind();
    alSourcef(source, AL_GAIN, gain);
}

} // namespace platform
