/*
 * Keeps several buffers of one wave so that the sound can be heard more than once at the same
 * time. The constructor fills buffer 0 from the wave; play and play3D then pick a buffer,
 * preferably an idle one, restore and refill it if its memory was lost, apply the settings and
 * start it. The index they return names that buffer in later calls such as stop, isPlaying and
 * setSoundParams, and it comes round again as buffers are reused. The wave is kept with the set
 * because a refill reads from it again.
 */
#include "media/SoundBufferSet.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/support/Log.h"
#include "media/DirectSound.h"
#include "media/RiffWaveFile.h"

namespace {

// A lost buffer is restored again every 10 ms, for at most a second.
constexpr int MAX_RESTORE_TRIES = 100;
constexpr auto RESTORE_PAUSE = std::chrono::milliseconds(10);

void logVolumeFailure(HRESULT result)
{
    switch (result) {
    case DSERR_GENERIC:
        logWarning("Failed to setVolume 'DSERR_GENERIC'");
        break;
    case DSERR_INVALIDPARAM:
        logWarning("Failed to setVolume 'DSERR_INVALIDPARAM'");
        break;
    case DSERR_CONTROLUNAVAIL:
        logWarning("Failed to setVolume 'DSERR_CONTROLUNAVAIL'");
        break;
    case DSERR_PRIOLEVELNEEDED:
        logWarning("Failed to setVolume 'DSERR_PRIOLEVELNEEDED'");
        break;
    default:
        logWarning("Failed to setVolume %d", int(result));
        break;
    }
}

} // namespace

CSoundBufferSet::CSoundBufferSet(std::vector<std::unique_ptr<platform::SoundBuffer>> buffers, uint32_t bufferSize,
                                 std::unique_ptr<CRiffWaveFile> wave, DWORD creationFlags)
    : buffers(std::move(buffers)), bufferSize(bufferSize), wave(std::move(wave)), creationFlags(creationFlags)
{
    // The members are initialised before this body runs, so the fill can use them. With no buffers
    // getBuffer gives null, which fillBuffer answers with an error code.
    fillBuffer(getBuffer(0), false);
}

CSoundBufferSet::~CSoundBufferSet() = default;

// Returns the index of the chosen buffer or a failed HRESULT. Failure codes are negative as an int
// and indexes are not, so the sign tells them apart.
int CSoundBufferSet::play(DWORD priority, DWORD playFlags, int32_t volume, int frequency, int32_t pan)
{
    const int index = getFreeBufferIndex();
    platform::SoundBuffer* buffer = getBuffer(index);
    if (!buffer)
        return E_FAIL;
    bool restored = false;
    HRESULT result = restoreBuffer(buffer, &restored);
    if (FAILED(result))
        return result;
    // Restoring brings back the memory but not the sound in it, so the buffer has to be filled
    // again before it plays.
    if (restored && FAILED(result = fillBuffer(buffer, false)))
        return result;
    if (creationFlags & DSBCAPS_CTRLVOLUME)
        buffer->SetVolume(volume);
    // A frequency of -1 asks for no change.
    if (frequency != -1 && (creationFlags & DSBCAPS_CTRLFREQUENCY))
        buffer->SetFrequency(DWORD(frequency));
    if (creationFlags & DSBCAPS_CTRLPAN)
        buffer->SetPan(pan);
    buffer->Play(0, priority, playFlags);
    return index;
}

