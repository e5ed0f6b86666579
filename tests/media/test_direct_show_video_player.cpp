/*
 * Tests a video player whose pictures come from a decoder thread, while the seconds passed to
 * update decide when each one is due. Clips are encoded in memory with a known grey per picture,
 * written to a file and opened, so the luma read back from the texture tells which picture is
 * showing. The sound tests add a game instance with a loopback output device and measure the level
 * rendered from it after each update. The last test leaves the player out and hands frames
 * straight to the renderer filter.
 */
#include "media/DirectShowVideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "OggBytes.h"
#include "SoundLevels.h"
#include "TheoraBytes.h"
#include "VideoFixture.h"
#include "WaveBytes.h"
#include "game/Game.h"
#include "media/DirectSound.h"
#include "media/SoundManager.h"
#include "media/TheoraVideoPlayer.h"
#include "platform/SoundDevice.h"

namespace {

// One picture's time at twenty-five a second, so the four greys last 4 * 0.04 = 0.16 s.
constexpr float kFrame = 0.04f;

class DirectShowVideoPlayer : public VideoFixture {
protected:
    // The file is opened but not started; each test calls play itself, so it can look at the
    // state, texture and warnings that open alone leaves behind.
    std::unique_ptr<CDirectShowVideoPlayer> openClip(const std::string& name, const std::vector<uint8_t>& bytes, bool repeat = false,
                                                     bool audioOnly = false)
    {
        auto player = std::make_unique<CDirectShowVideoPlayer>(*textures, repeat, audioOnly);
        player->open(writeFile(name, bytes));
        return player;
    }

    // One update of `elapsed` game seconds, then updates of none until the
    // decoder thread has handed over a picture that is due (the wait is for
    // the thread, never for the game clock); false when none comes or the
    // player stops playing.
    static bool nextPicture(CDirectShowVideoPlayer& player, float elapsed)
    {
        // The count is taken before the first update, because that update may already show the
        // picture and the loop must then not wait at all.
        const int before = player.getFramesShown();
        player.update(elapsed);
        // At least 30 seconds of real time are allowed, in steps of a millisecond. Leaving
        // STATE_PLAYING ends the wait at once, so the end of a clip returns false without running
        // into that limit.
        for (int wait = 0; wait < 30000 && player.getFramesShown() == before && player.getState() == CVideoPlayer::STATE_PLAYING;
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            player.update(0.0f);
        }
        return player.getFramesShown() != before;
    }
};

TEST_F(DirectShowVideoPlayer, ShowsTheSamePicturesAsTheTheoraPlayerAtTheirTimes)
{
    const std::vector<uint8_t> clip = theora_bytes::encode(fourGreys());
    CTheoraVideoPlayer theora(*textures, false);
    theora.open(writeFile("same.ogm", clip));
    theora.play();
    std::vector<int> theoraLumas;
    // Several updates may pass without a new picture, so the loop counts pictures and gives up
    // after 40 updates rather than hanging.
    for (int update = 0; update < 40 && theoraLumas.size() < 4; ++update) {
        const int before = theora.getFramesDecoded();
        theora.update(kFrame);
        if (theora.getFramesDecoded() != before)
            theoraLumas.push_back(shownLuma(theora));
    }
    ASSERT_EQ(theoraLumas.size(), 4u);

    // The bytes are the same as above and only the file name differs, so a difference in luma
    // comes from the players and not from the encoding.
    auto player = openClip("same.ogv", clip);
    ASSERT_NE(player->getTexture(), nullptr);
    EXPECT_EQ(player->getVideoWidth(), 32);
    EXPECT_NEAR(player->getDuration(), 0.16f, 0.05f);
    player->play();
    // The first picture is due at time zero, so no game time has to pass for it.
    ASSERT_TRUE(nextPicture(*player, 0.0f));
    EXPECT_NEAR(shownLuma(*player), theoraLumas[0], 3);
    for (size_t frame = 1; frame < 4; ++frame) {
        // No picture before its time, however long the decoder had.
        player->update(kFrame / 2);
        // The pause gives the decoder thread time to have the next picture ready. The clock stands
        // half a picture short of it, so the update of zero seconds must still leave the count
        // alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player->update(0.0f);
        EXPECT_EQ(player->getFramesShown(), int(frame)) << "frame " << frame;
        // The second half step brings the clock to the picture's time, 0.02 + 0.02 = 0.04 s after
        // the one before.
        ASSERT_TRUE(nextPicture(*player, kFrame / 2)) << "frame " << frame;
        EXPECT_NEAR(shownLuma(*player), theoraLumas[frame], 3) << "frame " << frame;
    }
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(DirectShowVideoPlayer, TheEndFinishesThePlayerOrStartsTheFileAgain)
{
    const std::vector<uint8_t> clip = theora_bytes::encode(fourGreys());
    for (bool repeat : {false, true}) {
        auto player = openClip("end.ogv", clip, repeat);
        player->play();
        std::vector<int> shown;
        // Six steps are more than the four pictures of the clip. Without repeat the fifth call
        // finds the player closed and ends the loop with four lumas; with repeat the fifth and
        // sixth pictures come from the second round.
        for (int step = 0; step < 6 && nextPicture(*player, step == 0 ? 0.0f : kFrame); ++step)
            shown.push_back(shownLuma(*player));
        if (repeat) {
            ASSERT_EQ(shown.size(), 6u);
            // Index 4 is the fifth picture shown, which is the clip's first again, with luma 40.
            EXPECT_NEAR(shown[4], 40, 3);
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PLAYING);
        } else {
            EXPECT_EQ(shown.size(), 4u);
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED);
            EXPECT_TRUE(player->getReachedEnd());
            // The next play starts again from the beginning.
            player->play();
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PLAYING);
            ASSERT_TRUE(nextPicture(*player, 0.0f));
            EXPECT_NEAR(shownLuma(*player), 40, 3);
        }
        player->close();
    }
}

