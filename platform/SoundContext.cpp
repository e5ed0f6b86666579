/*
 * Holds what sound objects share: the OpenAL device and context, the list of live buffers and the
 * sample stores. It also converts wave formats and volumes to OpenAL's terms.
 */
#include "platform/SoundContext.h"

#include <algorithm>
#include <cmath>

bool operator==(const GUID& left, const GUID& right)
{
    return left.Data1 == right.Data1 && left.Data2 == right.Data2 && left.Data3 == right.Data3 &&
           std::equal(std::begin(left.Data4), std::end(left.Data4), std::begin(right.Data4));
}

namespace platform {

SoundContext::SoundContext(ALCdevice* device, ALCcontext* context, bool loopback)
    : device(device), context(context), loopback(loopback)
{
}

SoundContext::~SoundContext()
{
    // The order matters: a context should not be current when destroyed, and a device cannot be
    // closed while it still has one.
    if (alcGetCurrentContext() == context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

void SoundContext::bind() const
{
    if (alcGetCurrentContext() != context)
        alcMakeContextCurrent(context);
}

void SoundContext::addBuffer(SoundBuffer& buffer)
{
    buffers.push_back(&buffer);
}

void SoundContext::removeBuffer(SoundBuffer& buffer)
{
    buffers.erase(std::remove(buffers.begin(), buffers.end(), &buffer), buffers.end());
}

// New samples are silent: 8-bit PCM is unsigned with its midpoint at 0x80, 16-bit is signed around
// 0.
SoundSamples::SoundSamples(std::shared_ptr<SoundContext> owner, const WAVEFORMATEX& format, ALenum alFormat, DWORD size)
    : context(std::move(owner)), format(format), alFormat(alFormat),
      bytes(size, format.wBitsPerSample == 8 ? 0x80 : 0)
{
    context->bind();
    alGenBuffers(1, &name);
}

SoundSamples::~SoundSamples()
{
    context->bind();
    alDeleteBuffers(1, &name);
}

ALenum openALFormat(const WAVEFORMATEX& format)
{
    // Block alignment must be the bytes of one sample across the channels: 2 channels of 16 bits
    // need 4.
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nSamplesPerSec < DSBFREQUENCY_MIN ||
        format.nSamplesPerSec > DSBFREQUENCY_MAX || format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
        return AL_NONE;
    const bool stereo = format.nChannels == 2;
    if (format.nChannels != 1 && !stereo)
        return AL_NONE;
    if (format.wBitsPerSample == 8)
        return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    if (format.wBitsPerSample == 16)
        return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    return AL_NONE;
}

float gainFromVolume(int32_t volume)
{
    // Volume / 100 is decibels and gain is 10^(dB / 20), hence 2000: 0 gives 1, -600 about 0.5,
    // -2000 gives 0.1.
    return std::pow(10.0f, float(volume) / 2000.0f);
}

} // namespace platform
