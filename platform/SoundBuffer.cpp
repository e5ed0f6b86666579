/*
 * Gives one OpenAL source the behaviour of a DirectSound buffer. Setters check the creation flags,
 * then the range, and only then touch the source; sample bytes are edited in memory and reach
 * OpenAL on Unlock. Samples are attached to the source when it is first played or positioned. 3D
 * settings are stored at once, but reach the source either immediately or when the listener
 * commits deferred settings. Calls on the source first make the shared context current, directly
 * or through a helper.
 */
#include "platform/SoundBuffer.h"

#include <cmath>

#include "platform/SoundContext.h"

namespace platform {

namespace {

constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

// Angles are unsigned, so a negative one arrives as a huge value and fails the 360 limit. A NaN
// distance fails too, as its comparison is false.
bool valid3D(const DS3DBUFFER& parameters)
{
    return parameters.flMinDistance > 0.0f && parameters.flMaxDistance > 0.0f &&
           parameters.dwInsideConeAngle <= 360 && parameters.dwOutsideConeAngle <= 360 &&
           parameters.lConeOutsideVolume >= DSBVOLUME_MIN && parameters.lConeOutsideVolume <= DSBVOLUME_MAX &&
           parameters.dwMode <= DS3DMODE_DISABLE;
}

void setVector(ALuint source, ALenum name, const D3DVECTOR& vector)
{
    const D3DVECTOR converted = toOpenAL(vector);
    alSource3f(source, name, converted.x, converted.y, converted.z);
}

} // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<SoundContext> shared, std::shared_ptr<SoundSamples> samples, DWORD flags)
    : context(std::move(shared)), samples(std::move(samples)), flags(flags),
      frequency(this->samples->format.nSamplesPerSec)
{
    // The context keeps a plain pointer to this object, which stays valid because buffers cannot
    // be copied and the destructor removes it, even when no source was obtained.
    context->addBuffer(*this);
    context->bind();
    // Clears any older error, so that the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        source = 0;
        return;
    }
    if (flags & DSBCAPS_CTRL3D) {
        // Writes the initial parameters out, so the source agrees with what GetAllParameters
        // returns from the start.
        apply3D();
        return;
    }
    // A flat buffer sits on the listener and never fades with distance.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
}

// The source is deleted here, before the members are released: OpenAL refuses to delete a sample
// buffer that is still attached to a source.
SoundBuffer::~SoundBuffer()
{
    context->bind();
    if (source)
        alDeleteSources(1, &source);
    context->removeBuffer(*this);
}

HRESULT SoundBuffer::GetStatus(DWORD* status) const
{
    if (!status)
        return DSERR_INVALIDPARAM;
    context->bind();
    ALint state = AL_INITIAL;
    ALint looping = AL_FALSE;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_LOOPING, &looping);
    *status = 0;
    // Looping is reported only together with playing: a looping buffer that has been paused or
    // stopped reports 0.
    if (state == AL_PLAYING)
        *status = DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
    return S_OK;
}

