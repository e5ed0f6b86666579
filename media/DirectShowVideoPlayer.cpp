/*
 * Plays a clip's pictures into a texture and its sound through the game's sound device, both
 * against a clock that update advances. A worker thread decodes with libavcodec, while the thread
 * calling update uploads the pictures. They hand over one picture at a time through the renderer's
 * frame flag: 1 asks for a picture, 0 says one is waiting. The mutex guards that exchange and the
 * end, rewind and failure flags, and a condition variable wakes either side. open must succeed
 * before play, pause, stop or update do anything; audio-only clips have neither renderer nor
 * worker.
 */
#include "media/DirectShowVideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "media/DirectSound.h"
#include "media/SoundManager.h"
#include "media/VideoSoundDecoder.h"
#include "media/VideoTexture.h"
#include "platform/Direct3DTexture9.h"

CDirectShowVideoPlayer::CDirectShowVideoPlayer(CTextureManager& textures, bool repeat, bool audioOnly) : CVideoPlayer(textures)
{
    this->repeat = repeat;
    this->audioOnly = audioOnly;
}

CDirectShowVideoPlayer::~CDirectShowVideoPlayer()
{
    // A std::thread destroyed while still joinable ends the program, so the worker is joined here.
    stopDecoder();
}

CVideoTexture* CDirectShowVideoPlayer::getTexture()
{
    // Null for audio-only clips and whenever the player is closed, since the renderer exists only
    // between a successful open and stopDecoder.
    return renderer ? texture : nullptr;
}

namespace {

// The game's sound output, when there is one.
platform::SoundDevice* gameSoundDevice()
{
    const CGame* game = CGame::instance();
    const CSoundManager* sounds = game ? game->getSoundManager() : nullptr;
    const CSoundDevice* device = sounds ? sounds->getDevice() : nullptr;
    return device ? device->getDevice() : nullptr;
}

// A DirectShow volume (hundredths of a decibel, 0 full, -10000 silence) as
// a linear gain.
float linearVolume(int32_t hundredthsOfDecibel)
{
    if (hundredthsOfDecibel <= -10000)
        return 0.0f;
    // -2000 is -20 dB and gives 10^-1 = 0.1; positive values are clamped to 0, a gain of 1.
    return std::pow(10.0f, float(std::min(hundredthsOfDecibel, 0)) / 2000.0f);
}

} // namespace

void CDirectShowVideoPlayer::setVolume(int32_t volume)
{
    // Kept even without a sound, because openSound applies it to the stream it creates.
    this->volume = volume;
    if (sound)
        sound->setVolume(linearVolume(volume));
}

void CDirectShowVideoPlayer::play()
{
    if (!opened)
        return;
    // After the end the state is STATE_CLOSED, so rewind only repositions the sound; the play call
    // below starts it.
    if (reachedEnd)
        rewind();
    state = STATE_PLAYING;
    if (sound)
        sound->play();
}

void CDirectShowVideoPlayer::stop()
{
    if (!opened)
        return;
    // Rewinding while still playing restarts the sound, so the sound must be stopped after this
    // call, not before.
    rewind();
    state = STATE_STOPPED;
    if (sound)
        sound->stop();
}

void CDirectShowVideoPlayer::pause()
{
    if (!opened)
        return;
    // update advances the clock only in STATE_PLAYING, so the play time is held until play resumes
    // it.
    state = STATE_PAUSED;
    if (sound)
        sound->stop();
}

void CDirectShowVideoPlayer::open()
{
    if (path.empty())
        return;
    const std::string resolved = resolveGameFile(path, "CDirectShowVideoPlayer");
    if (resolved.empty()) {
        state = STATE_CLOSED;
        return;
    }
    // A failure has already gone through fail, which closes everything, so nothing is left to
    // release here.
    if (!openDecoder(resolved))
        return;
    opened = true;
    openSound(resolved);
    if (audioOnly)
        return;
    renderer = std::make_unique<CTextureRendererFilter>();
    videoWidth = codec->width;
    videoHeight = codec->height;
    createTexture();
    // Ready for the first picture.
    renderer->setFrameFlag();
    // Started last because the loop uses renderer and codec unchecked. From here until the join,
    // codec, packet and frame belong to the worker.
    decoder = std::thread(&CDirectShowVideoPlayer::decodeLoop, this);
}

