#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <AL/al.h>

#include <AL/alc.h>

#include "platform/SoundTypes.h"

namespace platform {

class SoundBuffer;

// What a sound device and its buffers share: the OpenAL device and context,
// the listener's parameters and the live buffers that deferred 3D settings
// reach. Buffers hold it by shared pointer, so it outlives whichever of the
// device and its buffers goes last.
class SoundContext {
public:
    SoundContext(ALCdevice* device, ALCcontext* context, bool loopback);
    SoundContext(const SoundContext&) = delete;
    SoundContext& operator=(const SoundContext&) = delete;
    ~SoundContext();

    // OpenAL has one current context per process: every call through this
    // layer makes its own current first.
    void bind() const;
    ALCdevice* getDevice() const { return device; }
    bool isLoopback() const { return loopback; }

    void addBuffer(SoundBuffer& buffer);
    void removeBuffer(SoundBuffer& buffer);
    const std::vector<SoundBuffer*>& getBuffers() const { return buffers; }

    // The listener as last set; `listenerPending` when a deferred setting
    // waits for the commit.
    DS3DLISTENER listener;
    bool listenerPending = false;

private:
    ALCdevice* device;
    ALCcontext* context;
    bool loopback;
    std::vector<SoundBuffer*> buffers;
};

// The samples of a buffer and its duplicates: one OpenAL buffer and the bytes
// that locking hands out, given to OpenAL whole on unlock.
struct SoundSamples {
    SoundSamples(std::shared_ptr<SoundContext> context, const WAVEFORMATEX& format, ALenum alFormat, DWORD bytes);
    SoundSamples(const SoundSamples&) = delete;
    SoundSamples& operator=(const SoundSamples&) = delete;
    ~SoundSamples();

    std::shared_ptr<SoundContext> context;
    WAVEFORMATEX format;
    ALenum alFormat;
    std::vector<uint8_t> bytes;
    ALuint name = 0;
};

// DirectSound's frame is left-handed with z forward, OpenAL's right-handed
// with z backward: z flips on the way to OpenAL.
inline D3DVECTOR toOpenAL(const D3DVECTOR& vector)
{
    return {vector.x, vector.y, -vector.z};
}

// The OpenAL format of a PCM wave format of 1 or 2 channels and 8 or 16
// bits at 100 to 200000 Hz, with matching block alignment; AL_NONE for
// any other.
ALenum openALFormat(const WAVEFORMATEX& format);

// Hundredths of a decibel as a linear gain.
float gainFromVolume(int32_t volume);

} // namespace platform
