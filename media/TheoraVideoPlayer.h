#pragma once
#include <cstdio>
#include <string>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include "media/VideoPlayer.h"

// Plays the Theora video stream of an Ogg file (.ogm), silently, decoding on
// the main thread inside update: the file is read in 4096-byte chunks, at most
// one picture is decoded and converted into the texture per update, and
// pictures are paced by the stream's frame rate on the elapsed times the owner
// passes (never more than two frames of catching up after a stall).
//
// A file that cannot be read as a Theora stream (none among its first
// streams, damaged or missing headers, a picture size or frame rate no
// stream has, a damaged picture) is reported once; the player is then closed
// (state 4) and its update does nothing. The file is named by a screen or a
// script and is only opened inside the game's folder.
class CTheoraVideoPlayer : public CVideoPlayer {
public:
    // Bytes read from the file at a time.
    static constexpr int CHUNK_BYTES = 4096;
    // Pictures larger than this on a side are refused: no texture holds them.
    static constexpr unsigned MAX_PICTURE_SIDE = 4096;

    CTheoraVideoPlayer(CTextureManager& textures, bool repeat);
    ~CTheoraVideoPlayer() override;

    using CVideoPlayer::open;
    void play() override;
    void stop() override;
    void pause() override;
    void update(float elapsedSeconds) override;
    void close() override;
    void open() override;

    bool isReady() const { return ready; }
    const std::string& getErrorText() const { return errorText; }
    int getFramesDecoded() const { return framesDecoded; }
    float getFrameDuration() const { return frameDuration; }
    float getFrameTimer() const { return frameTimer; }
    float getTotalTime() const { return totalTime; }

private:
    int readData();
    void queuePage();
    void uploadFrame();
    bool findTheoraStream();
    bool readHeaders();
    bool checkStreamInfo();
    bool decodePicture();
    void readMoreData();
    // Reports the error once, frees the decoder and file and closes.
    void fail(const std::string& text);
    void releaseDecoder();

    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state theoraStream;
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_packet packet;
    long dataStart = 0;
    int framesDecoded = 0;
    float frameDuration = 0.0f;
    float frameTimer = 0.0f;
    float totalTime = 0.0f;
    bool ready = false;
    int headers = 0;
    std::string errorText;
    FILE* file = nullptr;
    // Which of the library states hold memory to clear.
    bool syncInitialised = false;
    bool streamInitialised = false;
    bool infoInitialised = false;
};
