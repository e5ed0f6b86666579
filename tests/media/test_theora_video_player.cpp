/*
 * Drives a CTheoraVideoPlayer with small clips encoded in memory and written to a file, moving its
 * clock by hand through update(). Since each frame of the main test clip has its own grey, the
 * brightness shown tells which frame was decoded, and the count of decoded frames tells when.
 * Opening does not start playback: play() has to come first, and a file that fails to open leaves
 * the player closed, whatever is called afterwards.
 */
#include "media/TheoraVideoPlayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OggBytes.h"
#include "TheoraBytes.h"
#include "VideoFixture.h"

namespace {

// Shorter than the 0.04 s frames of the clips, so several updates pass between pictures.
constexpr float kUpdate = 0.016f;

// The page header's 27 bytes, its segment table and the body the table sizes.
size_t firstPageBytes(const std::vector<uint8_t>& bytes)
{
    // Byte 26 holds the number of segments, and that many length bytes follow the header. A page
    // with one segment of 42 bytes is 27 + 1 + 42 = 70 bytes long. The input must hold at least
    // the whole header and table.
    size_t size = 27 + bytes[26];
    for (size_t segment = 0; segment < bytes[26]; ++segment)
        size += bytes[27 + segment];
    return size;
}

class TheoraVideoPlayer : public VideoFixture {
protected:
    // Opens the clip but does not play it. A failed open still returns the player, so tests check
    // isReady() themselves.
    std::unique_ptr<CTheoraVideoPlayer> openClip(const std::vector<uint8_t>& bytes, bool repeat = false)
    {
        auto player = std::make_unique<CTheoraVideoPlayer>(*textures, repeat);
        player->open(writeFile("clip.ogm", bytes));
        return player;
    }

    // Updates until a picture is decoded (at most `limit` updates); answers
    // the updates it took.
    int updateToNextPicture(CTheoraVideoPlayer& player, float elapsed = kUpdate, int limit = 20)
    {
        // Compares with the count at entry, so pictures decoded earlier do not matter. If the
        // limit runs out the answer is -1, which the callers' checks for more than 0 catch; 20
        // updates of 0.016 s cover 0.32 s, or eight frames.
        const int before = player.getFramesDecoded();
        for (int count = 1; count <= limit; ++count) {
            player.update(elapsed);
            if (player.getFramesDecoded() != before)
                return count;
        }
        return -1;
    }
};

TEST_F(TheoraVideoPlayer, OpensWithoutPlayingAndShowsEveryFrameInOrder)
{
    auto player = openClip(theora_bytes::encode(fourGreys()));
    ASSERT_TRUE(player->isReady()) << player->getErrorText();
    EXPECT_NE(player->getState(), CVideoPlayer::STATE_PLAYING);
    EXPECT_FLOAT_EQ(player->getFrameDuration(), 0.04f);
    EXPECT_EQ(player->getDuration(), -1.0f);
    // A whole second passes before play(), and it must neither decode a picture nor count towards
    // the first one.
    player->update(1.0f);
    EXPECT_EQ(player->getFramesDecoded(), 0);
    EXPECT_FALSE(player->getHasFrame());

    player->play();
    std::vector<int> shown;
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_GT(updateToNextPicture(*player), 0) << "frame " << frame;
        shown.push_back(shownLuma(*player));
    }
    EXPECT_TRUE(player->getHasFrame());
    const std::vector<int> expected = {40, 90, 140, 190};
    // The encoding is lossy, so a grey may be off by 2; the frames are 50 apart and cannot be
    // mistaken for each other.
    for (size_t frame = 0; frame < 4; ++frame)
        EXPECT_NEAR(shown[frame], expected[frame], 2) << "frame " << frame;
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(TheoraVideoPlayer, PicturesArePacedByTheFrameRateOnTheGameClock)
{
    theora_bytes::TClip clip;
    // Twelve frames are enough for the eleven pictures taken here (one, eight and two), so the
    // clip does not end during the test.
    clip.lumas.assign(12, 100);
    auto player = openClip(theora_bytes::encode(clip));
    ASSERT_TRUE(player->isReady());
    player->play();
    ASSERT_GT(updateToNextPicture(*player), 0);
    // 0.04 s frames with 0.016 s updates: a picture every second or third update.
    for (int frame = 0; frame < 8; ++frame) {
        // Five updates make 0.08 s, exactly two frames, so the pace alternates between two and
        // three. Which comes first depends on rounding, so either is accepted.
        const int updates = updateToNextPicture(*player);
        EXPECT_TRUE(updates == 2 || updates == 3) << "frame " << frame << " took " << updates << " updates";
    }
    // A stall of a second catches up at most two frames: one picture now,
    // the next at the following update, then the pace again.
    const int before = player->getFramesDecoded();
    player->update(1.0f);
    EXPECT_EQ(player->getFramesDecoded(), before + 1);
    // A timer below zero is time still owed. A second would owe 25 frames, but the debt is held to
    // one frame of 0.04 s, with a little room for float rounding.
    EXPECT_GE(player->getFrameTimer(), -0.04f - 1e-5f);
    EXPECT_LT(player->getFrameTimer(), 0.0f);
    // No time passes here, so this picture can only come from the debt left by the stall.
    player->update(0.0f);
    EXPECT_EQ(player->getFramesDecoded(), before + 2);
    // The total time takes in the whole stall, although most of its frames were not caught up.
    EXPECT_GT(player->getTotalTime(), 1.0f);
}

TEST_F(TheoraVideoPlayer, PauseAndStopHoldThePictureAndPlayGoesOnWhereItStopped)
{
    auto player = openClip(theora_bytes::encode(fourGreys()));
    ASSERT_TRUE(player->isReady());
    player->play();
    ASSERT_GT(updateToNextPicture(*player), 0);
    // Both ways of holding get the same check. Ten updates make 0.16 s, enough for four frames if
    // the clock still ran.
    for (auto hold : {&CTheoraVideoPlayer::pause, &CTheoraVideoPlayer::stop}) {
        (player.get()->*hold)();
        EXPECT_NE(player->getState(), CVideoPlayer::STATE_PLAYING);
        const int decoded = player->getFramesDecoded();
        for (int count = 0; count < 10; ++count)
            player->update(kUpdate);
        EXPECT_EQ(player->getFramesDecoded(), decoded);
        player->play();
    }
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PLAYING);
    ASSERT_GT(updateToNextPicture(*player), 0);
    // The second grey comes next: after two holds no frame was skipped and the clip did not start
    // over.
    EXPECT_NEAR(shownLuma(*player), 90, 2);
    // Pause only from playing, stop from playing or paused.
    player->stop();
    // Pausing a stopped player must leave it stopped and not turn it into a paused one.
    player->pause();
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_STOPPED);
    player->close();
    player->play();
    EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED);
}

