#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/TextureRendererFilter.h"
#include "media/VideoPlayer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;

// Plays every video file but Ogg Theora (.ogm) through FFmpeg. A decoder
// thread of the player's own demultiplexes and decodes the file and hands each
// picture, converted to 32-bit pixels, to the main thread through the
// renderer filter's one-byte flag; the main thread's update copies a waiting
// picture into the texture once the play time (the elapsed times of the
// updates while playing) has reached the picture's time, then gives the
// buffer back. At the end of the file the last picture taken is the end event:
// with repeat the file starts again from its beginning, otherwise the player
// is finished (state 4) and its next play starts again from the beginning.
//
// The sound track is not played. A file that cannot be opened, holds no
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
    void decodeLoop();
    // Decoder thread: the next picture into `frame`; false at the end of the
    // file or on an error (then `decodeFailed` is set).
    bool decodeNext();
    double frameSeconds() const;
    void takeFrame();
    void copyIntoTexture();
    void finishStream();
    // Asks the decoder thread to start again from the file's beginning.
    void rewind();
    void fail(const std::string& text);
    void stopDecoder();

    int32_t volume = 0;
    int framesShown = 0;
    double playTime = 0.0;
    bool opened = false;
    std::unique_ptr<CTextureRendererFilter> renderer;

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
    bool streamEnded = false;
    bool decodeFailed = false;
    std::string decodeError;
    std::thread decoder;
};
