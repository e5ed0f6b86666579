/*
 * Picks a library by the file's first bytes and turns its output into 16-bit frames.
 * CSoundDecoder::open returns a ready decoder or null: each subclass opens its file, checks the
 * layout and passes it to setLayout, after which the getters are valid. Positions and lengths
 * count frames, one sample per channel, so a stereo frame takes 4 bytes.
 */
#include "media/SoundDecoder.h"

#include <cstring>
#include <fstream>

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include "engine/support/Log.h"

namespace {

// Holes (lost pages) are skipped, but a file of nothing else ends there.
constexpr int MAX_HOLES_IN_A_ROW = 16;

bool supportedLayout(const std::string& path, int channels, long sampleRate)
{
    if (channels >= 1 && channels <= 2 && sampleRate > 0)
        return true;
    logWarning("CSoundDecoder: '%s' has %d channels at %ld Hz; only mono and stereo are played", path.c_str(),
               channels, sampleRate);
    return false;
}

// A file that is missing or shorter than four bytes fails the read and counts as not Ogg, so
// libsndfile gets to judge it and any warning comes from that path.
bool startsLikeOgg(const std::string& path)
{
    char magic[4] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(magic, sizeof magic) && std::memcmp(magic, "OggS", sizeof magic) == 0;
}

class CVorbisDecoder : public CSoundDecoder {
public:
    // The decoder keeps pointers into its own state: it is opened in place.
    static std::unique_ptr<CSoundDecoder> open(const std::string& path)
    {
        std::unique_ptr<CVorbisDecoder> decoder(new CVorbisDecoder);
        if (ov_fopen(path.c_str(), &decoder->file) != 0) {
            logWarning("CSoundDecoder: '%s' is a damaged Ogg Vorbis file", path.c_str());
            return nullptr;
        }
        // Set only after ov_fopen succeeds: the destructor calls ov_clear by it, so the refusals
        // below still close the file, while a failed open is not cleared.
        decoder->opened = true;
        const vorbis_info* info = ov_info(&decoder->file, -1);
        const ogg_int64_t length = ov_pcm_total(&decoder->file, -1);
        if (length < 0) {
            logWarning("CSoundDecoder: '%s' is a damaged Ogg Vorbis file", path.c_str());
            return nullptr;
        }
        if (!supportedLayout(path, info->channels, info->rate))
            return nullptr;
        decoder->setLayout(info->channels, int(info->rate), length);
        return decoder;
    }

    ~CVorbisDecoder() override
    {
        if (opened)
            ov_clear(&file);
    }

    int read(int16_t* samples, int frames) override
    {
        char* out = reinterpret_cast<char*>(samples);
        const long frameBytes = long(getChannels()) * 2;
        const long wanted = long(frames) * frameBytes;
        long done = 0;
        int holes = 0;
        // ov_read may return far fewer bytes than asked for, so it is called until the request is
        // filled: 1024 stereo frames are 4096 bytes.
        while (done < wanted) {
            int section = 0;
            const long got = ov_read(&file, out + done, int(wanted - done), 0, 2, 1, &section);
            // OV_HOLE is negative, so the sixteenth hole in a row fails this test and leaves the
            // loop through the next one; a successful read sets the count back to 0.
            if (got == OV_HOLE && ++holes < MAX_HOLES_IN_A_ROW)
                continue;
            // A chained stream whose layout changes cannot go on in one source.
            if (got <= 0 || ov_info(&file, section)->channels != getChannels())
                break;
            holes = 0;
            done += got;
        }
        return int(done / frameBytes);
    }

    bool seek(int64_t frame) override { return ov_pcm_seek(&file, frame) == 0; }

private:
    CVorbisDecoder() = default;

    OggVorbis_File file{};
    bool opened = false;
};

class CSndfileDecoder : public CSoundDecoder {
public:
    static std::unique_ptr<CSoundDecoder> open(const std::string& path)
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (!file) {
            logWarning("CSoundDecoder: '%s' cannot be decoded", path.c_str());
            return nullptr;
        }
        // The decoder owns the handle from here on, so a refused layout closes the file through
        // the destructor.
        std::unique_ptr<CSndfileDecoder> decoder(new CSndfileDecoder(file));
        if (!supportedLayout(path, info.channels, info.samplerate))
            return nullptr;
        decoder->setLayout(info.channels, info.samplerate, info.frames);
        return decoder;
    }

    ~CSndfileDecoder() override { sf_close(file); }

    int read(int16_t* samples, int frames) override { return int(sf_readf_short(file, samples, frames)); }
    bool seek(int64_t frame) override { return sf_seek(file, frame, SEEK_SET) == frame; }

private:
    explicit CSndfileDecoder(SNDFILE* file) : file(file) {}

    SNDFILE* file;
};

} // namespace

std::unique_ptr<CSoundDecoder> CSoundDecoder::open(const std::string& path)
{
    return startsLikeOgg(path) ? CVorbisDecoder::open(path) : CSndfileDecoder::open(path);
}

void CSoundDecoder::setLayout(int channelCount, int rate, int64_t frames)
{
    channels = channelCount;
    sampleRate = rate;
    length = frames;
}