TEST_F(DirectShowVideoPlayer, PauseHoldsThePictureAndStopGoesBackToTheStart)
{
    auto player = openClip("pause.ogv", theora_bytes::encode(fourGreys()));
    player->play();
    ASSERT_TRUE(nextPicture(*player, 0.0f));
    ASSERT_TRUE(nextPicture(*player, kFrame));
    player->pause();
    // Two updates of a second each would carry a running clock far past the 0.16 s clip, so a
    // count still at 2 shows that the clock stands still during a pause.
    player->update(1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player->update(1.0f);
    EXPECT_EQ(player->getFramesShown(), 2);
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PAUSED);
    player->stop();
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_STOPPED);
    player->play();
    // No time is added here, so luma 40 can only come from a clock and a decoder that both went
    // back to the start; going on from the pause would show a later grey.
    ASSERT_TRUE(nextPicture(*player, 0.0f));
    EXPECT_NEAR(shownLuma(*player), 40, 3);
}

TEST_F(DirectShowVideoPlayer, BadFilesAreReportedOnceAndEndThePlayer)
{
    const std::vector<uint8_t> good = theora_bytes::encode(fourGreys());
    // The third file is sound that decodes well, but it is opened as a video. It is refused for
    // having no picture, with another warning than bytes that are no media file at all.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
    } cases[] = {
        {"empty", {}, "cannot be read as a video file"},
        {"text", std::vector<uint8_t>(300, 'x'), "cannot be read as a video file"},
        {"sound only", ogg_bytes::encode(std::vector<int16_t>(4000, 0), 1, 22050), "Invalid format of file"},
    };
    for (const auto& bad : cases) {
        warnings.clear();
        auto player = openClip("bad.ogv", bad.bytes);
        EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED) << bad.name;
        // This has to be an ASSERT, since the message below reads the first warning and would
        // index an empty list.
        ASSERT_EQ(warnings.all().size(), 1u) << bad.name;
        EXPECT_TRUE(warnings.any(bad.warning)) << bad.name << ": " << warnings.all()[0];
        EXPECT_TRUE(warnings.any("CDirectShowVideoPlayer")) << bad.name;
        EXPECT_EQ(player->getTexture(), nullptr) << bad.name;
        // A player that failed to open stays closed: play and update neither revive it nor add a
        // second warning.
        player->play();
        player->update(1.0f);
        EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED) << bad.name;
        EXPECT_EQ(warnings.all().size(), 1u) << bad.name;
    }
    // Sound alone needs no picture: no texture, nothing to draw.
    warnings.clear();
    auto sound = openClip("sound.ogg", ogg_bytes::encode(std::vector<int16_t>(4000, 0), 1, 22050), false, true);
    EXPECT_TRUE(warnings.all().empty());
    EXPECT_EQ(sound->getTexture(), nullptr);
    sound->play();
    // 4000 samples at 22050 Hz last about 0.18 s, so after 0.1 s the sound is still playing.
    sound->update(0.1f);
    EXPECT_EQ(sound->getState(), CVideoPlayer::STATE_PLAYING);
    EXPECT_FALSE(sound->getHasFrame());
}