// Returns the buffer's index, or -1 for every failure, where play passes on the failed code.
int CSoundBufferSet::play3D(const TSound3DParams& params, DWORD priority, DWORD playFlags, int frequencyOffset)
{
    const int index = getFreeBufferIndex();
    platform::SoundBuffer* buffer = readyBuffer(index);
    if (!buffer)
        return -1;
    if (creationFlags & DSBCAPS_CTRLFREQUENCY) {
        DWORD frequency = 0;
        // The offset may be negative and a DWORD may not, so the sum is made in int64_t: 22050 and
        // -1000 give 21050.
        if (FAILED(buffer->GetFrequency(&frequency)) ||
            FAILED(buffer->SetFrequency(DWORD(int64_t(frequency) + frequencyOffset))))
            return -1;
    }
    platform::SoundBuffer* buffer3D = nullptr;
    // The conditions run in order and stop at the first failure. The 3D parameters must be in
    // place before Play, or the sound would start from the buffer's previous position;
    // DS3D_IMMEDIATE applies them without waiting for a commit.
    if (FAILED(get3DBuffer(index, &buffer3D)) ||
        FAILED(buffer3D->SetAllParameters(params.toDirectSound3DBuffer(), DS3D_IMMEDIATE)) ||
        FAILED(buffer->Play(0, priority, playFlags)))
        return -1;
    return index;
}

HRESULT CSoundBufferSet::stop(int index)
{
    if (buffers.empty())
        return CO_E_NOTINITIALIZED;
    platform::SoundBuffer* buffer = getBuffer(index);
    return buffer ? buffer->Stop() : E_INVALIDARG;
}

HRESULT CSoundBufferSet::stopAll()
{
    HRESULT result = S_OK;
    // S_OK is 0 and failures have the top bit set, so one failure makes the whole result a failure
    // while the remaining buffers are still stopped. Different codes may mix, so only FAILED or a
    // comparison with S_OK tells something about it.
    for (const auto& buffer : buffers)
        result |= buffer->Stop();
    return result;
}

HRESULT CSoundBufferSet::resetAll()
{
    HRESULT result = S_OK;
    for (const auto& buffer : buffers)
        result |= buffer->SetCurrentPosition(0);
    return result;
}

