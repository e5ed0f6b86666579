/*
 * Opens the sound output, converts between game coordinates and DirectSound's, and turns a wave
 * file into a set of buffers. A CSoundDevice has to be initialized before a primary format or a
 * buffer set can be asked for; both answer CO_E_NOTINITIALIZED without a device. Setting the
 * primary format also fetches the listener, so until then listener settings are only remembered.
 * After that, position and orientation go out deferred and take effect at commitDeferredSettings.
 * createBufferSet reads and checks the wave, makes the buffers and hands both to a
 * CSoundBufferSet.
 */
#include "media/DirectSound.h"

#include "engine/support/Log.h"
#include "media/RiffWaveFile.h"
#include "media/SoundBufferSet.h"

namespace {

// DirectSound keeps no maximum distance: sounds fade on for ever.
constexpr float UNLIMITED_DISTANCE = 1000000000.0f;

D3DVECTOR mirrored(const TPoint& point)
{
    return {-point.x, point.y, point.z};
}

D3DVECTOR plain(const TPoint& point)
{
    return {point.x, point.y, point.z};
}

TPoint fromDirectSound(const D3DVECTOR& vector)
{
    return {vector.x, vector.y, vector.z};
}

// Logs why the wave cannot make buffers with these flags; true when it can.
bool acceptsFormat(const CRiffWaveFile& wave, DWORD flags)
{
    const WAVEFORMATEX* format = wave.getFormat();
    if (!format) {
        logWarning("Invalid wave file '%s' format.", wave.getPath().c_str());
        return false;
    }
    if (format->nChannels > 1 && flags == DSBCAPS_CTRL3D) {
        logWarning("Wave file '%s' must be mono for 3D control.", wave.getPath().c_str());
        return false;
    }
    if (format->wFormatTag != WAVE_FORMAT_PCM) {
        logWarning("Wave file '%s' must be PCM for 3D control.", wave.getPath().c_str());
        return false;
    }
    return true;
}

} // namespace

HRESULT probeDirectSound()
{
    return platform::probeSoundDevice() ? S_OK : E_FAIL;
}

DS3DBUFFER TSound3DParams::toDirectSound3DBuffer() const
{
    DS3DBUFFER buffer;
    buffer.dwSize = size;
    buffer.dwMode = mode;
    buffer.vPosition = mirrored(position);
    buffer.vVelocity = mirrored(velocity);
    buffer.dwInsideConeAngle = DWORD(insideConeAngle);
    buffer.dwOutsideConeAngle = DWORD(outsideConeAngle);
    buffer.vConeOrientation = plain(coneOrientation);
    buffer.lConeOutsideVolume = coneOutsideVolume;
    // A minimum distance of 0.25 goes out as 1, while 5 stays 5.
    buffer.flMinDistance = minDistance < 1.0f ? 1.0f : minDistance;
    buffer.flMaxDistance = UNLIMITED_DISTANCE;
    return buffer;
}

CSoundDevice::~CSoundDevice() = default;

HRESULT CSoundDevice::initialize(HWND, DWORD)
{
    return initialize(platform::SoundDevice::open());
}

HRESULT CSoundDevice::initialize(std::unique_ptr<platform::SoundDevice> opened)
{
    // The pointer belongs to the old device, so it is dropped before the assignment below destroys
    // that device. It stays null until setPrimaryBufferFormat fetches the new listener.
    listener = nullptr;
    device = std::move(opened);
    bufferBytes = 0;
    return device ? S_OK : DSERR_NODRIVER;
}

HRESULT CSoundDevice::setPrimaryBufferFormat(DWORD channels, DWORD sampleRate, DWORD bitsPerSample)
{
    if (!device)
        return CO_E_NOTINITIALIZED;
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = uint16_t(channels);
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = uint16_t(bitsPerSample);
    // Bytes of one sample across all channels: 16 bits and 2 channels give 16 / 8 * 2 = 4, and at
    // 22050 samples per second the next line makes that 88200 bytes per second.
    format.nBlockAlign = uint16_t(bitsPerSample / 8 * channels);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    const HRESULT result = device->SetPrimaryFormat(format);
    if (FAILED(result))
        return result;
    // The device owns the listener; only a pointer to it is kept here. Its current settings are
    // read back so that listenerParams starts from what the device uses.
    if (SUCCEEDED(get3DListener(&listener))) {
        DS3DLISTENER parameters;
        listener->GetAllParameters(&parameters);
        listenerParams.position = fromDirectSound(parameters.vPosition);
        listenerParams.velocity = fromDirectSound(parameters.vVelocity);
        listenerParams.front = fromDirectSound(parameters.vOrientFront);
        listenerParams.top = fromDirectSound(parameters.vOrientTop);
        listenerParams.distanceFactor = parameters.flDistanceFactor;
        listenerParams.rolloffFactor = parameters.flRolloffFactor;
        listenerParams.dopplerFactor = parameters.flDopplerFactor;
    }
    return S_OK;
}