// The pictures follow the game's clock: with a slow game loop the picture
// due at the clock's time shows, and those passed in between are dropped
// unseen.
TEST_F(DirectShowVideoPlayer, ShowsThePictureDueAtTheClocksTimeAndDropsThePassedOnes)
{
    // Fifty pictures make two seconds. Their greys rise by 4 from 20 to 216, which still fits a
    // byte and leaves room to tell neighbours apart after lossy coding.
    theora_bytes::TClip clip;
    for (int picture = 0; picture < 50; ++picture)
        clip.lumas.push_back(uint8_t(20 + 4 * picture));
    auto player = openClip("pace.ogv", theora_bytes::encode(clip));
    player->play();
    // Ten game frames a second over a clip of twenty-five pictures a second.
    for (int update = 1; update < 20; ++update) {
        SCOPED_TRACE("update " + std::to_string(update));
        player->update(0.1f);
        // The first update reaches 0.1 s, where 25 / 10 rounds down to picture 2, the one due at
        // 0.08 s; picture 3 is not due until 0.12 s.
        const int due = update * 25 / 10;
        // Turns the luma back into a picture number. Adding 2 before dividing by 4 allows for
        // coding error: picture 2 has luma 28, and 26 to 29 all give 2.
        EXPECT_EQ((shownLuma(*player) - 20 + 2) / 4, due);
        EXPECT_EQ(player->getFramesShown(), update) << "one picture copied an update";
    }
    player->update(0.1f);
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED) << "over at two seconds";
    EXPECT_TRUE(player->getReachedEnd());
}

// The sound track plays through the game's sound device, at the volume set,
// and a clip of sound alone ends with its event when its time is up.
class DirectShowVideoPlayerSound : public DirectShowVideoPlayer {
protected:
    static constexpr int kOutputRate = 44100;

    void SetUp() override
    {
        DirectShowVideoPlayer::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be asked for here before going on.
        if (HasFatalFailure())
            return;
        // The order matters: the sound manager is reached through the game instance, and the
        // device through the sound manager once it is initialized.
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        CGame::instance()->getSoundManager()->initialize(platform::SoundDevice::openLoopback(kOutputRate));
        ASSERT_NE(output(), nullptr);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, so the game goes while the base fixture still
        // stands.
        CGame::destroyInstance();
        DirectShowVideoPlayer::TearDown();
    }

    static platform::SoundDevice* output() { return CGame::instance()->getSoundManager()->getDevice()->getDevice(); }
    // The level heard over the next game frame of `seconds`, after updating the player.
    static double heard(CDirectShowVideoPlayer& player, float seconds = 0.1f)
    {
        player.update(seconds);
        // Renders as much sound as the update moved the clock, 4410 frames for 0.1 s, which keeps
        // the sound output in step with game time.
        return renderLevels(*output(), int(kOutputRate * seconds)).left;
    }
    std::string writeTone(const std::string& name, double seconds)
    {
        constexpr uint32_t rate = 22050;
        return writeFile(name, wave_bytes::pcmWave(1, rate, wave_bytes::sine(uint32_t(seconds * rate), rate, 440.0f, 1)));
    }

