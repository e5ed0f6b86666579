// The video control: the player its file chooses, the player following the
// screen and the scripts' commands, and the "_on_event" event raised every
// frame the video is not playing, on the game clock.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/render/RenderHelpers.h"
#include "media/DirectShowVideoPlayer.h"
#include "media/TheoraBytes.h"
#include "media/TheoraVideoPlayer.h"
#include "media/VideoPlayer.h"
#include "media/VideoTexture.h"
#include "ui/ScreenOnHarness.h"
#include "ui/Video.h"

namespace {

// Each test works in a folder of its own, made in SetUp and deleted in TearDown. writeClip puts a
// short film there, showVideo shows it with a Lua handler that adds to the global video_events,
// and runFrames advances the screen and reads that global back.
class VideoTest : public ScreenOnHarnessTest {
protected:
    void SetUp() override
    {
        ScreenOnHarnessTest::SetUp();
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        ScreenOnHarnessTest::TearDown();
        // With an error code the removal does not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Four flat frames at 25 frames per second: 0.16 s of video.
    std::string writeClip(const std::string& name)
    {
        theora_bytes::TClip clip;
        // One brightness for each frame, none of them black, so a drawn pixel can be told from the
        // empty screen whichever frame is up.
        clip.lumas = {40, 90, 140, 190};
        const std::vector<uint8_t> bytes = theora_bytes::encode(clip);
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the whole clip is on disk
        // before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    // A screen with the video, its resources loaded, shown, and a handler
    // counting the video's events.
    UI::CVideo& showVideo(const std::string& attributes)
    {
        // The handler is found by its name, the control's name followed by "_on_event". The "or 0"
        // lets it count even when an event comes before the global is first set.
        showScreen("<ui><screen name=\"s\"><handler name=\"v_on_event\">video_events = (video_events or 0) + 1"
                   "</handler><video name=\"v\" " + attributes + "/></screen></ui>");
        screen->getRoot()->loadResources();
        screen->getRoot()->show();
        // Reset after the show, so that events raised while the screen was opening are not
        // counted.
        game->runScript("video_events = 0");
        return control<UI::CVideo>("v");
    }

    // Frames of 1/25 s on the game clock; answers the events they raised.
    int runFrames(int frames)
    {
        // The count starts again in each call, so the answer covers these frames alone, and
        // std::stoi has a number to read even when no event comes.
        game->runScript("video_events = 0");
        for (int i = 0; i < frames; ++i)
            screen->getRoot()->update(0.04f);
        return std::stoi(global("video_events"));
    }

    // The path is relative because the Theora player refuses files outside the game folder. The
    // process id keeps test programs running side by side from deleting each other's clips.
    const std::string folder = "ui_video_test_" + std::to_string(::getpid());
};

TEST_F(VideoTest, TheExtensionChoosesThePlayer)
{
    // None of these files is written: the player is chosen from the name alone, and exists even
    // when there is nothing to open.
    showScreen("<ui><screen name=\"s\"><video name=\"ogm\" filename=\"a.ogm\" repeat=\"0\"/>"
               "<video name=\"ogg\" filename=\"a.ogg\" only_audio=\"1\"/><video name=\"upper\" filename=\"a.OGM\"/>"
               "</screen></ui>");
    // Only the lower-case ".ogm" gets the Theora player, so the extension is compared with its
    // case. The rows also show the defaults: a video repeats unless repeat="0", and has its
    // picture unless only_audio="1".
    const struct {
        const char* name;
        bool theora;
        bool repeat;
        bool audioOnly;
    } cases[] = {
        {"ogm", true, false, false},
        {"ogg", false, true, true},
        {"upper", false, true, false},
    };
    for (const auto& c : cases) {
        CVideoPlayer* player = control<UI::CVideo>(c.name).getPlayer();
        ASSERT_NE(player, nullptr) << c.name;
        EXPECT_EQ(dynamic_cast<CTheoraVideoPlayer*>(player) != nullptr, c.theora) << c.name;
        EXPECT_EQ(player->getRepeat(), c.repeat) << c.name;
        EXPECT_EQ(player->getAudioOnly(), c.audioOnly) << c.name;
    }
}

TEST_F(VideoTest, TheEndEventReachesItsHandlerEveryFrameAfterTheEnd)
{
    UI::CVideo& video = showVideo("filename=\"" + writeClip("clip.ogm") + "\" repeat=\"0\"");
    ASSERT_EQ(video.getPlayer()->getState(), CVideoPlayer::STATE_PLAYING);
    // Three frames make 0.12 s, still inside the 0.16 s clip.
    EXPECT_EQ(runFrames(3), 0) << "playing: no event";
    EXPECT_TRUE(video.getPlayer()->getHasFrame());
    // Five more frames bring the clock to 0.32 s, well past the end. Their events are not checked,
    // so the test does not depend on the exact frame in which the end is noticed.
    runFrames(5);
    EXPECT_EQ(runFrames(4), 4) << "ended: one event each frame";
}

TEST_F(VideoTest, CommandsDriveThePlayer)
{
    UI::CVideo& video = showVideo("filename=\"" + writeClip("clip.ogm") + "\"");
    // The steps run in order on one video, each from the state the last one left. The clip has to
    // repeat, as it does by default: "play" and "stop " together run four frames, 0.16 s, which is
    // its whole length, and an ended clip would raise events where none are expected. Blanks
    // before a command are skipped, while one after it makes it unknown.
    const struct {
        const char* command;
        CVideoPlayer::EState state;
        int events; // in the two frames after the command
    } steps[] = {
        {"pause", CVideoPlayer::STATE_PAUSED, 2},
        {"play", CVideoPlayer::STATE_PLAYING, 0},
        {"stop ", CVideoPlayer::STATE_PLAYING, 0}, // a second word is expected: ignored
        {"rewind", CVideoPlayer::STATE_PLAYING, 0},
        {"stop", CVideoPlayer::STATE_STOPPED, 2},
        {"  play", CVideoPlayer::STATE_PLAYING, 0},
    };
    for (const auto& s : steps) {
        video.send_msg(s.command);
        EXPECT_EQ(video.getPlayer()->getState(), s.state) << "'" << s.command << "'";
        EXPECT_EQ(runFrames(2), s.events) << "'" << s.command << "'";
    }
    screen->getRoot()->hide();
    EXPECT_EQ(video.getPlayer()->getState(), CVideoPlayer::STATE_STOPPED) << "hiding the screen stops it";
}

TEST_F(VideoTest, SetNamesTheFileTheNextOpeningPlays)
{
    const std::string second = writeClip("second.ogm");
    // The refused file leaves the control with a player that is not playing, so the event comes in
    // each frame just as it does after an end.
    UI::CVideo& video = showVideo("filename=\"../outside.ogm\"");
    EXPECT_TRUE(warned("CTheoraVideoPlayer: refusing '../outside.ogm': outside the game folder"));
    EXPECT_EQ(runFrames(2), 2) << "a video that cannot open never plays";
    EXPECT_FALSE(video.getPlayer()->getHasFrame());
    video.send_msg("set " + second);
    EXPECT_EQ(video.getFileName(), second);
    // The player is checked again after "set", because the new name decides its kind too.
    ASSERT_NE(dynamic_cast<CTheoraVideoPlayer*>(video.getPlayer()), nullptr);
    screen->getRoot()->loadResources();
    video.send_msg("play");
    EXPECT_EQ(runFrames(2), 0);
    video.send_msg("set");
    EXPECT_EQ(video.getFileName(), second) << "\"set\" alone is no command";
}

// A script changes the film of a shown screen: "set" opens it, "play" plays
// it from its first frame, with no further opening of the screen.
TEST_F(VideoTest, SetThenPlayPlaysTheNewFile)
{
    UI::CVideo& video = showVideo("filename=\"" + writeClip("first.ogm") + "\" repeat=\"0\"");
    // Eight frames are 0.32 s, twice the film's length, and without repeat it stays ended.
    runFrames(8);
    ASSERT_EQ(runFrames(2), 2) << "the first film has ended";
    video.send_msg("set " + writeClip("second.ogm"));
    video.send_msg("play");
    EXPECT_EQ(video.getPlayer()->getState(), CVideoPlayer::STATE_PLAYING);
    // Two frames are 0.08 s, half of the second film. Silence here shows that it began afresh and
    // did not inherit the ended state of the first.
    EXPECT_EQ(runFrames(2), 0);
    EXPECT_TRUE(video.getPlayer()->getHasFrame());
}

TEST_F(VideoTest, TheFrameCoversTheControlOnceThereIsOne)
{
    UI::CVideo& video = showVideo("filename=\"" + writeClip("clip.ogm") + "\" left=\"25\" top=\"50\" width=\"50\" "
                                  "height=\"25\"");
    const TPicture before = drawScreen();
    // The sample is the centre of the control: 25 to 75 percent across gives width / 2, and 50 to
    // 75 percent down gives 5/8 of the height. The mask drops alpha and compares the colour alone.
    EXPECT_EQ(before.at(width / 2, height * 5 / 8) & 0xFFFFFFu, 0u) << "nothing before the first frame";
    runFrames(1);
    ASSERT_TRUE(video.getPlayer()->getHasFrame());
    const TPicture frame = drawScreen();
    // The control's percentages in pixels. Right and bottom are the first column and row past the
    // picture, hence the strict comparisons below and the plain product for the expected area.
    const unsigned left = width / 4, right = width * 3 / 4, top = height / 2, bottom = height * 3 / 4;
    size_t grey = 0, outside = 0;
    for (unsigned y = 0; y < frame.height; ++y)
        for (unsigned x = 0; x < frame.width; ++x) {
            const bool lit = (frame.at(x, y) & 0xFFFFFFu) != 0;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            (inside ? grey : outside) += lit ? 1 : 0;
        }
    EXPECT_EQ(grey, size_t(right - left) * (bottom - top)) << "the picture fills the rectangle";
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(drawCount, 1) << "one quad of the video's texture";
}

TEST_F(VideoTest, TheImagesPictureIsThePlayersFrameInThePartItFilled)
{
    UI::CVideo& video = showVideo("filename=\"" + writeClip("clip.ogm") + "\"");
    EXPECT_EQ(video.getKindName(), "image");
    runFrames(1);
    drawScreen();
    CVideoPlayer& player = *video.getPlayer();
    ASSERT_NE(player.getTexture(), nullptr);
    EXPECT_EQ(video.getTexture(), player.getTexture());
    // A frame may fill only part of its texture, so the control has to take over the player's
    // coordinates corner by corner, in the same order.
    TQuadVertex corners[4];
    player.getTextureCoords(corners);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(video.texCoords().u[i], corners[i].u) << i;
        EXPECT_FLOAT_EQ(video.texCoords().v[i], corners[i].v) << i;
    }
    screen->getRoot()->unloadResources();
    EXPECT_EQ(video.getTexture(), nullptr) << "the closed player's texture is no longer drawn";
}

} // namespace
