// The title flight as committed under data/video/ (make_flight_video writes
// it): the Ogg Theora clip and the H.264 one each open with their player,
// run 10 seconds of 640x352 pictures at 25 a second, and show the valley -
// grass, earth and roofs, not a black, faded or flat picture - the same in
// both.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "VideoFixture.h"
#include "media/DirectShowVideoPlayer.h"
#include "media/TheoraVideoPlayer.h"

namespace {

constexpr int kClipWidth = 640;
constexpr int kClipHeight = 352;
constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 250;
// The pictures whose colours are checked: the flight's start, middle and end.
const std::vector<int> kCheckedFrames = {0, kFrames / 2, kFrames - 1};

// What a picture's colours add up to.
struct TColours {
    double meanRed = 0, meanGreen = 0, meanBlue = 0;
    double lumaSpread = 0;  // standard deviation of the luma
    double grassShare = 0;  // green above red and blue
    double earthShare = 0;  // red above green above blue: earth, roofs, the evening sky
    double darkShare = 0;   // all three below 24
};

TColours coloursOf(CVideoPlayer& player)
{
    TColours colours;
    D3DLOCKED_RECT locked;
    platform::Direct3DTexture9* level = player.getTexture() ? player.getTexture()->getD3DTexture() : nullptr;
    if (!level || FAILED(level->LockRect(0, locked, nullptr, D3DLOCK_READONLY)))
        return colours;
    double sumLuma = 0, sumSquares = 0;
    const int width = player.getVideoWidth(), height = player.getVideoHeight();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = static_cast<const uint32_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch / 4);
        for (int x = 0; x < width; ++x) {
            const int red = int(row[x] >> 16 & 0xFF), green = int(row[x] >> 8 & 0xFF), blue = int(row[x] & 0xFF);
            colours.meanRed += red;
            colours.meanGreen += green;
            colours.meanBlue += blue;
            const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
            sumLuma += luma;
            sumSquares += luma * luma;
            colours.grassShare += green > red && green > blue;
            colours.earthShare += red > green && green > blue;
            colours.darkShare += red < 24 && green < 24 && blue < 24;
        }
    }
    level->UnlockRect(0);
    const double count = double(width) * double(height);
    for (double* share : {&colours.meanRed, &colours.meanGreen, &colours.meanBlue, &colours.grassShare,
                          &colours.earthShare, &colours.darkShare})
        *share /= count;
    colours.lumaSpread = std::sqrt(std::max(0.0, sumSquares / count - (sumLuma / count) * (sumLuma / count)));
    return colours;
}

// The pictures a player showed: how many, and the colours of the checked ones.
struct TPlayed {
    int frames = 0;
    std::vector<TColours> checked;
};

class FlightClips : public VideoFixture {
protected:
    // Plays the Theora clip to its end on the game clock, one frame's time per update.
    TPlayed playTheora(CTheoraVideoPlayer& player)
    {
        TPlayed played;
        player.play();
        for (int update = 0; update < 20 * kFrames && player.getState() == CVideoPlayer::STATE_PLAYING; ++update) {
            const int before = player.getFramesDecoded();
            player.update(player.getFrameDuration());
            if (player.getFramesDecoded() != before && isChecked(before))
                played.checked.push_back(coloursOf(player));
        }
        played.frames = player.getFramesDecoded();
        return played;
    }

    // Plays the other clip to its end, one frame's time per picture; the wait
    // is for the decoder thread, never for the game clock.
    TPlayed playOther(CDirectShowVideoPlayer& player)
    {
        TPlayed played;
        player.play();
        float elapsed = 0.0f;
        while (player.getState() == CVideoPlayer::STATE_PLAYING) {
            const int before = player.getFramesShown();
            player.update(elapsed);
            elapsed = 1.0f / kFramesPerSecond;
            for (int wait = 0; wait < 30000 && player.getFramesShown() == before &&
                               player.getState() == CVideoPlayer::STATE_PLAYING;
                 ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                player.update(0.0f);
            }
            if (player.getFramesShown() == before)
                break;
            if (isChecked(before))
                played.checked.push_back(coloursOf(player));
        }
        played.frames = player.getFramesShown();
        return played;
    }

    static bool isChecked(int frame)
    {
        return std::find(kCheckedFrames.begin(), kCheckedFrames.end(), frame) != kCheckedFrames.end();
    }

    static void expectValley(const TPlayed& played, const char* clip)
    {
        ASSERT_EQ(played.checked.size(), kCheckedFrames.size()) << clip;
        for (size_t index = 0; index < played.checked.size(); ++index) {
            const TColours& colours = played.checked[index];
            SCOPED_TRACE(std::string(clip) + ", frame " + std::to_string(kCheckedFrames[index]));
            EXPECT_GT(colours.lumaSpread, 20.0);
            EXPECT_GT(colours.grassShare, 0.4);
            EXPECT_GT(colours.earthShare, 0.1);
            EXPECT_LT(colours.darkShare, 0.2);
        }
    }
};

TEST_F(FlightClips, TheTheoraClipOpensAndShowsTheValleyForTenSeconds)
{
    CTheoraVideoPlayer player(*textures, false);
    player.open("data/video/flight.ogm");
    ASSERT_TRUE(player.isReady()) << player.getErrorText();
    EXPECT_EQ(player.getVideoWidth(), kClipWidth);
    EXPECT_EQ(player.getVideoHeight(), kClipHeight);
    EXPECT_FLOAT_EQ(player.getFrameDuration(), 1.0f / kFramesPerSecond);
    const TPlayed played = playTheora(player);
    EXPECT_EQ(played.frames, kFrames);
    EXPECT_EQ(player.getState(), CVideoPlayer::STATE_STOPPED);
    expectValley(played, "flight.ogm");
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(FlightClips, TheOtherClipOpensAndShowsTheSameFlight)
{
    CDirectShowVideoPlayer player(*textures, false, false);
    player.open("data/video/flight.mp4");
    ASSERT_NE(player.getTexture(), nullptr);
    EXPECT_EQ(player.getVideoWidth(), kClipWidth);
    EXPECT_EQ(player.getVideoHeight(), kClipHeight);
    EXPECT_NEAR(player.getDuration(), float(kFrames) / kFramesPerSecond, 0.05f);
    const TPlayed played = playOther(player);
    EXPECT_EQ(played.frames, kFrames);
    EXPECT_EQ(player.getState(), CVideoPlayer::STATE_CLOSED);
    EXPECT_TRUE(player.getReachedEnd());
    expectValley(played, "flight.mp4");

    CTheoraVideoPlayer theora(*textures, false);
    theora.open("data/video/flight.ogm");
    const TPlayed theoraPlayed = playTheora(theora);
    ASSERT_EQ(theoraPlayed.checked.size(), played.checked.size());
    for (size_t index = 0; index < played.checked.size(); ++index) {
        SCOPED_TRACE("frame " + std::to_string(kCheckedFrames[index]));
        EXPECT_NEAR(played.checked[index].meanRed, theoraPlayed.checked[index].meanRed, 4.0);
        EXPECT_NEAR(played.checked[index].meanGreen, theoraPlayed.checked[index].meanGreen, 4.0);
        EXPECT_NEAR(played.checked[index].meanBlue, theoraPlayed.checked[index].meanBlue, 4.0);
    }
    EXPECT_TRUE(warnings.all().empty());
}

} // namespace