bool CDirectShowVideoPlayer::openDecoder(const std::string& file)
{
    // A failed open leaves format null, while a failure to find stream info leaves it open for the
    // close inside fail to release.
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        fail("cannot be read as a video file");
        return false;
    }
    const AVCodec* decoderCodec = nullptr;
    videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0);
    // Sound alone needs the container just for its duration, so no picture codec is created and a
    // missing video stream is no error.
    if (audioOnly)
        return true;
    if (videoStream < 0 || !decoderCodec) {
        fail("Invalid format of file " + path);
        return false;
    }
    const AVCodecParameters& parameters = *format->streams[videoStream]->codecpar;
    if (parameters.width <= 0 || parameters.height <= 0 || parameters.width > CTextureRendererFilter::MAX_FRAME_SIDE ||
        parameters.height > CTextureRendererFilter::MAX_FRAME_SIDE) {
        fail("a picture of " + std::to_string(parameters.width) + "x" + std::to_string(parameters.height) + " pixels is refused");
        return false;
    }
    codec = avcodec_alloc_context3(decoderCodec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame || avcodec_parameters_to_context(codec, &parameters) < 0) {
        fail("no decoder for its video stream");
        return false;
    }
    // One picture at a time is all the hand-over takes.
    codec->thread_count = 1;
    const AVRational rate = av_guess_frame_rate(format, format->streams[videoStream], nullptr);
    // At 25 pictures a second this is 0.04 s. An unknown rate gives 0, which isPassed takes as
    // never passed.
    pictureDuration = rate.num > 0 && rate.den > 0 ? 1.0 / av_q2d(rate) : 0.0;
    if (avcodec_open2(codec, decoderCodec, nullptr) < 0) {
        fail("no decoder for its video stream");
        return false;
    }
    return true;
}

void CDirectShowVideoPlayer::openSound(const std::string& file)
{
    platform::SoundDevice* device = gameSoundDevice();
    if (!device)
        return;
    // The sound reads the file through its own decoder, independent of this player's packets.
    // Without a device the pictures play silently.
    sound = CSoundStream::open(*device, CVideoSoundDecoder::open(file));
    if (sound)
        sound->setVolume(linearVolume(volume));
}

// Runs on the worker thread. The mutex is held except while seeking and decoding, so update is not
// blocked by slow work.
void CDirectShowVideoPlayer::decodeLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quitting) {
        if (rewindRequested) {
            // Cleared before the lock is released, so a rewind requested during the seek is seen
            // on the next pass instead of being lost.
            rewindRequested = false;
            streamEnded = false;
            lock.unlock();
            av_seek_frame(format, videoStream, format->streams[videoStream]->start_time == AV_NOPTS_VALUE
                                                   ? 0
                                                   : format->streams[videoStream]->start_time,
                          AVSEEK_FLAG_BACKWARD);
            // Drops pictures buffered from before the seek and ends the drained state left by the
            // end of the file; without it the codec would accept no new packets.
            avcodec_flush_buffers(codec);
            lock.lock();
            continue;
        }
        if (streamEnded || decodeFailed) {
            // The worker stays parked here instead of leaving, so a clip that ended can be rewound
            // without a new thread.
            wake.wait(lock);
            continue;
        }
        lock.unlock();
        const bool decoded = decodeNext();
        lock.lock();
        if (!decoded) {
            streamEnded = true;
            wake.notify_all();
            continue;
        }
        // The picture waits until the main thread asks for one; a rewind
        // asked meanwhile drops it.
        wake.wait(lock, [this] { return quitting || rewindRequested || renderer->getFrameFlag() == 1; });
        if (quitting || rewindRequested)
            continue;
        // A picture whose successor is already due is never shown.
        if (isPassed(frameSeconds(), dueTime))
            continue;
        if (!renderer->renderFrame(*frame, frameSeconds())) {
            decodeError = "a picture of " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + " pixels is refused";
            decodeFailed = true;
        }
        wake.notify_all();
    }
}