    // A clip of pictures and a tone together, as one Matroska file.
    std::string writeClipWithTone(const std::string& name)
    {
        // A second of pictures, each its own grey (a picture like the one
        // before it would be coded as none).
        theora_bytes::TClip clip;
        for (int picture = 0; picture < 25; ++picture)
            clip.lumas.push_back(uint8_t(20 + 4 * picture));
        const std::string pictures = writeFile(name + ".pictures.ogv", theora_bytes::encode(clip));
        // 22050 samples at 22050 Hz are one second of tone, as long as the 25 pictures.
        const std::string tone = writeFile(
            name + ".tone.ogg", ogg_bytes::encodeWaveSamples(wave_bytes::sine(22050, 22050, 440.0f, 1), 1, 22050));
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(mux({pictures, tone}, path));
        return path;
    }

    // Copies the one stream of each input into one file.
    static bool mux(const std::vector<std::string>& inputs, const std::string& path)
    {
        AVFormatContext* out = nullptr;
        if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.c_str()) < 0)
            return false;
        std::vector<AVFormatContext*> ins;
        bool good = true;
        for (const std::string& input : inputs) {
            AVFormatContext* in = nullptr;
            // After a failure the && skips the calls for the inputs that follow, and their null
            // pointers are still pushed; avformat_close_input accepts those during the cleanup.
            good = good && avformat_open_input(&in, input.c_str(), nullptr, nullptr) >= 0 &&
                   avformat_find_stream_info(in, nullptr) >= 0;
            ins.push_back(in);
            AVStream* stream = good ? avformat_new_stream(out, nullptr) : nullptr;
            good = stream && avcodec_parameters_copy(stream->codecpar, in->streams[0]->codecpar) >= 0;
            // A codec tag belongs to the container it was read from. Zero lets the Matroska muxer
            // choose its own.
            if (good)
                stream->codecpar->codec_tag = 0;
        }
        // The header is written after all streams have been added, and it may change their time
        // bases. The packets are therefore rescaled only afterwards, with the values the muxer
        // settled on.
        good = good && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
        AVPacket* packet = av_packet_alloc();
        for (size_t i = 0; good && i < ins.size(); ++i) {
            while (av_read_frame(ins[i], packet) >= 0) {
                packet->stream_index = int(i);
                av_packet_rescale_ts(packet, ins[i]->streams[0]->time_base, out->streams[i]->time_base);
                // The inputs are read one after the other, but the interleaving call queues
                // packets and writes them in time order. It also takes over the packet's
                // reference, so no unref is needed before the next read. Putting good last keeps
                // an earlier failure from being overwritten.
                good = av_interleaved_write_frame(out, packet) >= 0 && good;
            }
        }
        // Also writes out the packets still queued for interleaving.
        good = good && av_write_trailer(out) >= 0;
        av_packet_free(&packet);
        for (AVFormatContext*& in : ins)
            avformat_close_input(&in);
        // avformat_free_context does not close the output file, so this comes first.
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
        return good;
    }
};

TEST_F(DirectShowVideoPlayerSound, TheSoundTrackIsHeardAtTheVolumeSet)
{
    const struct {
        const char* what;
        bool audioOnly;
    } cases[] = {{"a video", false}, {"its sound alone", true}};
    const std::string file = writeClipWithTone("tone.mkv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = std::make_unique<CDirectShowVideoPlayer>(*textures, false, c.audioOnly);
        player->open(file);
        ASSERT_EQ(player->getTexture() == nullptr, c.audioOnly);
        player->play();
        // A tenth of a second is rendered and its level dropped here, and again after the volume
        // change and the pause, so each level compared comes from the stretch after that.
        heard(*player);
        const double full = heard(*player);
        EXPECT_GT(full, 1000.0);
        // The volume counts in hundredths of a decibel: -2000 is -20 dB, an amplitude of
        // 10^(-20/20) = 0.1 of the full one.
        player->setVolume(-2000);
        heard(*player);
        EXPECT_NEAR(heard(*player) / full, 0.1, 0.02) << "-20 dB";
        player->pause();
        heard(*player);
        EXPECT_LT(heard(*player), 1.0) << "paused";
        player->close();
    }
}

