#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <AL/al.h>

#include "platform/SoundTypes.h"

namespace platform {

class SoundContext;
struct SoundSamples;

// A secondary sound buffer: one OpenAL source over shared samples. As in
// DirectSound, Stop pauses where the buffer is and Play goes on from there;
// a buffer that played to its end starts again from the beginning. OpenAL
// never loses buffers, so the lost bit never shows and Restore has nothing
// to do. The 3D operations need DSBCAPS_CTRL3D.
class SoundBuffer {
public:
    SoundBuffer(std::shared_ptr<SoundContext> context, std::shared_ptr<SoundSamples> samples, DWORD flags);
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;
    ~SoundBuffer();

    DWORD getFlags() const { return flags; }
    // False when the device had no source left for it; such a buffer is
    // never handed out.
    bool hasSource() const { return source != 0; }
    const std::shared_ptr<SoundSamples>& getSamples() const { return samples; }

    HRESULT GetStatus(DWORD* status) const;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT Restore();
    HRESULT SetCurrentPosition(DWORD bytes);
    HRESULT SetVolume(int32_t volume);
    HRESULT GetVolume(int32_t* volume) const;
    HRESULT SetFrequency(DWORD frequency);
    HRESULT GetFrequency(DWORD* frequency) const;
    HRESULT SetPan(int32_t pan);
    // The whole buffer is one block: the second region of DirectSound's lock
    // is never needed, since the game locks from 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** data, DWORD* locked);
    // Hands the bytes to the mixer.
    HRESULT Unlock();

    HRESULT SetAllParameters(const DS3DBUFFER& parameters, DWORD apply);
    HRESULT GetAllParameters(DS3DBUFFER* parameters) const;
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    // Applies what SetPosition or SetAllParameters deferred.
    void commitDeferred();
    // Takes the listener's rolloff factor (3D buffers).
    void applyRolloff();

private:
    HRESULT settle(DWORD apply);
    void apply3D();
    void applyGain();
    bool attachSamples();

    std::shared_ptr<SoundContext> context;
    std::shared_ptr<SoundSamples> samples;
    DWORD flags;
    ALuint source = 0;
    int32_t volume = 0;
    DWORD frequency;
    DS3DBUFFER parameters;
    bool pending3D = false;
};

} // namespace platform