bool CDirectShowVideoPlayer::isPassed(double pictureSeconds, double clock) const
{
    return pictureSeconds + pictureDuration <= clock + kDueMargin && pictureDuration > 0.0;
}

// Feeds packets until the codec yields a picture; false means the end or a failure, the latter
// also setting decodeFailed. Call it without the mutex, which the failure path locks itself.
bool CDirectShowVideoPlayer::decodeNext()
{
    for (;;) {
        int result = avcodec_receive_frame(codec, frame);
        if (result == 0)
            return true;
        if (result == AVERROR_EOF)
            return false;
        if (result != AVERROR(EAGAIN))
            break;
        if (av_read_frame(format, packet) < 0) {
            // The end of the file: what the decoder still holds comes out.
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // Packets of other streams count as success and are simply released below.
        result = packet->stream_index == videoStream ? avcodec_send_packet(codec, packet) : 0;
        av_packet_unref(packet);
        if (result < 0 && result != AVERROR(EAGAIN))
            break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    decodeError = "a damaged picture";
    decodeFailed = true;
    wake.notify_all();
    return false;
}

double CDirectShowVideoPlayer::frameSeconds() const
{
    const AVStream& stream = *format->streams[videoStream];
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return 0.0;
    // Subtracting the stream's start makes the clip begin at 0 like the play clock: with a time
    // base of 1/90000 and a start of 900, timestamp 90900 is 1.0 s.
    const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    return double(frame->best_effort_timestamp - start) * av_q2d(stream.time_base);
}

void CDirectShowVideoPlayer::update(float elapsedSeconds)
{
    if (!opened)
        return;
    if (state == STATE_PLAYING)
        playTime += elapsedSeconds;
    if (sound)
        sound->update();
    if (audioOnly) {
        // The clip's length ends it on the game's clock; one of no known
        // length ends when its sound has played out.
        const float duration = getDuration();
        const bool over = duration > 0.0f ? playTime + kDueMargin >= duration : !sound || !sound->isPlaying();
        if (state == STATE_PLAYING && over)
            endOfClip();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The worker's copy of the clock, written under the mutex; playTime itself is touched only
        // on the caller's side.
        dueTime = playTime;
    }
    if (!takeDuePicture()) {
        std::string error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Copied out so the lock ends before fail, whose close joins the worker; the worker
            // needs this mutex to leave its loop.
            error = decodeError;
        }
        fail(error);
        return;
    }
    finishStream();
}

// Shows the picture due at the play time. The decoder works one picture
// ahead and drops those the clock has passed; when the picture due is still
// being decoded, this waits for it, so the pictures follow the game's clock
// however slowly the game's frames come. False when decoding failed.
bool CDirectShowVideoPlayer::takeDuePicture()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (decodeFailed)
            return false;
        if (renderer->getFrameFlag() == 1) {
            // The next picture is not due yet, so return without waiting for the decoder.
            if (nextPictureSeconds > playTime + kDueMargin)
                return true;
            wake.wait(lock, [this] { return renderer->getFrameFlag() == 0 || streamEnded || decodeFailed; });
            if (renderer->getFrameFlag() != 0)
                return !decodeFailed;
        }
        // With the clock at 0.10 and pictures lasting 0.04, the one at 0.04 is dropped, the one at
        // 0.08 is shown, and the next is expected at 0.12, which ends the loop.
        const double pictureSeconds = renderer->getTime();
        if (pictureSeconds > playTime + kDueMargin)
            return true;
        // A picture that waited while the clock passed it is given back unseen.
        if (!isPassed(pictureSeconds, playTime)) {
            // The pixels stay put without the lock because the flag is still 0, and the worker
            // renders only once it is 1.
            lock.unlock();
            copyIntoTexture();
            lock.lock();
        }
        nextPictureSeconds = pictureSeconds + pictureDuration;
        renderer->setFrameFlag();
        wake.notify_all();
    }
}

