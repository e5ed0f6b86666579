#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Decodes a sound file into 16-bit interleaved samples of one or two
// channels: Ogg Vorbis through libvorbisfile, anything else libsndfile reads
// (WAV above all). A file that cannot be decoded is refused with a warning;
// damage found while decoding ends the sound there.
class CSoundDecoder {
public:
    // Null, with a warning, when neither library takes the file.
    static std::unique_ptr<CSoundDecoder> open(const std::string& path);
    CSoundDecoder(const CSoundDecoder&) = delete;
    CSoundDecoder& operator=(const CSoundDecoder&) = delete;
    virtual ~CSoundDecoder() = default;

    int getChannels() const { return channels; }
    int getSampleRate() const { return sampleRate; }
    // In frames.
    int64_t getLength() const { return length; }
    // Up to `frames` frames; fewer only at the end (or where damage ends it).
    virtual int read(int16_t* samples, int frames) = 0;
    virtual bool seek(int64_t frame) = 0;

protected:
    CSoundDecoder() = default;
    void setLayout(int channelCount, int rate, int64_t frames);

private:
    int channels = 0;
    int sampleRate = 0;
    int64_t length = 0;
};
