#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/SoundBuffer.h"
#include "platform/WinTypes.h"

class CRiffWaveFile;
struct TSound3DParams;

// One wave file in N buffers, so that the same sound plays up to N times at
// once. The first buffer holds the samples; the others are duplicates that
// share them (only buffers with the effects capability get their own copy).
// A play takes the first buffer that is not playing; with all of them busy it
// restarts one at random. Indices returned by play and play3D name the buffer
// for the later calls.
class CSoundBufferSet {
public:
    // Fills the first buffer with the wave's data.
    CSoundBufferSet(std::vector<std::unique_ptr<platform::SoundBuffer>> buffers, uint32_t bufferSize,
                    std::unique_ptr<CRiffWaveFile> wave, DWORD creationFlags);
    CSoundBufferSet(const CSoundBufferSet&) = delete;
    CSoundBufferSet& operator=(const CSoundBufferSet&) = delete;
    virtual ~CSoundBufferSet();

    // Volume in hundredths of a decibel; frequency -1 leaves it. The buffer
    // index, or a failure code.
    int play(DWORD priority, DWORD playFlags, int32_t volume, int frequency, int32_t pan);
    // The buffer index or -1. The volume stays as it was.
    int play3D(const TSound3DParams& params, DWORD priority, DWORD playFlags, int frequencyOffset);
    HRESULT stop(int index);
    HRESULT stopAll();
    HRESULT resetAll();
    bool isPlaying(int index) const;
    // The buffer's position, deferred until the listener commits.
    void setSoundParams(int index, const TSound3DParams& params);
    void setVolume(int index, int32_t volume);

    platform::SoundBuffer* getBuffer(int index) const;
    // The buffer as a 3D buffer: E_INVALIDARG beyond the set, E_NOINTERFACE
    // without 3D control.
    HRESULT get3DBuffer(int index, platform::SoundBuffer** buffer) const;
    platform::SoundBuffer* getFreeBuffer() const;
    int getFreeBufferIndex() const;
    // S_FALSE when the buffer was not lost.
    HRESULT restoreBuffer(platform::SoundBuffer* buffer, bool* restored);
    // The wave's data from its start; the rest silence, or the data again
    // when repeating.
    HRESULT fillBuffer(platform::SoundBuffer* buffer, bool repeat);

    CRiffWaveFile* getWaveFile() const { return wave.get(); }
    uint32_t getCount() const { return uint32_t(buffers.size()); }
    uint32_t getBufferSize() const { return bufferSize; }
    DWORD getCreationFlags() const { return creationFlags; }

private:
    // The buffer ready to play again after a loss; null when it is missing or
    // cannot be restored.
    platform::SoundBuffer* readyBuffer(int index);
    HRESULT fillFromWave(uint8_t* data, uint32_t bytes, bool repeat);

    std::vector<std::unique_ptr<platform::SoundBuffer>> buffers;
    uint32_t bufferSize;
    std::unique_ptr<CRiffWaveFile> wave;
    DWORD creationFlags;
    // Which busy copy starts again. Sounds keep their own sequence: how often
    // they play depends on the device and the camera, and must not shift the
    // game's sequence that replays and network games rely on.
    mutable std::minstd_rand busyChooser;
};
