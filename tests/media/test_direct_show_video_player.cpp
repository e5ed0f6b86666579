#include "media/DirectShowVideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "OggBytes.h"
#include "TheoraBytes.h"
#include "VideoFixture.h"
#include "media/TheoraVideoPlayer.h"

namespace {

constexpr float kFrame = 0.04f;

class DirectShowVideoPlayer : public VideoFixture {
protected:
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
        const int before = player.getFramesShown();
        player.update(elapsed);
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
    for (int update = 0; update < 40 && theoraLumas.size() < 4; ++update) {
        const int before = theora.getFramesDecoded();
        theora.update(kFrame);
        if (theora.getFramesDecoded() != before)
            theoraLumas.push_back(shownLuma(theora));
    }
    ASSERT_EQ(theoraLumas.size(), 4u);

    auto player = openClip("same.ogv", clip);
    ASSERT_NE(player->getTexture(), nullptr);
    EXPECT_EQ(player->getVideoWidth(), 32);
    EXPECT_NEAR(player->getDuration(), 0.16f, 0.05f);
    player->play();
    ASSERT_TRUE(nextPicture(*player, 0.0f));
    EXPECT_NEAR(shownLuma(*player), theoraLumas[0], 3);
    for (size_t frame = 1; frame < 4; ++frame) {
        // No picture before its time, however long the decoder had.
        player->update(kFrame / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player->update(0.0f);
        EXPECT_EQ(player->getFramesShown(), int(frame)) << "frame " << frame;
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
        for (int step = 0; step < 6 && nextPicture(*player, kFrame); ++step)
            shown.push_back(shownLuma(*player));
        if (repeat) {
            ASSERT_EQ(shown.size(), 6u);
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
    player->update(1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    player->update(1.0f);
    EXPECT_EQ(player->getFramesShown(), 2);
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PAUSED);
    player->stop();
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_STOPPED);
    player->play();
    ASSERT_TRUE(nextPicture(*player, 0.0f));
    EXPECT_NEAR(shownLuma(*player), 40, 3);
}

TEST_F(DirectShowVideoPlayer, BadFilesAreReportedOnceAndEndThePlayer)
{
    const std::vector<uint8_t> good = theora_bytes::encode(fourGreys());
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
        ASSERT_EQ(warnings.all().size(), 1u) << bad.name;
        EXPECT_TRUE(warnings.any(bad.warning)) << bad.name << ": " << warnings.all()[0];
        EXPECT_TRUE(warnings.any("CDirectShowVideoPlayer")) << bad.name;
        EXPECT_EQ(player->getTexture(), nullptr) << bad.name;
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
    sound->update(0.1f);
    EXPECT_EQ(sound->getState(), CVideoPlayer::STATE_PLAYING);
    EXPECT_FALSE(sound->getHasFrame());
}

// A decoded picture of a size and a flat grey.
struct TFrame {
    AVFrame* frame = av_frame_alloc();
    TFrame(int width, int height, uint8_t luma)
    {
        frame->width = width;
        frame->height = height;
        frame->format = AV_PIX_FMT_YUV420P;
        if (av_frame_get_buffer(frame, 0) < 0)
            return;
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? height : (height + 1) / 2;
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
    const uint8_t* last = filter.getPixels() + (size_t(70) * 33 - 1) * 4;
    EXPECT_NEAR(last[0], 200 * 255 / 219 - 16 * 255 / 219, 3);
    EXPECT_EQ(last[3], 255);
    filter.setFrameFlag();
    EXPECT_FALSE(filter.renderFrame(*huge.frame, 0.58));
    EXPECT_EQ(filter.getFrameFlag(), 1);
    EXPECT_EQ(filter.getWidth(), 70);
}

} // namespace