HRESULT CSoundDevice::get3DListener(platform::SoundListener** out)
{
    if (!out)
        return E_INVALIDARG;
    if (!device)
        return CO_E_NOTINITIALIZED;
    *out = &device->getListener();
    return S_OK;
}

HRESULT CSoundDevice::setListenerParams(const TListenerParams& params)
{
    listenerParams.position = params.position;
    listenerParams.velocity = params.velocity;
    listenerParams.front = params.front;
    listenerParams.top = params.top;
    // Having no listener yet counts as success, since the values above are already stored.
    if (!listener)
        return S_OK;
    const D3DVECTOR position = mirrored(params.position);
    listener->SetPosition(position.x, position.y, position.z, DS3D_DEFERRED);
    return listener->SetOrientation(mirrored(params.front), mirrored(params.top), DS3D_DEFERRED);
}

void CSoundDevice::commitDeferredSettings()
{
    if (listener)
        listener->CommitDeferredSettings();
}

GUID CSoundDevice::get3DAlgorithm(int kind)
{
    switch (kind) {
    case 2:
        return DS3DALG_NO_VIRTUALIZATION;
    case 3:
        return DS3DALG_HRTF_FULL;
    case 4:
        return DS3DALG_HRTF_LIGHT;
    default:
        return DS3DALG_DEFAULT;
    }
}

HRESULT CSoundDevice::createBufferSet(std::unique_ptr<CSoundBufferSet>* set, const std::string& wavePath, DWORD flags,
                                      int algorithm, DWORD count)
{
    if (!device)
        return CO_E_NOTINITIALIZED;
    if (wavePath.empty() || !set || count == 0)
        return E_INVALIDARG;
    auto wave = std::make_unique<CRiffWaveFile>();
    wave->open(wavePath);
    // The result of open needs no test of its own: the size stays 0 when the file is refused, and
    // an empty data chunk gives 0 as well.
    if (wave->getSize() == 0)
        return E_FAIL;
    if (!acceptsFormat(*wave, flags))
        return E_FAIL;

    DSBUFFERDESC description;
    // The set receives these same flags and sets a volume in play only when DSBCAPS_CTRLVOLUME is
    // among them.
    description.dwFlags = flags | DSBCAPS_CTRLVOLUME;
    description.dwBufferBytes = wave->getSize();
    // This points into the wave object, so the wave must stay alive until the last buffer is made;
    // only then does it move into the set.
    description.lpwfxFormat = wave->getFormat();
    description.guid3DAlgorithm = get3DAlgorithm(algorithm);
    bufferBytes += int64_t(wave->getSize()) * count;

    std::vector<std::unique_ptr<platform::SoundBuffer>> buffers(count);
    // This result is also the one returned at the end, so a success code other than S_OK, such as
    // DS_NO_VIRTUALIZATION, reaches the caller together with a finished set.
    const HRESULT result = device->CreateSoundBuffer(description, &buffers[0]);
    if (FAILED(result))
        return result;
    for (DWORD index = 1; index < count; ++index) {
        // Buffers with effects cannot share their memory.
        const HRESULT made = (flags & DSBCAPS_CTRLFX) ? device->CreateSoundBuffer(description, &buffers[index])
                                                      : device->DuplicateSoundBuffer(*buffers[0], &buffers[index]);
        // Leaving here releases the buffers made so far with the vector, and the caller's set
        // keeps what it held before.
        if (FAILED(made))
            return made;
    }
    *set = std::make_unique<CSoundBufferSet>(std::move(buffers), wave->getSize(), std::move(wave),
                                             description.dwFlags);
    return result;
}
