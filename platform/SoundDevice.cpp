/*
 * Opens an OpenAL device and offers it with DirectSound's calls for creating buffers and moving
 * the listener. A device is either the system's default output or a loopback one, whose mix is
 * fetched by the caller. Listener settings go into the shared context first; they are sent to
 * OpenAL at once or wait for the commit, which also releases the buffers' deferred settings.
 * Buffers are created against the same context, and one that gets no source is destroyed again and
 * reported as an allocation failure.
 */
#include "platform/SoundDevice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "platform/SoundBuffer.h"
#include "platform/SoundContext.h"
#include "platform/SoundStreamSource.h"

namespace platform {

namespace {

// Speed of sound in metres per second; DirectSound's distance factor gives
// metres per world unit.
constexpr float SPEED_OF_SOUND = 343.3f;
// DirectSound's largest buffer.
constexpr DWORD MAX_BUFFER_BYTES = 0x0FFFFFFF;

// Takes over the device: it is closed here if no context can be made, and otherwise belongs to the
// returned object. A null device gives null, so callers can pass the result of opening one
// unchecked.
std::shared_ptr<SoundContext> makeContext(ALCdevice* device, const ALCint* attributes, bool loopback)
{
    if (!device)
        return nullptr;
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    auto shared = std::make_shared<SoundContext>(device, context, loopback);
    // Needed before the distance model is set, because that call acts on whichever context is
    // current.
    shared->bind();
    // DirectSound's attenuation: full up to the minimum distance, then
    // minimum / distance; the maximum distance ends it.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    return shared;
}

bool validListener(const DS3DLISTENER& parameters)
{
    // The distance factor must be above zero because applyListener divides by it; the other two
    // may be 0, which turns their effect off.
    return parameters.flDistanceFactor > 0.0f && parameters.flRolloffFactor >= 0.0f &&
           parameters.flRolloffFactor <= 10.0f && parameters.flDopplerFactor >= 0.0f &&
           parameters.flDopplerFactor <= 10.0f;
}

void applyListener(const SoundContext& context)
{
    const DS3DLISTENER& listener = context.listener;
    const D3DVECTOR position = toOpenAL(listener.vPosition);
    const D3DVECTOR velocity = toOpenAL(listener.vVelocity);
    const D3DVECTOR front = toOpenAL(listener.vOrientFront);
    const D3DVECTOR top = toOpenAL(listener.vOrientTop);
    // OpenAL expects the front vector followed by the up vector in one array of six.
    const ALfloat orientation[6] = {front.x, front.y, front.z, top.x, top.y, top.z};
    context.bind();
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(listener.flDopplerFactor);
    // OpenAL wants the speed in world units per second: at 0.5 metres per unit, 343.3 becomes
    // 686.6.
    alSpeedOfSound(SPEED_OF_SOUND / listener.flDistanceFactor);
    // The rolloff factor is the listener's in DirectSound, every source's in OpenAL.
    for (SoundBuffer* buffer : context.getBuffers())
        buffer->applyRolloff();
}

} // namespace

// Tells only that the default device opens; no context is created, so open can still fail
// afterwards.
bool probeSoundDevice()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    alcCloseDevice(device);
    return true;
}

HRESULT SoundListener::SetPosition(float x, float y, float z, DWORD apply)
{
    // Stored even when deferred, so GetAllParameters returns the new position before OpenAL hears
    // of it.
    context.listener.vPosition = {x, y, z};
    return settle(apply);
}

HRESULT SoundListener::SetOrientation(const D3DVECTOR& front, const D3DVECTOR& top, DWORD apply)
{
    context.listener.vOrientFront = front;
    context.listener.vOrientTop = top;
    return settle(apply);
}

HRESULT SoundListener::SetAllParameters(const DS3DLISTENER& parameters, DWORD apply)
{
    // Checked before the copy, so a refused set changes nothing.
    if (!validListener(parameters))
        return DSERR_INVALIDPARAM;
    context.listener = parameters;
    return settle(apply);
}

HRESULT SoundListener::GetAllParameters(DS3DLISTENER* parameters) const
{
    if (!parameters)
        return DSERR_INVALIDPARAM;
    *parameters = context.listener;
    return S_OK;
}

HRESULT SoundListener::CommitDeferredSettings()
{
    // The values already lie in the context, so committing just sends them. Buffers are visited
    // even when the listener has nothing pending, as each keeps its own flag.
    if (context.listenerPending) {
        context.listenerPending = false;
        applyListener(context);
    }
    for (SoundBuffer* buffer : context.getBuffers())
        buffer->commitDeferred();
    return S_OK;
}

