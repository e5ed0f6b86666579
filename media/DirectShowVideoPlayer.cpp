#include "media/DirectShowVideoPlayer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "media/VideoTexture.h"
#include "platform/Direct3DTexture9.h"

CDirectShowVideoPlayer::CDirectShowVideoPlayer(CTextureManager& textures, bool repeat, bool audioOnly) : CVideoPlayer(textures)
{
    this->repeat = repeat;
    this->audioOnly = audioOnly;
}

CDirectShowVideoPlayer::~CDirectShowVideoPlayer()
{
    stopDecoder();
}

CVideoTexture* CDirectShowVideoPlayer::getTexture()
{
    return renderer ? texture : nullptr;
}

void CDirectShowVideoPlayer::setVolume(int32_t volume)
{
    this->volume = volume;
}

void CDirectShowVideoPlayer::play()
{
    if (!opened)
        return;
    if (reachedEnd)
        rewind();
    state = STATE_PLAYING;
}

void CDirectShowVideoPlayer::stop()
{
    if (!opened)
        return;
    rewind();
    state = STATE_STOPPED;
}

void CDirectShowVideoPlayer::pause()
{
    if (opened)
        state = STATE_PAUSED;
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
    if (!openDecoder(resolved))
        return;
    opened = true;
    if (audioOnly)
        return;
    renderer = std::make_unique<CTextureRendererFilter>();
    videoWidth = codec->width;
    videoHeight = codec->height;
    createTexture();
    // Ready for the first picture.
    renderer->setFrameFlag();
    decoder = std::thread(&CDirectShowVideoPlayer::decodeLoop, this);
}

bool CDirectShowVideoPlayer::openDecoder(const std::string& file)
{
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0) {
        fail("cannot be read as a video file");
        return false;
    }
    const AVCodec* decoderCodec = nullptr;
    videoStream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0);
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
    if (avcodec_open2(codec, decoderCodec, nullptr) < 0) {
        fail("no decoder for its video stream");
        return false;
    }
    return true;
}

void CDirectShowVideoPlayer::decodeLoop()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!quitting) {
        if (rewindRequested) {
            rewindRequested = false;
            streamEnded = false;
            lock.unlock();
            av_seek_frame(format, videoStream, format->streams[videoStream]->start_time == AV_NOPTS_VALUE
                                                   ? 0
                                                   : format->streams[videoStream]->start_time,
                          AVSEEK_FLAG_BACKWARD);
            avcodec_flush_buffers(codec);
            lock.lock();
            continue;
        }
        if (streamEnded || decodeFailed) {
            wake.wait(lock);
            continue;
        }
        lock.unlock();
        const bool decoded = decodeNext();
        lock.lock();
        if (!decoded) {
            streamEnded = true;
            continue;
        }
        // The picture waits until the main thread asks for one; a rewind
        // asked meanwhile drops it.
        wake.wait(lock, [this] { return quitting || rewindRequested || renderer->getFrameFlag() == 1; });
        if (quitting || rewindRequested)
            continue;
        if (!renderer->renderFrame(*frame, frameSeconds())) {
            decodeError = "a picture of " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + " pixels is refused";
            decodeFailed = true;
        }
    }
}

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
        result = packet->stream_index == videoStream ? avcodec_send_packet(codec, packet) : 0;
        av_packet_unref(packet);
        if (result < 0 && result != AVERROR(EAGAIN))
            break;
    }
    std::lock_guard<std::mutex> lock(mutex);
    decodeError = "a damaged picture";
    decodeFailed = true;
    return false;
}

double CDirectShowVideoPlayer::frameSeconds() const
{
    const AVStream& stream = *format->streams[videoStream];
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
        return 0.0;
    const int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    return double(frame->best_effort_timestamp - start) * av_q2d(stream.time_base);
}

void CDirectShowVideoPlayer::update(float elapsedSeconds)
{
    if (!opened || audioOnly)
        return;
    if (state == STATE_PLAYING)
        playTime += elapsedSeconds;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (decodeFailed)
            error = decodeError;
    }
    if (!error.empty()) {
        fail(error);
        return;
    }
    takeFrame();
    finishStream();
}

void CDirectShowVideoPlayer::takeFrame()
{
    // Elapsed times arrive as floats: a picture due within a millisecond is due.
    constexpr double kDueMargin = 0.001;
    if (renderer->getFrameFlag() != 0 || renderer->getTime() > playTime + kDueMargin)
        return;
    copyIntoTexture();
    {
        std::lock_guard<std::mutex> lock(mutex);
        renderer->setFrameFlag();
    }
    wake.notify_one();
}

void CDirectShowVideoPlayer::copyIntoTexture()
{
    platform::Direct3DTexture9* level = texture ? texture->getD3DTexture() : nullptr;
    D3DLOCKED_RECT locked;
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
    if (state != STATE_PLAYING || renderer->getFrameFlag() != 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!streamEnded)
            return;
    }
    // The end event: the last picture was taken.
    if (repeat) {
        rewind();
        return;
    }
    reachedEnd = true;
    state = STATE_CLOSED;
}

void CDirectShowVideoPlayer::rewind()
{
    reachedEnd = false;
    playTime = 0.0;
    if (!renderer)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        rewindRequested = true;
        streamEnded = false;
        renderer->setFrameFlag();
    }
    wake.notify_one();
}

float CDirectShowVideoPlayer::getDuration()
{
    if (!format || format->duration == AV_NOPTS_VALUE)
        return -1.0f;
    return float(double(format->duration) / AV_TIME_BASE);
}

void CDirectShowVideoPlayer::close()
{
    releaseTexture();
    stopDecoder();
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
            quitting = true;
        }
        wake.notify_one();
        decoder.join();
    }
    quitting = rewindRequested = streamEnded = decodeFailed = false;
    renderer.reset();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    videoStream = -1;
    opened = false;
}