TEST_F(TheoraVideoPlayer, AtTheEndItStopsOrStartsAgainFromTheFirstFrame)
{
    for (bool repeat : {false, true}) {
        auto player = openClip(theora_bytes::encode(fourGreys()), repeat);
        ASSERT_TRUE(player->isReady());
        player->play();
        std::vector<int> shown;
        // Stops at six pictures, two more than the clip has, so a repeating player has to show the
        // first two again. The count of 200 only keeps a stuck player from looping for ever.
        for (int count = 0; count < 200 && player->getState() == CVideoPlayer::STATE_PLAYING && shown.size() < 6; ++count)
            if (updateToNextPicture(*player, kUpdate, 5) > 0)
                shown.push_back(shownLuma(*player));
        if (repeat) {
            ASSERT_EQ(shown.size(), 6u);
            EXPECT_NEAR(shown[4], 40, 2);
            EXPECT_NEAR(shown[5], 90, 2);
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_PLAYING);
        } else {
            EXPECT_EQ(shown.size(), 4u);
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_STOPPED);
            // Playing again reaches the end at once.
            player->play();
            player->update(kUpdate);
            player->update(kUpdate);
            EXPECT_EQ(player->getState(), CVideoPlayer::STATE_STOPPED);
            // Still four pictures: play() after the end does not go back to the start when repeat
            // is off.
            EXPECT_EQ(player->getFramesDecoded(), 4);
        }
        player->close();
    }
}

TEST_F(TheoraVideoPlayer, TheTextureHasTheEncodedPictureSize)
{
    theora_bytes::TClip clip = fourGreys();
    // The encoded size is in whole blocks of 16 pixels, while the visible part is smaller. Video
    // and texture must both report 48 by 32, not 40 by 20.
    clip.width = 48;
    clip.height = 32;
    clip.visibleWidth = 40;
    clip.visibleHeight = 20;
    auto player = openClip(theora_bytes::encode(clip));
    ASSERT_TRUE(player->isReady());
    EXPECT_EQ(player->getVideoWidth(), 48);
    EXPECT_EQ(player->getVideoHeight(), 32);
    EXPECT_EQ(player->getTextureWidth(), 48);
    EXPECT_EQ(player->getTextureHeight(), 32);
    // The texture can be found under the path of the video.
    EXPECT_EQ(textures->findTexture(player->getPath()), player->getTexture());
}

