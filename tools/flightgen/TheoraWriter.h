#pragma once
#include <cstdio>
#include <string>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

struct TYuvPicture;

// Writes pictures as the Theora video stream of an Ogg file: the three
// headers first (the identification header alone on the first page, as
// players look for it there), then every picture's packet, each page flushed
// as soon as it holds one, so a reader never waits long for a picture.
// Pictures must be of the size given at construction, whose sides are
// multiples of 16 (the encoded size is the picture's, no border).
class CTheoraWriter {
public:
    CTheoraWriter(const std::string& path, int width, int height, int framesPerSecond, int bitsPerSecond);
    ~CTheoraWriter();
    CTheoraWriter(const CTheoraWriter&) = delete;
    CTheoraWriter& operator=(const CTheoraWriter&) = delete;

    // False once anything failed (the file, the encoder, a write).
    bool isGood() const { return good; }
    void write(const TYuvPicture& picture, bool last);
    // Closes the file; answers isGood. Nothing is written after it.
    bool close();

private:
    void writeHeaders();
    void flushPages();

    FILE* file = nullptr;
    th_info info;
    th_comment comment;
    th_enc_ctx* encoder = nullptr;
    ogg_stream_state stream;
    bool good = false;
};
