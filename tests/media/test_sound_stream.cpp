/*
 * Plays generated 440 Hz tones through a CSoundStream and judges it by the levels rendered from a
 * loopback device and by the position it reports. Tests write a WAV or Ogg Vorbis file, open it
 * and then move time on by hand, rendering a twentieth of a second and calling update() in turn.
 * Files that cannot be decoded must give a null stream and a warning, while an Ogg file that is
 * cut or spoilt further in must still play and come to an end.
 */
#include "media/SoundStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OggBytes.h"
#include "SoundLoopback.h"
#include "common/WarningRecorder.h"

using namespace wave_bytes;

namespace {

constexpr uint32_t FILE_RATE = 22050;

// Joins byte pairs, low byte first, so 0x34 0x12 becomes 0x1234. An odd byte at the end is dropped
// by the halved size.
std::vector<int16_t> toSamples(const Bytes& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t index = 0; index < samples.size(); ++index)
        samples[index] = int16_t(bytes[index * 2] | bytes[index * 2 + 1] << 8);
    return samples;
}

class CSoundStreamTest : public CSoundLoopbackTest {
protected:
    // `seconds` of a 440 Hz sine, as a WAV or an Ogg Vorbis file.
    std::string writeSound(const std::string& name, double seconds, uint16_t channels, bool ogg)
    {
        // The fraction of a sample is cut off: 0.6 s gives 13230 samples for each channel. Length
        // checks repeat this expression to agree with it.
        const Bytes samples = sine(uint32_t(seconds * FILE_RATE), FILE_RATE, 440.0f, channels);
        return writeWave(name, ogg ? ogg_bytes::encode(toSamples(samples), channels, FILE_RATE)
                                   : pcmWave(channels, FILE_RATE, samples));
    }

    std::shared_ptr<CSoundStream> open(const std::string& path)
    {
        return CSoundStream::open(*device.getDevice(), path);
    }

    // Plays on for `seconds`, feeding the stream as a game frame would, and
    // gives the levels of the last twentieth of a second.
    TLevels playFor(CSoundStream& stream, double seconds)
    {
        TLevels last;
        // Adding 0.5 rounds to the nearest step, so 2.05 s is 41 steps even if the product falls
        // just below. Under 0.025 s no step runs and the levels stay as constructed.
        for (int step = 0; step < int(seconds * 20.0 + 0.5); ++step) {
            last = render(OUTPUT_RATE / 20);
            stream.update();
        }
        return last;
    }
};

struct TStreamFile {
    const char* name;
    uint16_t channels;
    bool ogg;
};

TEST_F(CSoundStreamTest, PlaysWavAndOggFilesToTheirEnd)
{
    const std::vector<TStreamFile> files = {
        {"mono.wav", 1, false}, {"stereo.wav", 2, false}, {"mono.ogg", 1, true}, {"stereo.ogg", 2, true}};
    for (const TStreamFile& file : files) {
        SCOPED_TRACE(file.name);
        auto stream = open(writeSound(file.name, 0.6, file.channels, file.ogg));
        ASSERT_NE(stream, nullptr);
        // Length counts samples per channel, so the stereo files give the same 13230 as the mono
        // ones.
        EXPECT_EQ(stream->getLength(), int64_t(0.6 * FILE_RATE));
        EXPECT_EQ(stream->getChannels(), file.channels);
        EXPECT_EQ(stream->getSampleRate(), int(FILE_RATE));
        EXPECT_FALSE(stream->isPlaying());

        stream->play();
        EXPECT_TRUE(stream->isPlaying());
        const TLevels playing = playFor(*stream, 0.3);
        EXPECT_GT(playing.left, 2000.0);
        // A mono file has to reach both sides equally, just as a stereo file with the same tone in
        // both channels does.
        EXPECT_NEAR(playing.right / playing.left, 1.0, 0.05);
        EXPECT_TRUE(stream->isPlaying());

        // 0.3 s and 0.5 s make 0.8 s, past the 0.6 s file, so the last twentieth measured is
        // silence. Ending also takes the position back to 0, unlike stop().
        const TLevels ended = playFor(*stream, 0.5);
        EXPECT_FALSE(stream->isPlaying());
        EXPECT_LT(ended.left, 1.0);
        EXPECT_EQ(stream->getPosition(), 0);
    }
}