TEST_F(DirectShowVideoPlayerSound, ASoundAloneEndsWithItsEventWhenItsTimeIsUp)
{
    const std::string tone = writeTone("short.wav", 0.4);
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeating" : "once");
        CDirectShowVideoPlayer player(*textures, repeat, true);
        player.open(tone);
        player.play();
        EXPECT_GT(heard(player), 1000.0);
        for (int update = 2; update <= 3; ++update)
            heard(player);
        EXPECT_EQ(player.getState(), CVideoPlayer::STATE_PLAYING) << "0.3 s in";
        // The fourth update of 0.1 s brings the clock to 0.4 s, the length of the tone.
        heard(player);
        if (!repeat) {
            EXPECT_EQ(player.getState(), CVideoPlayer::STATE_CLOSED) << "0.4 s in";
            EXPECT_TRUE(player.getReachedEnd());
            heard(player);
            EXPECT_LT(heard(player), 1.0);
            continue;
        }
        // Thirty updates make 3 s, seven and a half times the tone, so it must have started again
        // several times to be heard still.
        for (int update = 5; update <= 30; ++update)
            heard(player);
        EXPECT_EQ(player.getState(), CVideoPlayer::STATE_PLAYING) << "3 s in";
        EXPECT_GT(heard(player), 1000.0) << "starting again";
    }
}

// A decoded picture of a size and a flat grey.
struct TFrame {
    // Owned by this struct and freed in the destructor, also when no buffer could be had for it.
    AVFrame* frame = av_frame_alloc();
    TFrame(int width, int height, uint8_t luma)
    {
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_YUV420P;
        // Size and format must be set before this call, which works out the planes from them. On
        // failure there are no planes to fill.
        if (av_frame_get_buffer(frame, 0) < 0)
            return;
        for (int plane = 0; plane < 3; ++plane) {
            // The two colour planes of 4:2:0 have half the rows, rounded up: 33 rows of luma go
            // with 17 of colour.
            const int rows = plane == 0 ? height : (height + 1) / 2;
            // Fills whole lines with their padding. Colour at 128 is neutral, so the picture
            // converts to a pure grey.
            std::fill(frame->data[plane], frame->data[plane] + size_t(frame->linesize[plane]) * size_t(rows),
                      plane == 0 ? luma : 128);
        }
    }
    ~TFrame() { av_frame_free(&frame); }
};

TEST(TextureRendererFilter, EveryPictureGetsABufferOfItsOwnSizeOrIsRefused)
{
    CTextureRendererFilter filter;
    EXPECT_EQ(filter.getFrameFlag(), 0);
    // The flag asks for a picture: taking one clears it, and it must be set again before each
    // frame.
    filter.setFrameFlag();
    TFrame small(16, 8, 100), large(70, 33, 200), huge(CTextureRendererFilter::MAX_FRAME_SIDE + 1, 16, 50);
    ASSERT_TRUE(filter.renderFrame(*small.frame, 0.5));
    EXPECT_EQ(filter.getFrameFlag(), 0);
    EXPECT_EQ(filter.getWidth(), 16);
    EXPECT_DOUBLE_EQ(filter.getTime(), 0.5);
    filter.setFrameFlag();
    // A larger picture after a smaller one fills a larger buffer, to its last pixel.
    ASSERT_TRUE(filter.renderFrame(*large.frame, 0.54));
    EXPECT_EQ(filter.getWidth(), 70);
    EXPECT_EQ(filter.getHeight(), 33);
    // Four bytes a pixel and rows without padding put the last pixel at (70 * 33 - 1) * 4 = 9236.
    const uint8_t* last = filter.getPixels() + (size_t(70) * 33 - 1) * 4;
    // Video luma runs from 16 to 235 and is stretched to 0 to 255, so 200 becomes about 214.
    EXPECT_NEAR(last[0], 200 * 255 / 219 - 16 * 255 / 219, 3);
    EXPECT_EQ(last[3], 255);
    filter.setFrameFlag();
    EXPECT_FALSE(filter.renderFrame(*huge.frame, 0.58));
    // A refused frame leaves the request standing and the size of the last good picture in place.
    EXPECT_EQ(filter.getFrameFlag(), 1);
    EXPECT_EQ(filter.getWidth(), 70);
}

} // namespace