TEST_F(TheoraVideoPlayer, BadFilesAreReportedOnceAndEndThePlayer)
{
    const std::vector<uint8_t> good = theora_bytes::encode(fourGreys());
    // Changes the identification header through the encoder's own hook instead of in the finished
    // file.
    auto patched = [](std::function<void(std::vector<uint8_t>&)> patch) {
        theora_bytes::TClip clip = fourGreys();
        clip.patchIdentification = patch;
        return theora_bytes::encode(clip);
    };
    // The identification header: frame size in macroblocks at 10, frame
    // rate at 22. The library itself refuses a header without a frame rate.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        // A part of the expected text. For the damaged setup header just the class name is asked
        // for, so the wording of that failure is left open.
        const char* warning;
    } cases[] = {
        {"empty", {}, "no Theora stream"},
        {"Vorbis only", ogg_bytes::encode(std::vector<int16_t>(4000, 0), 1, 22050), "no Theora stream"},
        {"headers cut", std::vector<uint8_t>(good.begin(), good.begin() + 100), "End of file while searching for codec headers"},
        {"first page is no stream start", std::vector<uint8_t>(good.begin() + long(firstPageBytes(good)), good.end()),
         "no Theora stream"},
        {"setup header damaged",
         [&] {
             std::vector<uint8_t> bytes = good;
             // Starts at byte 120 to leave the beginning of the file whole, and the size check
             // keeps short files in bounds.
             for (size_t index = 120; index < 400 && index < bytes.size(); ++index)
                 bytes[index] ^= 0x5A;
             return bytes;
         }(),
         "CTheoraVideoPlayer"},
        {"absurd picture", patched([](std::vector<uint8_t>& header) { header[10] = 0xFF, header[11] = 0xFF; }),
         "pixels is refused"},
        {"zero frame rate", patched([](std::vector<uint8_t>& header) { header[22] = header[23] = header[24] = header[25] = 0; }),
         "no Theora stream"},
    };
    for (const auto& bad : cases) {
        warnings.clear();
        // Opened with repeat on, so a player that tried a bad file again would show up as a second
        // warning.
        auto player = openClip(bad.bytes, true);
        EXPECT_FALSE(player->isReady()) << bad.name;
        EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED) << bad.name;
        ASSERT_EQ(warnings.all().size(), 1u) << bad.name;
        EXPECT_TRUE(warnings.any(bad.warning)) << bad.name << ": " << warnings.all()[0];
        EXPECT_TRUE(warnings.any("CTheoraVideoPlayer")) << bad.name;
        // Playing and updating after the failure must change nothing: still closed, no pictures
        // and no further warning.
        player->play();
        player->update(1.0f);
        EXPECT_EQ(player->getState(), CVideoPlayer::STATE_CLOSED) << bad.name;
        EXPECT_EQ(player->getFramesDecoded(), 0) << bad.name;
        EXPECT_EQ(warnings.all().size(), 1u) << bad.name;
    }
}

TEST_F(TheoraVideoPlayer, FilesOutsideTheGameFolderAreNeverOpened)
{
    const std::string inside = writeFile("clip.ogm", theora_bytes::encode(fourGreys()));
    const std::string absolute = std::filesystem::absolute(inside).string();
    // Both names lead to the good clip just written, the second by going up a folder and back
    // down. The refusal is therefore due to the form of the path and not to a missing or broken
    // file.
    for (const std::string& name : {absolute, "../" + std::filesystem::current_path().filename().string() + "/" + inside}) {
        warnings.clear();
        // Built directly because openClip() would write a file and open it by its own path.
        CTheoraVideoPlayer player(*textures, false);
        player.open(name);
        EXPECT_FALSE(player.isReady()) << name;
        EXPECT_TRUE(warnings.any("CTheoraVideoPlayer: refusing")) << name;
        EXPECT_EQ(player.getState(), CVideoPlayer::STATE_CLOSED) << name;
    }
}

} // namespace