void CDirectShowVideoPlayer::copyIntoTexture()
{
    platform::Direct3DTexture9* level = texture ? texture->getD3DTexture() : nullptr;
    D3DLOCKED_RECT locked;
    // D3DLOCK_DISCARD is valid only for dynamic textures. If the lock fails, this picture is
    // skipped and playback goes on.
    if (!level || FAILED(level->LockRect(0, locked, nullptr, texture->isDynamic() ? D3DLOCK_DISCARD : 0)))
        return;
    // The picture's own size may differ from the texture's: only what both hold is copied.
    const int rows = std::min(renderer->getHeight(), int(level->height()));
    const size_t rowBytes = size_t(std::min(renderer->getWidth(), int(level->width()))) * 4;
    for (int row = 0; row < rows; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch),
                    renderer->getPixels() + size_t(row) * size_t(renderer->getWidth()) * 4, rowBytes);
    if (FAILED(level->UnlockRect(0)))
        return;
    ++framesShown;
    setHasFrame();
}

void CDirectShowVideoPlayer::finishStream()
{
    // The last picture keeps its time on screen before the end event.
    if (state != STATE_PLAYING || renderer->getFrameFlag() != 1 || nextPictureSeconds > playTime + kDueMargin)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!streamEnded)
            return;
    }
    // The end event: the last picture was taken and its time is over.
    endOfClip();
}

void CDirectShowVideoPlayer::endOfClip()
{
    if (repeat) {
        // The state stays STATE_PLAYING, so rewind also restarts the sound.
        rewind();
        return;
    }
    // The decoder stays open and the texture keeps the last picture, so play can start the clip
    // again.
    reachedEnd = true;
    state = STATE_CLOSED;
    if (sound)
        sound->stop();
}

void CDirectShowVideoPlayer::rewind()
{
    reachedEnd = false;
    playTime = 0.0;
    nextPictureSeconds = 0.0;
    if (sound) {
        // A track that played out has stopped: it starts again with the pictures.
        sound->setPosition(0);
        if (state == STATE_PLAYING)
            sound->play();
    }
    if (!renderer)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        rewindRequested = true;
        // Cleared here as well as in the worker, so an update that runs before the worker wakes
        // does not take the old end for a new one.
        streamEnded = false;
        dueTime = 0.0;
        // Gives back any picture decoded before the rewind, so it is not shown at the new start.
        renderer->setFrameFlag();
    }
    wake.notify_all();
}

float CDirectShowVideoPlayer::getDuration()
{
    // -1 means unknown; update then ends an audio-only clip when its sound stops.
    if (!format || format->duration == AV_NOPTS_VALUE)
        return -1.0f;
    return float(double(format->duration) / AV_TIME_BASE);
}

void CDirectShowVideoPlayer::close()
{
    releaseTexture();
    stopDecoder();
    sound.reset();
    state = STATE_CLOSED;
}

void CDirectShowVideoPlayer::fail(const std::string& text)
{
    logWarning("CDirectShowVideoPlayer: '%s': %s", path.c_str(), text.c_str());
    close();
}

void CDirectShowVideoPlayer::stopDecoder()
{
    if (decoder.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so the worker cannot miss the wake-up between testing the flag
            // and going to sleep.
            quitting = true;
        }
        wake.notify_all();
        decoder.join();
    }
    // Reset only after the join, when no other thread reads them, so a later open starts fresh.
    // The frees below also depend on the join and accept null pointers, which covers a partly
    // opened player.
    quitting = rewindRequested = streamEnded = decodeFailed = false;
    renderer.reset();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    videoStream = -1;
    opened = false;
}