HRESULT SoundBuffer::Play(DWORD, DWORD, DWORD playFlags)
{
    if (!attachSamples())
        return DSERR_GENERIC;
    // Set on each call, so a plain Play after a looping one ends the loop. The reserved and
    // priority arguments are ignored.
    alSourcei(source, AL_LOOPING, (playFlags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
    // A paused buffer goes on where it stopped; a playing one starts again.
    alSourcePlay(source);
    return alGetError() == AL_NO_ERROR ? S_OK : DSERR_GENERIC;
}

HRESULT SoundBuffer::Stop()
{
    context->bind();
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // Pausing keeps the offset that the next Play resumes from; alSourceStop would lose it.
    if (state == AL_PLAYING)
        alSourcePause(source);
    return S_OK;
}

HRESULT SoundBuffer::Restore()
{
    return S_OK;
}

HRESULT SoundBuffer::SetCurrentPosition(DWORD bytes)
{
    if (bytes > samples->bytes.size())
        return DSERR_INVALIDPARAM;
    // The samples must be attached before the offset is set, as OpenAL reads a byte offset in
    // terms of the source's buffer. On a source that is not playing it takes effect at the next
    // Play.
    if (!attachSamples())
        return DSERR_GENERIC;
    // Rounded down to a whole block, so channels and sample bytes stay aligned: with 4-byte
    // blocks, 1003 becomes 1000.
    alSourcei(source, AL_BYTE_OFFSET, ALint(bytes - bytes % samples->format.nBlockAlign));
    return S_OK;
}

HRESULT SoundBuffer::SetVolume(int32_t newVolume)
{
    if (!(flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (newVolume < DSBVOLUME_MIN || newVolume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    // Kept in hundredths of a decibel, so GetVolume returns the exact value without converting
    // back from a gain.
    volume = newVolume;
    context->bind();
    alSourcef(source, AL_GAIN, gainFromVolume(volume));
    return S_OK;
}

HRESULT SoundBuffer::GetVolume(int32_t* current) const
{
    if (!current)
        return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    *current = volume;
    return S_OK;
}

HRESULT SoundBuffer::SetFrequency(DWORD newFrequency)
{
    if (!(flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    // Has to precede the range check, which would refuse this marker value of 0. The samples' own
    // rate passes that check, since openALFormat accepts the same range.
    if (newFrequency == DSBFREQUENCY_ORIGINAL)
        newFrequency = samples->format.nSamplesPerSec;
    if (newFrequency < DSBFREQUENCY_MIN || newFrequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    frequency = newFrequency;
    context->bind();
    // Pitch is the ratio to the recorded rate: 22050 Hz asked of 44100 Hz samples gives 0.5, half
    // speed and an octave lower.
    alSourcef(source, AL_PITCH, float(frequency) / float(samples->format.nSamplesPerSec));
    return S_OK;
}

HRESULT SoundBuffer::GetFrequency(DWORD* current) const
{
    if (!current)
        return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    *current = frequency;
    return S_OK;
}

HRESULT SoundBuffer::SetPan(int32_t pan)
{
    if (!(flags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    // A mono buffer is placed on a unit circle in front of the listener;
    // OpenAL leaves stereo buffers as they are.
    const float side = float(pan) / float(DSBPAN_RIGHT);
    // Pan 5000 gives side 0.5 and z -0.866, still at distance 1; 10000 gives (1, 0, 0). The range
    // check above keeps the square root's argument from going negative.
    context->bind();
    alSource3f(source, AL_POSITION, side, 0.0f, -std::sqrt(1.0f - side * side));
    return S_OK;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, void** data, DWORD* locked)
{
    // The offset is checked before it is subtracted, so the unsigned difference cannot wrap: for
    // 1000 bytes, offset 900 leaves at most 100 to lock.
    if (!data || !locked || offset > samples->bytes.size() || bytes > samples->bytes.size() - offset)
        return DSERR_INVALIDPARAM;
    *data = samples->bytes.data() + offset;
    *locked = bytes;
    return S_OK;
}

HRESULT SoundBuffer::Unlock()
{
    const std::vector<uint8_t>& bytes = samples->bytes;
    // OpenAL takes whole blocks only, so a trailing part is left out: 1001 bytes in 4-byte blocks
    // upload as 1000. The upload covers the entire store, whichever region was locked, and
    // duplicates share it.
    const size_t whole = bytes.size() - bytes.size() % samples->format.nBlockAlign;
    context->bind();
    alGetError();
    alBufferData(samples->name, samples->alFormat, bytes.data(), ALsizei(whole),
                 ALsizei(samples->format.nSamplesPerSec));
    return alGetError() == AL_NO_ERROR ? S_OK : DSERR_GENERIC;
}

HRESULT SoundBuffer::SetAllParameters(const DS3DBUFFER& newParameters, DWORD apply)
{
    if (!(flags & DSBCAPS_CTRL3D))
        return DSERR_CONTROLUNAVAIL;
    if (!valid3D(newParameters))
        return DSERR_INVALIDPARAM;
    // Stored only after validation, so a refused set leaves the previous one in force.
    // GetAllParameters shows the new values even while they are deferred.
    parameters = newParameters;
    return settle(apply);
}

HRESULT SoundBuffer::GetAllParameters(DS3DBUFFER* current) const
{
    if (!current)
        return DSERR_INVALIDPARAM;
    if (!(flags & DSBCAPS_CTRL3D))
        return DSERR_CONTROLUNAVAIL;
    *current = parameters;
    return S_OK;
}

HRESULT SoundBuffer::SetPosition(float x, float y, float z, DWORD apply)
{
    if (!(flags & DSBCAPS_CTRL3D))
        return DSERR_CONTROLUNAVAIL;
    parameters.vPosition = {x, y, z};
    return settle(apply);
}

void SoundBuffer::commitDeferred()
{
    // Only 3D setters raise this flag, so flat buffers pass through untouched when the listener
    // commits.
    if (pending3D)
        apply3D();
}

void SoundBuffer::applyRolloff()
{
    // The listener calls this on all live buffers; flat ones must keep the zero rolloff given at
    // construction.
    if (!(flags & DSBCAPS_CTRL3D))
        return;
    context->bind();
    const bool disabled = parameters.dwMode == DS3DMODE_DISABLE;
    alSourcef(source, AL_ROLLOFF_FACTOR, disabled ? 0.0f : context->listener.flRolloffFactor);
}

// An immediate setting also carries out earlier deferred ones, because apply3D writes the whole
// parameter set and clears the pending flag.
HRESULT SoundBuffer::settle(DWORD apply)
{
    if (apply == DS3D_DEFERRED)
        pending3D = true;
    else
        apply3D();
    return S_OK;
}

void SoundBuffer::apply3D()
{
    pending3D = false;
    context->bind();
    // Head-relative and disabled buffers move with the listener; a disabled
    // one sits on it.
    const bool disabled = parameters.dwMode == DS3DMODE_DISABLE;
    alSourcei(source, AL_SOURCE_RELATIVE, parameters.dwMode == DS3DMODE_NORMAL ? AL_FALSE : AL_TRUE);
    setVector(source, AL_POSITION, disabled ? D3DVECTOR{} : parameters.vPosition);
    setVector(source, AL_VELOCITY, parameters.vVelocity);
    setVector(source, AL_DIRECTION, parameters.vConeOrientation);
    alSourcef(source, AL_CONE_INNER_ANGLE, float(parameters.dwInsideConeAngle));
    alSourcef(source, AL_CONE_OUTER_ANGLE, float(parameters.dwOutsideConeAngle));
    alSourcef(source, AL_CONE_OUTER_GAIN, gainFromVolume(parameters.lConeOutsideVolume));
    // With the clamped inverse model and a rolloff of 1, distances 1 and 10 give full gain up to
    // 1, a half at 2, and a tenth from 10 onwards.
    alSourcef(source, AL_REFERENCE_DISTANCE, parameters.flMinDistance);
    alSourcef(source, AL_MAX_DISTANCE, parameters.flMaxDistance);
    applyRolloff();
}

// Attaching this late lets Unlock fill a new buffer first, since OpenAL refuses new data for one
// that a source holds. It also leaves the context current and the error state clear for the
// caller.
bool SoundBuffer::attachSamples()
{
    context->bind();
    alGetError();
    ALint attached = 0;
    alGetSourcei(source, AL_BUFFER, &attached);
    // OpenAL rejects a change of buffer on a playing or paused source, so one that already has
    // these samples is left alone.
    if (ALuint(attached) != samples->name)
        alSourcei(source, AL_BUFFER, ALint(samples->name));
    return alGetError() == AL_NO_ERROR;
}

} // namespace platform