bool CSoundBufferSet::isPlaying(int index) const
{
    const platform::SoundBuffer* buffer = getBuffer(index);
    DWORD status = 0;
    // An index out of range or a status that cannot be read counts as not playing.
    return buffer && SUCCEEDED(buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

void CSoundBufferSet::setSoundParams(int index, const TSound3DParams& params)
{
    platform::SoundBuffer* buffer = getBuffer(index);
    if (!buffer) {
        logWarning("Buffer not found in setSoundParams");
        return;
    }
    const DS3DBUFFER converted = params.toDirectSound3DBuffer();
    // Only the position is sent; the other parameters stay as play3D set them. Being deferred, it
    // takes effect when the device commits, together with the listener's own move.
    buffer->SetPosition(converted.vPosition.x, converted.vPosition.y, converted.vPosition.z, DS3D_DEFERRED);
}

void CSoundBufferSet::setVolume(int index, int32_t volume)
{
    platform::SoundBuffer* buffer = getBuffer(index);
    if (!buffer) {
        logWarning("CSoundBufferSet: no buffer %d to set the volume of", index);
        return;
    }
    const HRESULT result = buffer->SetVolume(volume);
    if (FAILED(result))
        logVolumeFailure(result);
}

platform::SoundBuffer* CSoundBufferSet::getBuffer(int index) const
{
    // An index out of range, including the -1 that getFreeBufferIndex gives for an empty set,
    // becomes null. The set keeps ownership of the buffer.
    return index >= 0 && size_t(index) < buffers.size() ? buffers[size_t(index)].get() : nullptr;
}

HRESULT CSoundBufferSet::get3DBuffer(int index, platform::SoundBuffer** buffer) const
{
    if (buffers.empty())
        return CO_E_NOTINITIALIZED;
    platform::SoundBuffer* found = getBuffer(index);
    if (!found || !buffer)
        return E_INVALIDARG;
    // The 3D interface is the same buffer object, so its creation flags decide whether it may be
    // handed out.
    if (!(found->getFlags() & DSBCAPS_CTRL3D))
        return E_NOINTERFACE;
    *buffer = found;
    return S_OK;
}

platform::SoundBuffer* CSoundBufferSet::getFreeBuffer() const
{
    return getBuffer(getFreeBufferIndex());
}

// The first idle buffer wins: with 0 and 2 of four playing, the result is 1. With all four
// playing, a 7 from busyChooser gives 7 % 4 = 3.
int CSoundBufferSet::getFreeBufferIndex() const
{
    for (size_t index = 0; index < buffers.size(); ++index) {
        DWORD status = 0;
        // A buffer whose status cannot be read passes as free; restoreBuffer asks for the status
        // again and can report the failure.
        if (buffers[index] && (FAILED(buffers[index]->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING)))
            return int(index);
    }
    // Every copy is busy: one of them starts again.
    return buffers.empty() ? -1 : int(busyChooser() % buffers.size());
}

HRESULT CSoundBufferSet::restoreBuffer(platform::SoundBuffer* buffer, bool* restored)
{
    if (!buffer)
        return CO_E_NOTINITIALIZED;
    if (restored)
        *restored = false;
    DWORD status = 0;
    HRESULT result = buffer->GetStatus(&status);
    if (FAILED(result))
        return result;
    // S_FALSE is a success code: nothing was lost, restored stays false and the caller need not
    // refill. S_OK below means that the contents must be written again.
    if (!(status & DSBSTATUS_BUFFERLOST))
        return S_FALSE;
    result = buffer->Restore();
    // The call above is the first try, so at most 99 pauses follow, about 990 ms in which the
    // calling thread sleeps. Any other error ends the loop at once.
    for (int tries = 1; result == DSERR_BUFFERLOST && tries < MAX_RESTORE_TRIES; ++tries) {
        std::this_thread::sleep_for(RESTORE_PAUSE);
        result = buffer->Restore();
    }
    if (FAILED(result))
        return result;
    if (restored)
        *restored = true;
    return S_OK;
}

HRESULT CSoundBufferSet::fillBuffer(platform::SoundBuffer* buffer, bool repeat)
{
    if (!buffer)
        return CO_E_NOTINITIALIZED;
    // Lost memory cannot be locked, so it is restored first. Whether that happened does not matter
    // here, as the buffer is filled either way.
    HRESULT result = restoreBuffer(buffer, nullptr);
    if (FAILED(result))
        return result;
    void* data = nullptr;
    DWORD locked = 0;
    if (FAILED(result = buffer->Lock(0, bufferSize, &data, &locked)))
        return result;
    // The fill is bounded by the bytes actually locked, not by bufferSize.
    if (FAILED(result = fillFromWave(static_cast<uint8_t*>(data), locked, repeat)))
        return result;
    return buffer->Unlock();
}

HRESULT CSoundBufferSet::fillFromWave(uint8_t* data, uint32_t bytes, bool repeat)
{
    // An earlier fill leaves the wave partly or wholly read, so each fill goes back to the start.
    HRESULT result = wave->resetFile();
    uint32_t filled = 0;
    if (FAILED(result) || FAILED(result = wave->read(data, bytes, &filled)))
        return result;
    // Repeating stops at a wave that yields nothing, which would never fill.
    uint32_t read = filled;
    // A 4-byte wave in a 10-byte buffer is read as 4, 4 and 2 bytes. Without repeat the first 4
    // are followed by 6 bytes of silence.
    while (repeat && read > 0 && filled < bytes) {
        if (FAILED(result = wave->resetFile()) || FAILED(result = wave->read(data + filled, bytes - filled, &read)))
            return result;
        filled += read;
    }
    // PCM samples of 8 bits are unsigned with their middle at 0x80, wider ones are signed around
    // 0. When the wave filled the buffer, the length below is 0 and nothing is written.
    const uint8_t silence = wave->getFormat()->wBitsPerSample == 8 ? 0x80 : 0;
    std::memset(data + filled, silence, bytes - filled);
    return S_OK;
}

// Joins lookup, restore and refill, and turns a failure in any of them into null, so play3D needs
// only one test.
platform::SoundBuffer* CSoundBufferSet::readyBuffer(int index)
{
    platform::SoundBuffer* buffer = getBuffer(index);
    bool restored = false;
    if (!buffer || FAILED(restoreBuffer(buffer, &restored)) || (restored && FAILED(fillBuffer(buffer, false))))
        return nullptr;
    return buffer;
}
