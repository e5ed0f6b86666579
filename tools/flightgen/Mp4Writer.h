#pragma once
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct TYuvPicture;

// Writes pictures as H.264 (libx264 through libavcodec, one thread, so the
// stream is the same from run to run) in an MP4 file, with the index at the
// front so a reader needs no seek to the end before the first picture.
class CMp4Writer {
public:
    CMp4Writer(const std::string& path, int width, int height, int framesPerSecond, int bitsPerSecond);
    ~CMp4Writer();
    CMp4Writer(const CMp4Writer&) = delete;
    CMp4Writer& operator=(const CMp4Writer&) = delete;

    // False once anything failed; `error` says what.
    bool isGood() const { return error.empty(); }
    const std::string& getError() const { return error; }
    void write(const TYuvPicture& picture);
    // Drains the encoder and writes the index; nothing is written after it.
    void finish();

private:
    bool openEncoder(int width, int height, int framesPerSecond, int bitsPerSecond);
    // Sends a picture (null: the end) and writes every packet the encoder has.
    void encode(AVFrame* picture);
    void check(int result, const char* what);

    std::string path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    long long pictures = 0;
    bool headerWritten = false;
    bool finished = false;
    std::string error;
};
