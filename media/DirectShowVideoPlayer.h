#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/SoundStream.h"
#include "media/TextureRendererFilter.h"
#include "media/VideoPlayer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

// Plays every video file but Ogg Theora (.ogm) through FFmpeg. A decoder
// thread of the player's own demultiplexes and decodes the file and hands each
// picture, converted to 32-bit pixels, to the main thread through the
// renderer filter's one-byte flag; the main thread's update shows the picture
// due at the play time (the elapsed times of the updates while playing),
// waiting for the decoder when that picture is still being decoded, and the
// pictures the play time has passed are dropped unseen, so a slow game loop
// sees the clip at its own pace, not in slow motion. At the end of the file,
// once the play time has passed the last picture, comes the end event: with
// repeat the file starts again from its beginning, otherwise the player is
// finished (state 4) and its next play starts again from the beginning.
//
// The sound track plays through the game's sound device as a stream fed on
// each update, from the start whenever the pictures start again; with audio
// only there are no pictures and the play time alone ends the clip at its
// duration, with the same end event. A file that cannot be opened, holds no
// video stream, or whose pictures cannot be decoded or are refused is
// reported once and ends the player (state 4).
class CDirectShowVideoPlayer : public CVideoPlayer {
public:
    CDirectShowVideoPlayer(CTextureManager& textures, bool repeat, bool audioOnly);
    ~CDirectShowVideoPlayer() override;

    using CVideoPlayer::open;
    CVideoTexture* getTexture() override;
    void setVolume(int32_t volume) override;
    void play() override;
    void stop() override;
    void pause() override;
    void update(float elapsedSeconds) override;
    void close() override;
    void open() override;
    float getDuration() override;

    bool getReachedEnd() const { return reachedEnd; }
    int getFramesShown() const { return framesShown; }

private:
    bool openDecoder(const std::string& file);
    void openSound(const std::string& file);
    void endOfClip();
    void decodeLoop();
    // Decoder thread: the next picture into `frame`; false at the end of the
    // file or on an error (then `decodeFailed` is set).
    bool decodeNext();
    double frameSeconds() const;
    // Whether a later picture is due at `clock`.
    bool isPassed(double pictureSeconds, double clock) const;
    bool takeDuePicture();
    void copyIntoTexture();
    void finishStream();
    // Asks the decoder thread to start again from the file's beginning.
    void rewind();
    void fail(const std::string& text);
    void stopDecoder();

    int32_t volume = 0;
    int framesShown = 0;
    double playTime = 0.0;
    // The time of the picture after the one shown last.
    double nextPictureSeconds = 0.0;
    // From the stream's frame rate; 0 when it gives none (then nothing is dropped).
    double pictureDuration = 0.0;
    // Elapsed times arrive as floats: a picture due within a millisecond is due.
    static constexpr double kDueMargin = 0.001;
    bool opened = false;
    std::unique_ptr<CTextureRendererFilter> renderer;
    // The sound track; null without one or without a sound device.
    std::shared_ptr<CSoundStream> sound;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int videoStream = -1;

    // Shared with the decoder thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable wake;
    bool quitting = false;
    bool rewindRequested = false;
    // The play time as of the last update, for the decoder's drops.
    double dueTime = 0.0;
    bool streamEnded = false;
    bool decodeFailed = false;
    std::string decodeError;
    std::thread decoder;
};