TEST_F(CSoundStreamTest, ARepeatingStreamGoesRoundAndRound)
{
    auto stream = open(writeSound("short.ogg", 0.3, 1, true));
    ASSERT_NE(stream, nullptr);
    stream->setRepeat(true);
    stream->play();
    const TLevels later = playFor(*stream, 2.05);
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_GT(later.left, 2000.0);
    // 2.05 s of a 0.3 s loop: 0.25 s into its seventh round.
    EXPECT_NEAR(double(stream->getPosition()) / FILE_RATE, 0.25, 0.01);

    // Taking the repeat away in the middle of a round lets the stream run out instead of cutting
    // it; 2.5 s leaves ample time for that.
    stream->setRepeat(false);
    playFor(*stream, 2.5);
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(CSoundStreamTest, StopHoldsThePlaceThatPlayGoesOnFrom)
{
    auto stream = open(writeSound("long.wav", 3.0, 1, false));
    ASSERT_NE(stream, nullptr);
    stream->play();
    playFor(*stream, 0.5);
    stream->stop();
    EXPECT_FALSE(stream->isPlaying());
    const int64_t stoppedAt = stream->getPosition();
    EXPECT_NEAR(double(stoppedAt) / FILE_RATE, 0.5, 0.01);
    settle();
    EXPECT_LT(playFor(*stream, 0.5).left, 1.0);
    // Exact equality: updates during the silent half second must not move the position.
    EXPECT_EQ(stream->getPosition(), stoppedAt);

    stream->play();
    EXPECT_GT(playFor(*stream, 0.5).left, 2000.0);
    // The position is 1.0 s, not 1.5 s, because the time spent stopped does not count.
    EXPECT_NEAR(double(stream->getPosition()) / FILE_RATE, 1.0, 0.01);

    // Positions are in samples, so this is 2 s. The seek happens while playing and must not stop
    // the stream; half a second later it is at 2.5 s of 3.0 s.
    stream->setPosition(FILE_RATE * 2);
    EXPECT_EQ(stream->getPosition(), FILE_RATE * 2);
    playFor(*stream, 0.5);
    EXPECT_NEAR(double(stream->getPosition()) / FILE_RATE, 2.5, 0.01);
    EXPECT_TRUE(stream->isPlaying());
}

TEST_F(CSoundStreamTest, PlaysAtItsLinearVolume)
{
    auto stream = open(writeSound("long.ogg", 2.0, 2, true));
    ASSERT_NE(stream, nullptr);
    stream->play();
    const TLevels full = playFor(*stream, 0.3);
    stream->setVolume(0.5f);
    EXPECT_EQ(stream->getVolume(), 0.5f);
    // Only the last twentieth of the 0.3 s is measured, so sound rendered soon after the change
    // does not blur the ratio.
    const TLevels half = playFor(*stream, 0.3);
    EXPECT_NEAR(half.left / full.left, 0.5, 0.03);
    stream->setVolume(0.0f);
    // Just 0.9 s of the 2 s file has gone by, so the silence comes from the volume and not from
    // the end.
    EXPECT_LT(playFor(*stream, 0.3).left, 1.0);
}

struct TBadStream {
    const char* name;
    Bytes bytes;
    // The end of the message; the test puts the class name and the quoted path before it and
    // compares the whole text.
    const char* warning;
};

TEST_F(CSoundStreamTest, RefusesFilesItCannotDecodeWithAWarning)
{
    const Bytes ogg = ogg_bytes::encode(toSamples(sine(FILE_RATE, FILE_RATE, 440.0f, 1)), 1, FILE_RATE);
    // 1200 bytes are 100 samples for each of six channels at two bytes a sample: well formed, but
    // with too many channels.
    Bytes sixChannels = pcmWave(6, FILE_RATE, Bytes(1200, 0));
    const std::vector<TBadStream> cases = {
        {"cut.ogg", Bytes(ogg.begin(), ogg.begin() + 60), "is a damaged Ogg Vorbis file"},
        {"noise.ogg", Bytes({'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8}), "is a damaged Ogg Vorbis file"},
        {"text.wav", Bytes({'h', 'e', 'l', 'l', 'o'}), "cannot be decoded"},
        {"six.wav", sixChannels, "has 6 channels at 22050 Hz; only mono and stereo are played"},
    };
    for (const TBadStream& bad : cases) {
        SCOPED_TRACE(bad.name);
        // A new recorder for each case, so the count of one covers this file alone.
        CWarningRecorder warnings;
        const std::string path = writeWave(bad.name, bad.bytes);
        EXPECT_EQ(open(path), nullptr);
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_EQ(warnings.all()[0], "CSoundDecoder: '" + path + "' " + bad.warning);
    }
    CWarningRecorder warnings;
    EXPECT_EQ(open(folder + "/missing.ogg"), nullptr);
    EXPECT_TRUE(warnings.any("cannot be decoded"));
}

TEST_F(CSoundStreamTest, AnOggFileCutShortPlaysWhatItHoldsAndEnds)
{
    // Four seconds, cut inside a page of the last quarter.
    const Bytes ogg = ogg_bytes::encode(toSamples(sine(4 * FILE_RATE, FILE_RATE, 440.0f, 1)), 1, FILE_RATE);
    // Multiplying before dividing keeps the cut at seven eighths of the bytes, roughly 3.5 s. The
    // length must therefore lie between 2 s and 4 s.
    auto stream = open(writeWave("cut.ogg", Bytes(ogg.begin(), ogg.begin() + ogg.size() * 7 / 8)));
    ASSERT_NE(stream, nullptr);
    EXPECT_GT(stream->getLength(), 2 * FILE_RATE);
    EXPECT_LT(stream->getLength(), 4 * FILE_RATE);
    stream->play();
    EXPECT_GT(playFor(*stream, 0.2).left, 2000.0);
    playFor(*stream, 4.0);
    EXPECT_FALSE(stream->isPlaying());
}

TEST_F(CSoundStreamTest, AnOggFileWithASpoiltPagePlaysOnToItsEnd)
{
    Bytes ogg = ogg_bytes::encode(toSamples(sine(2 * FILE_RATE, FILE_RATE, 440.0f, 1)), 1, FILE_RATE);
    // XOR with a value other than zero changes all 16 bytes for certain. They lie near 1.5 s, so
    // the level at 1.0 s is taken before the damage, and 2.5 s in total goes past the end.
    for (size_t index = ogg.size() * 3 / 4; index < ogg.size() * 3 / 4 + 16; ++index)
        ogg[index] ^= 0x5A;
    auto stream = open(writeWave("spoilt.ogg", ogg));
    ASSERT_NE(stream, nullptr);
    stream->play();
    EXPECT_GT(playFor(*stream, 1.0).left, 2000.0);
    playFor(*stream, 1.5);
    EXPECT_FALSE(stream->isPlaying());
}

} // namespace
