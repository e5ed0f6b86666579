#pragma once
#include <cstdint>
#include <memory>

#include "platform/SoundTypes.h"

// The sound output in DirectSound's shape, over OpenAL Soft: a device that
// creates and duplicates buffers, and its 3D listener. Buffers created with
// DSBCAPS_CTRL3D are placed by their 3D parameters (inverse distance, clamped
// below the minimum distance, as DirectSound attenuates); the others play
// flat. Vectors are given in DirectSound's frame.
namespace platform {

class SoundBuffer;
class SoundContext;
class SoundStreamSource;

// Opens the default sound device and closes it again: true when one exists.
bool probeSoundDevice();

class SoundListener {
public:
    explicit SoundListener(SoundContext& context) : context(context) {}

    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetOrientation(const D3DVECTOR& front, const D3DVECTOR& top, DWORD apply);
    HRESULT SetAllParameters(const DS3DLISTENER& parameters, DWORD apply);
    // The parameters as last set, deferred ones included.
    HRESULT GetAllParameters(DS3DLISTENER* parameters) const;
    // Applies the deferred settings of the listener and of every buffer.
    HRESULT CommitDeferredSettings();

private:
    HRESULT settle(DWORD apply);

    SoundContext& context;
};

class SoundDevice {
public:
    // The default output device; null when none opens.
    static std::unique_ptr<SoundDevice> open();
    // A device that mixes only when asked (renderSamples), into 16-bit
    // interleaved stereo at the given rate; null when OpenAL offers none.
    static std::unique_ptr<SoundDevice> openLoopback(int sampleRate);
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    ~SoundDevice();

    // The mixing format: OpenAL mixes at the device's own rate, so this only
    // checks that the format is one a primary buffer takes.
    HRESULT SetPrimaryFormat(const WAVEFORMATEX& format);
    SoundListener& getListener() { return listener; }

    // The buffer holds dwBufferBytes of silence until it is locked and filled.
    // Each buffer, duplicates too, holds one of the device's sources for its
    // whole life: DSERR_ALLOCATED when none is left.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC& description, std::unique_ptr<SoundBuffer>* buffer);
    // A second buffer over the same sample memory, with its own play state.
    HRESULT DuplicateSoundBuffer(const SoundBuffer& original, std::unique_ptr<SoundBuffer>* duplicate);

    // A source fed block by block (music and speech), flat on the listener.
    std::unique_ptr<SoundStreamSource> createStreamSource(int channels, int sampleRate, int blocks);

    // Loopback devices only: mixes the next frames (left, right pairs).
    bool renderSamples(int16_t* stereo, int frames);

private:
    explicit SoundDevice(std::shared_ptr<SoundContext> context);

    std::shared_ptr<SoundContext> context;
    SoundListener listener;
};

} // namespace platform