HRESULT SoundListener::settle(DWORD apply)
{
    if (apply == DS3D_DEFERRED) {
        context.listenerPending = true;
        return S_OK;
    }
    // An immediate setting sends the whole listener, including values deferred earlier, so nothing
    // of the listener's is left for the commit. Deferred buffer settings still wait for it.
    context.listenerPending = false;
    applyListener(context);
    return S_OK;
}

SoundDevice::SoundDevice(std::shared_ptr<SoundContext> shared) : context(std::move(shared)), listener(*context)
{
    // Sends the listener's initial values, so OpenAL does not start from its own defaults.
    applyListener(*context);
}

SoundDevice::~SoundDevice() = default;

std::unique_ptr<SoundDevice> SoundDevice::open()
{
    auto context = makeContext(alcOpenDevice(nullptr), nullptr, false);
    return context ? std::unique_ptr<SoundDevice>(new SoundDevice(context)) : nullptr;
}

std::unique_ptr<SoundDevice> SoundDevice::openLoopback(int sampleRate)
{
    // The loopback calls belong to this extension, so they are made only where it is present. The
    // attributes below ask for 16-bit stereo, which is the layout renderSamples writes.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    // Plain panning: a test reads the left/right balance of what it hears.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    auto context = makeContext(alcLoopbackOpenDeviceSOFT(nullptr), attributes, true);
    return context ? std::unique_ptr<SoundDevice>(new SoundDevice(context)) : nullptr;
}

HRESULT SoundDevice::SetPrimaryFormat(const WAVEFORMATEX& format)
{
    // The format is only checked, not applied: OpenAL mixes at the device's format and converts
    // each buffer itself.
    return openALFormat(format) == AL_NONE ? DSERR_BADFORMAT : S_OK;
}

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC& description, std::unique_ptr<SoundBuffer>* buffer)
{
    const WAVEFORMATEX* format = description.lpwfxFormat;
    const DWORD flags = description.dwFlags;
    if (!buffer || !format || (flags & DSBCAPS_PRIMARYBUFFER))
        return DSERR_INVALIDPARAM;
    const ALenum alFormat = openALFormat(*format);
    if (alFormat == AL_NONE)
        return DSERR_BADFORMAT;
    const bool is3D = (flags & DSBCAPS_CTRL3D) != 0;
    // A 3D buffer must be mono, as OpenAL does not place stereo in space by default. Pan is
    // excluded because SetPan and the 3D position both write the source's position.
    if (is3D && (format->nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
        return DSERR_INVALIDPARAM;
    // At least one whole block is required, so 16-bit stereo needs 4 bytes or more.
    if (description.dwBufferBytes < format->nBlockAlign || description.dwBufferBytes > MAX_BUFFER_BYTES)
        return DSERR_INVALIDPARAM;
    auto samples = std::make_shared<SoundSamples>(context, *format, alFormat, description.dwBufferBytes);
    *buffer = std::make_unique<SoundBuffer>(context, std::move(samples), flags);
    // Resetting runs the destructor, which also takes the buffer off the context's list, so the
    // caller is left with null rather than a silent buffer.
    if (!(*buffer)->hasSource()) {
        buffer->reset();
        return DSERR_ALLOCATED;
    }
    const GUID& algorithm = description.guid3DAlgorithm;
    const bool wantsHrtf = algorithm == DS3DALG_HRTF_FULL || algorithm == DS3DALG_HRTF_LIGHT;
    // This is a success code in DirectSound: the buffer has been created and is usable, so callers
    // must not treat every value other than S_OK as failure.
    return is3D && wantsHrtf ? DS_NO_VIRTUALIZATION : S_OK;
}

// The duplicate shares the sample bytes, so an edit through either buffer concerns both, but it
// has its own source and play position. Its volume, frequency and 3D parameters start from the
// constructor's values.
HRESULT SoundDevice::DuplicateSoundBuffer(const SoundBuffer& original, std::unique_ptr<SoundBuffer>* duplicate)
{
    if (!duplicate)
        return DSERR_INVALIDPARAM;
    *duplicate = std::make_unique<SoundBuffer>(context, original.getSamples(), original.getFlags());
    if ((*duplicate)->hasSource())
        return S_OK;
    duplicate->reset();
    return DSERR_ALLOCATED;
}

std::unique_ptr<SoundStreamSource> SoundDevice::createStreamSource(int channels, int sampleRate, int blocks)
{
    return std::make_unique<SoundStreamSource>(context, channels, sampleRate, blocks);
}

bool SoundDevice::renderSamples(int16_t* stereo, int frames)
{
    // Only a loopback device can be rendered by hand. The array needs two values per frame, so 480
    // frames fill 960.
    if (!context->isLoopback() || frames < 0)
        return false;
    context->bind();
    alcRenderSamplesSOFT(context->getDevice(), stereo, frames);
    return true;
}

} // namespace platform
