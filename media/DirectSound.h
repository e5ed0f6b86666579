#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Point.h"
#include "platform/SoundDevice.h"
#include "platform/SoundTypes.h"
#include "platform/WinTypes.h"

class CSoundBufferSet;

// Checks that a sound output device exists: opens the default device and
// releases it at once. S_OK when it could be opened.
HRESULT probeDirectSound();

// The listener as the game gives it, in game coordinates (64 bytes, the
// layout of DirectSound's listener block).
struct TListenerParams {
    uint32_t size = 64;
    TPoint position;
    TPoint velocity;
    TPoint front;
    TPoint top{0.0f, 1.0f, 0.0f};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
};
static_assert(sizeof(TListenerParams) == 64, "the listener block keeps DirectSound's layout");

// A 3D buffer's parameters in game coordinates (64 bytes).
struct TSound3DParams {
    uint32_t size = 64;
    uint32_t mode = DS3DMODE_NORMAL;
    TPoint position;
    TPoint velocity;
    float insideConeAngle = 360.0f;
    float outsideConeAngle = 360.0f;
    TPoint coneOrientation{0.0f, 0.0f, 1.0f};
    int32_t coneOutsideVolume = 0;
    float minDistance = 1.0f;
    float maxDistance = 1.0f;

    // DirectSound's block: x negated (the game's x runs the other way), cone
    // angles truncated, the minimum distance at least 1. The maximum distance
    // is not used: sounds fade with distance and are cut off by the game.
    DS3DBUFFER toDirectSound3DBuffer() const;
};
static_assert(sizeof(TSound3DParams) == 64, "the 3D block is 64 bytes");

// The sound device the sound manager owns: the output, its format and its 3D
// listener, and the maker of buffer sets. Results are DirectSound's codes.
class CSoundDevice {
public:
    CSoundDevice() = default;
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;
    ~CSoundDevice();

    // Opens the default output; DSERR_NODRIVER when none opens. The window and
    // cooperative level are DirectSound's: OpenAL shares the device anyway.
    HRESULT initialize(HWND window, DWORD cooperativeLevel);
    // Takes a device opened elsewhere (a loopback device that renders into
    // memory); DSERR_NODRIVER for none.
    HRESULT initialize(std::unique_ptr<platform::SoundDevice> device);
    HRESULT setPrimaryBufferFormat(DWORD channels, DWORD sampleRate, DWORD bitsPerSample);
    HRESULT get3DListener(platform::SoundListener** listener);
    // Position and orientation reach the listener deferred, x negated.
    HRESULT setListenerParams(const TListenerParams& params);
    void commitDeferredSettings();
    // 2: no virtualisation, 3: full HRTF, 4: light HRTF, others: the default.
    static GUID get3DAlgorithm(int kind);
    // One wave file in `count` buffers (DSBCAPS_CTRLVOLUME is always added to
    // the flags); DS_NO_VIRTUALIZATION when the 3D algorithm asked for is not
    // offered, which still makes the set.
    HRESULT createBufferSet(std::unique_ptr<CSoundBufferSet>* set, const std::string& wavePath, DWORD flags,
                            int algorithm, DWORD count);

    // The bytes of every buffer made since the last reset, each duplicate
    // counted in full.
    int64_t getBufferBytes() const { return bufferBytes; }
    void resetBufferBytes() { bufferBytes = 0; }
    const TListenerParams& getListenerParams() const { return listenerParams; }
    platform::SoundDevice* getDevice() const { return device.get(); }

private:
    std::unique_ptr<platform::SoundDevice> device;
    platform::SoundListener* listener = nullptr;
    TListenerParams listenerParams;
    int64_t bufferBytes = 0;
};
