// The front end as a player meets it, in the real program on the harness's
// clock with keys and the mouse as the window delivers them: the title screen
// with its video and pointer, the demo started with Enter, the in-game options
// on Escape, a save into a slot and a load from it, and the way back to the
// title. Each step keeps a screenshot beside the test program.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/Texture.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/GameFixture.h"
#include "game/level/MissionManager.h"
#include "game/level/SavedGame.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "FrontEndDriver.h"
#include "common/WarningRecorder.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"
#include "media/SoundManager.h"
#include "media/SoundStream.h"
#include "media/VideoPlayer.h"
#include "net/CommSocket.h"
#include "net/NetManager.h"
#include "net/NetServer.h"
#include "net/NetSession.h"
#include "net/NetTestSupport.h"
#include "models/particles/ParticleInstance.h"
#include "platform/Cursor.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "ui/Container.h"
#include "ui/Frame.h"
#include "ui/Image.h"
#include "ui/Listbox.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UIParticles.h"
#include "ui/Video.h"

namespace {

// The pointer's embers live up to 0.75 s.
constexpr int kPointerSettleFrames = 48;

// The pointer is the screens' particle system, where the mouse is.
void expectPointerAt(float x, float y)
{
    CUICursor& pointer = CEngine::instance()->getScreens()->getPointer();
    ASSERT_NE(pointer.getParticles(), nullptr);
    EXPECT_EQ(pointer.getParticles()->getSystemName(), "ui_mouse1");
    EXPECT_NEAR(pointer.position.x, x, 0.01f);
    EXPECT_NEAR(pointer.position.y, 1.0f - y, 0.01f) << "the pointer's y is upward";
}

class FrontEnd : public ::testing::Test, protected CFrontEndDriver {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.startAtTitle());
        CGame::instance()->setSavedGamesFolder(saves.path);
        ASSERT_TRUE(runUntil([this] { return screenName() == "title"; }, 60)) << "top state " << topName();
    }

    // No path a player takes through the shipped screens and levels raises
    // a warning: each would be a box over his game.
    void TearDown() override
    {
        harness.close();
        for (const std::string& text : warnings.all())
            ADD_FAILURE() << "warning: " << text;
    }

    static std::string lua(const std::string& expression)
    {
        return CGame::instance()->getScripter()->evaluate("return tostring(" + expression + ")", "front end test");
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    static bool run(const std::string& code)
    {
        return CGame::instance()->getScripter()->execute(code, "front end test");
    }

    // Moves the mouse and waits for the pointer's trail to die away behind
    // it before the screenshot.
    void pointAt(float x, float y)
    {
        moveTo(x, y, kPointerSettleFrames);
        expectPointerAt(x, y);
    }

    void startDemoWithEnter()
    {
        press(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
        EXPECT_EQ(playing()->getGameScreen()->getScreenName(), "game_hud");
        // Past the level's fade from black.
        harness.runFrames(150);
    }

    void openOptionsWithEscape()
    {
        press(SDL_SCANCODE_ESCAPE);
        ASSERT_NE(playing(), nullptr) << "top state " << topName();
        ASSERT_NE(playing()->getOptionsScreen(), nullptr) << "Escape over the game screen";
        EXPECT_EQ(playing()->getOptionsScreen()->getScreenName(), "game_options");
        EXPECT_EQ(screenName(), "game_options") << "the options take the input";
    }

    void leaveToTitle()
    {
        click("leave");
        click("leave_yes");
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 120)) << "top state " << topName() << " screen " << screenName();
        EXPECT_TRUE(harness.isRunning()) << "leaving the level leaves the program running";
    }

    // Types the text as a player does, each letter pressed and let go.
    void type(const std::string& text)
    {
        for (char letter : text) {
            const SDL_Scancode key = letter == '.' ? SDL_SCANCODE_PERIOD : SDL_GetScancodeFromKey(SDL_Keycode(letter));
            harness.pushKey(key, true);
            harness.pushText(std::string(1, letter));
            harness.pushKey(key, false);
            harness.runFrames(1);
        }
        harness.runFrames(1);
    }

    DataScratchFolder saves{"test_front_end_saves_" + std::to_string(::getpid())};
    CWarningRecorder warnings;
};


TEST_F(FrontEnd, EnterStartsTheDemoEscapePausesItAndLeaveReturnsToTheTitle)
{
    EXPECT_EQ(topName(), "ui");
    auto* video = dynamic_cast<UI::CVideo*>(UI::getCurrentScreen()->get_control("title_flight"));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->getPlayer(), nullptr);
    harness.runFrames(30);
    EXPECT_EQ(video->getPlayer()->getState(), CVideoPlayer::STATE_PLAYING) << "the flight behind the buttons";
    EXPECT_TRUE(video->getPlayer()->getHasFrame());
    pointAt(0.3f, 0.5f);
    const TFrame title = captureScreenshot(harness, "front_end_title");
    harness.runFrames(60);
    const TFrame later = captureScreenshot(harness, "front_end_title_later");
    ASSERT_EQ(title.pixels.size(), later.pixels.size());
    size_t changed = 0;
    for (size_t i = 0; i < title.pixels.size(); ++i)
        changed += title.pixels[i] != later.pixels[i];
    EXPECT_GT(changed, title.pixels.size() / 10) << "the flight moves on behind the buttons, not the pointer alone";

    startDemoWithEnter();
    captureScreenshot(harness, "front_end_demo");
    openOptionsWithEscape();
    pointAt(0.4f, 0.3f);
    captureScreenshot(harness, "front_end_game_options");

    click("resume");
    EXPECT_EQ(playing()->getOptionsScreen(), nullptr) << "Resume";
    openOptionsWithEscape();
    click("leave");
    captureScreenshot(harness, "front_end_leave_question");
    click("leave_no");
    ASSERT_NE(playing(), nullptr) << "No stays in the level";
    leaveToTitle();
    for (const char* font : {"default", "bold"}) {
        const TSpriteFont* letters = CEngine::instance()->getFonts()->findFont(font);
        ASSERT_NE(letters, nullptr) << font;
        EXPECT_TRUE(letters->texture && letters->texture->isLoaded()) << "the title's texts in " << font;
    }
    pointAt(0.6f, 0.2f);
    captureScreenshot(harness, "front_end_title_again");

    press(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(runUntilPlaying()) << "Play again from the title; top state " << topName();
}

// The title's music plays at the first start and whenever a battle is left
// for the title; the level plays its own.
TEST_F(FrontEnd, TheTitleMusicPlaysBeforeAndAfterEveryBattle)
{
    const auto titleMusic = [] {
        const CSoundManager* sounds = CGame::instance()->getSoundManager();
        return sounds->getAmbientName() == "ui_titles" && sounds->getAmbientStream() &&
               sounds->getAmbientStream()->isPlaying();
    };
    const auto heardAtTheTitle = [&](const char* when) {
        EXPECT_TRUE(runUntil(titleMusic, 30)) << when;
        harness.runFrames(60);
        EXPECT_TRUE(titleMusic()) << when << ", and on";
    };
    heardAtTheTitle("at the first start");
    for (int battle = 1; battle <= 2; ++battle) {
        SCOPED_TRACE("battle " + std::to_string(battle));
        startDemoWithEnter();
        EXPECT_FALSE(titleMusic()) << "the valley has music of its own";
        openOptionsWithEscape();
        leaveToTitle();
        heardAtTheTitle("back at the title");
    }
}

// The volumes chosen in the options hold at the next start: Accept writes
// them to the configuration the game starts with.
TEST_F(FrontEnd, AcceptKeepsTheVolumesForTheNextStart)
{
    const std::string path = GameConfig::kFileName;
    const std::string before = readFile(path);
    ASSERT_FALSE(before.empty());
    struct TRestore {
        const std::string& path;
        const std::string& bytes;
        ~TRestore() { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }
    } restore{path, before};
    // Accept also writes the key profiles, in the interface's language: the
    // shipped file stays as it is for the tests that read it.
    const std::string inputPath = "data/input.xml";
    const std::string inputBefore = readFile(inputPath);
    ASSERT_FALSE(inputBefore.empty());
    TRestore restoreInput{inputPath, inputBefore};

    click("options");
    ASSERT_EQ(screenName(), "options");
    const CSoundManager* sounds = CGame::instance()->getSoundManager();
    const float startVolumes[] = {sounds->getVolume(), sounds->getVoicesVolume()};
    // A click on a slider's line, a quarter of the way along, moves its knob there.
    for (const char* slider : {"effects_volume", "voices_volume"}) {
        UI::CControl* control = UI::getCurrentScreen()->get_control(slider);
        ASSERT_NE(control, nullptr) << slider;
        const UI::TUIRect& area = control->getRect();
        moveTo(area.x + area.width * 0.25f, area.y + area.height * 0.5f + 0.005f);
        platform::setKeyDown(VK_LBUTTON, true);
        harness.runFrames(2);
        platform::setKeyDown(VK_LBUTTON, false);
        harness.runFrames(4);
    }
    ASSERT_NE(sounds->getVolume(), startVolumes[0]) << "the slider sets the effects volume";
    ASSERT_NE(sounds->getVoicesVolume(), startVolumes[1]) << "the slider sets the voices volume";
    click("accept");
    EXPECT_EQ(screenName(), "title");
    const std::string saved = readFile(path);
    const struct {
        const char* attribute;
        float live;
    } cases[] = {{"volume", sounds->getVolume()}, {"volume_voices", sounds->getVoicesVolume()}};
    for (const auto& c : cases) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(saved, found, std::regex(std::string("\\s") + c.attribute + "=\"([^\"]*)\"")))
            << c.attribute;
        EXPECT_NEAR(std::stof(found[1].str()), c.live, 1e-4) << c.attribute;
    }
}

TEST_F(FrontEnd, TheLevelBrowserOpensFromTheTitleWithItsCampFireAndEscapeGoesBack)
{
    click("levels");
    ASSERT_EQ(screenName(), "levels");
    auto* fire = dynamic_cast<UI::CUIParticles*>(UI::getCurrentScreen()->get_control("levels_fire"));
    ASSERT_NE(fire, nullptr);
    ASSERT_NE(fire->getParticles(), nullptr);
    EXPECT_EQ(fire->getParticles()->getSystemName(), "camp_fire");
    harness.runFrames(60);
    pointAt(0.5f, 0.5f);
    captureScreenshot(harness, "front_end_levels");
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(screenName(), "title");
}

// Leave goes back to the title from a level the browser started, as its
// label says, not to the browser.
TEST_F(FrontEnd, ALevelStartedFromTheBrowserLeavesToTheTitle)
{
    click("levels");
    ASSERT_EQ(screenName(), "levels");
    click("play");
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    openOptionsWithEscape();
    leaveToTitle();
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(screenName(), "msg_quit") << "the title is the first screen again, no browser under it";
}

// The options open from the in-game options over the running level: the
// battle's clock stands still under them, and Cancel returns to the in-game
// options with the level as it was.
TEST_F(FrontEnd, TheOptionsOpenOverThePausedGameAndCancelReturnsToTheInGameOptions)
{
    startDemoWithEnter();
    // The demo's mission stands for the level's data.
    const auto levelRuns = [] { return CGame::instance()->getMissionManager()->hasMission("hold_the_crossing"); };
    ASSERT_TRUE(levelRuns());
    openOptionsWithEscape();
    const float gameTime = CEngine::instance()->getRenderContext()->gameTime;
    click("options");
    ASSERT_EQ(screenName(), "game_settings");
    EXPECT_NE(UI::getCurrentScreen()->get_control("key_config"), nullptr);
    auto* frame = dynamic_cast<UI::CFrame*>(UI::getCurrentScreen()->get_control("options_frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->getAtlas(), nullptr) << "shown with its pictures loaded";
    harness.runFrames(30);
    captureScreenshot(harness, "front_end_options_in_game");
    EXPECT_TRUE(levelRuns()) << "the level as it was";
    EXPECT_EQ(CEngine::instance()->getRenderContext()->gameTime, gameTime) << "the battle stands still";
    ASSERT_NE(playing(), nullptr) << "the level stays the top state; top state " << topName();

    click("cancel");
    ASSERT_EQ(screenName(), "game_options");
    ASSERT_NE(playing(), nullptr);
    EXPECT_EQ(playing()->getGameScreen()->getScreenName(), "game_hud");
    EXPECT_TRUE(levelRuns());
    harness.runFrames(10);
    EXPECT_EQ(CEngine::instance()->getRenderContext()->gameTime, gameTime) << "still paused in the in-game options";
    click("resume");
    harness.runFrames(10);
    EXPECT_GT(CEngine::instance()->getRenderContext()->gameTime, gameTime) << "the battle goes on";
    openOptionsWithEscape();
    leaveToTitle();
}

// Rebuilt after every save, the grid's cell of a slot is found anew.
UI::CImage* slotCell(const std::string& grid, size_t slot)
{
    UI::CScreen* screen = UI::getCurrentScreen();
    auto* slots = dynamic_cast<UI::CContainer*>(screen ? screen->get_control(grid) : nullptr);
    if (!slots || slot >= slots->getChildren().size())
        return nullptr;
    return dynamic_cast<UI::CImage*>(slots->getChildren()[slot]);
}

// The mean colour of the middle of a picture (where the options are drawn),
// which is the same whichever way up its rows are stored.
std::array<double, 3> middleColour(const uint32_t* pixels, unsigned width, unsigned height)
{
    std::array<double, 3> sum{};
    unsigned count = 0;
    for (unsigned y = height * 3 / 10; y < height * 7 / 10; ++y)
        for (unsigned x = width * 3 / 10; x < width * 7 / 10; ++x, ++count)
            for (int channel = 0; channel < 3; ++channel)
                sum[size_t(channel)] += double(pixels[size_t(y) * width + x] >> (8 * channel) & 0xFF);
    for (double& value : sum)
        value /= double(std::max(count, 1u));
    return sum;
}

// The mean colour of the lower left corner, where the compass and the
// squadron panels stand, left of the options' dialogs.
std::array<double, 3> cornerColour(const TFrame& frame)
{
    std::array<double, 3> sum{};
    unsigned count = 0;
    for (unsigned y = frame.height * 76 / 100; y < frame.height * 98 / 100; ++y)
        for (unsigned x = frame.width / 100; x < frame.width * 7 / 100; ++x, ++count)
            for (int channel = 0; channel < 3; ++channel)
                sum[size_t(channel)] += double(frame.pixels[size_t(y) * frame.width + x] >> (8 * channel) & 0xFF);
    for (double& value : sum)
        value /= double(std::max(count, 1u));
    return sum;
}

double colourDistance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

// Into the grid's second slot. The slot's picture is the battle as it was
// before the options opened over it.
TEST_F(FrontEnd, SavesIntoASlotAndLoadsFromIt)
{
    startDemoWithEnter();
    ASSERT_TRUE(run("game.front_end_mark = 'saved'"));
    const TFrame battle = captureScreenshot(harness, "front_end_before_options");
    openOptionsWithEscape();
    harness.runFrames(2);
    const TFrame options = captureScreenshot(harness, "front_end_options_over_battle");
    click("save");
    ASSERT_EQ(screenName(), "save_game");
    // The game screen's panels do not show over the dialog: the lower left
    // corner, where the compass stands, is the same with the game screen
    // hidden (the game stands still meanwhile).
    const TFrame dialog = captureScreenshot(harness, "front_end_save_dialog");
    playing()->getGameScreen()->getRoot()->hide();
    harness.runFrames(1);
    const TFrame withoutPanels = captureScreenshot(harness, "front_end_save_dialog_without_panels");
    playing()->getGameScreen()->getRoot()->show();
    EXPECT_LT(colourDistance(cornerColour(dialog), cornerColour(withoutPanels)), 6.0);
    UI::CImage* cell = slotCell("save_slots", 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->currentPictureFile(), "data/ui/default/empty_slot.jpg");
    click(*cell);
    const CSavedGame saved(1);
    ASSERT_TRUE(saved.exists());
    cell = slotCell("save_slots", 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->currentPictureFile(), saved.getPictureFile()) << "the new screenshot in the slot";
    captureScreenshot(harness, "front_end_saved");
    CTGAImage thumbnail;
    ASSERT_TRUE(thumbnail.load(saved.getPictureFile()));
    ASSERT_EQ(thumbnail.bitsPerPixel, 32);
    std::vector<uint32_t> thumbnailPixels(size_t(thumbnail.width) * size_t(thumbnail.height));
    std::memcpy(thumbnailPixels.data(), thumbnail.getPixels(), thumbnailPixels.size() * 4);
    const auto shown = middleColour(thumbnailPixels.data(), unsigned(thumbnail.width), unsigned(thumbnail.height));
    const double fromBattle = colourDistance(shown, middleColour(battle.pixels.data(), battle.width, battle.height));
    const double fromOptions = colourDistance(shown, middleColour(options.pixels.data(), options.width, options.height));
    EXPECT_LT(fromBattle, fromOptions) << "the picture shows the battle, not the options over it";
    EXPECT_LT(fromBattle, 30.0);
    click("back");
    EXPECT_EQ(screenName(), "game_options");

    ASSERT_TRUE(run("game.front_end_mark = 'changed'"));
    click("load");
    ASSERT_EQ(screenName(), "load_game_in_game");
    cell = slotCell("load_slots", 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->currentPictureFile(), saved.getPictureFile());
    click(*cell);
    harness.runFrames(5);
    // Read into the level that runs, the battle goes on at once: neither the
    // load menu nor the in-game options stay open over it.
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    EXPECT_EQ(playing()->getOptionsScreen(), nullptr) << "still open: " << screenName();
    EXPECT_EQ(screenName(), "game_hud");
    harness.runFrames(10);
    EXPECT_EQ(lua("game.front_end_mark"), "saved");
    EXPECT_EQ(playing()->getGameScreen()->getScreenName(), "game_hud") << "the loaded game's screen";
    captureScreenshot(harness, "front_end_loaded");

    if (!playing()->getOptionsScreen())
        openOptionsWithEscape();
    leaveToTitle();
}

// Both shipped levels play on, a quick save and its load between, through
// the battle's first minute: the demo from Play, the campaign's first
// chapter from Campaign.
TEST_F(FrontEnd, TheShippedLevelsPlayOnThroughTheirFirstMinute)
{
    const struct {
        const char* level;
        const char* button;
    } levels[] = {
        {"data/Levels/demo/", "play"},
        {"data/Levels/ford_of_ashes/", "campaign"},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.level);
        click(level.button);
        ASSERT_NO_FATAL_FAILURE(playPastTheKey());
        EXPECT_EQ(CGame::instance()->getLevelFolder(), level.level);
        // Seconds of the battle in tenths.
        harness.setFrameStep(0.1);
        harness.runFrames(300);
        press(SDL_SCANCODE_F5);
        harness.runFrames(100);
        press(SDL_SCANCODE_F9);
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
        harness.runFrames(200);
        harness.setFrameStep(1.0 / 60.0);
        ASSERT_NE(playing(), nullptr) << "top state " << topName();
        openOptionsWithEscape();
        leaveToTitle();
    }
}

// The campaign's levels stay out of the level browser: the title's Campaign
// starts its first chapter, which waits for a key before its battle. Then
// it plays as the demo does: once the loading picture is gone the guard's
// sergeant is the player's and the camera follows him, the clock counts the
// goal's ten minutes down and the message log tells the goal; the raiders'
// spearmen broken, the log says Victory and the chapter ends at the title.
TEST_F(FrontEnd, CampaignStartsTheCampaignsFirstChapterAndPlaysItToItsEnd)
{
    click("campaign");
    ASSERT_TRUE(runUntil([] { return topName() == "WaitEventState"; }, kMaxLoadFrames)) << "top state " << topName();
    EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/ford_of_ashes/");
    press(SDL_SCANCODE_SPACE);
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    EXPECT_EQ(lua("get_current_level_description().title"), "Ford of Ashes");

    CGame& game = *CGame::instance();
    std::vector<std::string> logged;
    const auto readLog = [&logged] {
        for (const std::string& line : playing()->getMessageLog().getLines())
            if (std::find(logged.begin(), logged.end(), line) == logged.end())
                logged.push_back(line);
    };
    const auto wasLogged = [&logged](const std::string& line) {
        return std::find(logged.begin(), logged.end(), line) != logged.end();
    };
    constexpr int kSecond = 60;
    ASSERT_TRUE(runUntil([&] { readLog(); return game.getPlayerUnit() != nullptr; }, 8 * kSecond));
    const CUnitInstance& sergeant = *game.getPlayerUnit();
    EXPECT_EQ(sergeant.getSquadron()->get_name(), "ford_guard");
    for (int frame = 0; frame < 2 * kSecond; ++frame) {
        harness.runFrames(1);
        readLog();
    }
    const TPoint target = CEngine::instance()->getRenderContext()->camera->getTarget();
    EXPECT_LT(target.distancexz(sergeant.get_position()), 3.0f) << "the camera looks at the sergeant";
    captureScreenshot(harness, "front_end_ford_sergeant");

    UI::CControl* clock = playing()->getGameScreen()->get_control("mission_time");
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isVisible());
    EXPECT_TRUE(std::regex_match(clock->get_value(), std::regex("09:5[0-9]"))) << clock->get_value();
    EXPECT_TRUE(wasLogged("Goal: " + lua("get_goal_mission_briefings( 0 ):get_string( 0 )") + "."));
    EXPECT_GE(logged.size(), 4u) << "who stands where, the sergeant and the goal";

    ASSERT_TRUE(run("for id = 0, 100 do local unit = get_unit_by_id( id ) "
                    "if unit and unit:get_squadron():get_name() == 'ford_raiders' then unit:kill() end end"));
    EXPECT_TRUE(runUntil([&] { readLog(); return wasLogged(lua("SKIRMISH_VICTORY")); }, 5 * kSecond));
    EXPECT_EQ(lua("get_mission( 'break_the_raiders' ):is_completed()"), "true");
    ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 10 * kSecond)) << "top state " << topName();
}

// F5 keeps its save past the grid's slots: a save the player made in the
// grid's first cell is still there after a quick save. The load menus, in
// the level and on the title, load the quick save and the autosave with
// buttons of their own, enabled only while the slot holds a save.
TEST_F(FrontEnd, TheQuickSaveKeepsClearOfTheGridAndTheLoadMenusLoadItAndTheAutosave)
{
    const auto active = [](const char* button) {
        UI::CControl* control = UI::getCurrentScreen()->get_control(button);
        return control && control->isActive();
    };
    const auto loadWith = [this](const std::function<void()>& choose, const char* mark) {
        ASSERT_TRUE(run("game.front_end_mark = 'changed'"));
        choose();
        harness.runFrames(5);
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
        harness.runFrames(10);
        EXPECT_EQ(lua("game.front_end_mark"), mark);
        EXPECT_EQ(playing()->getOptionsScreen(), nullptr) << "back in the battle, not in " << screenName();
        openOptionsWithEscape();
    };
    click("load");
    ASSERT_EQ(screenName(), "load_game");
    EXPECT_FALSE(active("load_quick_save")) << "nothing saved yet";
    EXPECT_FALSE(active("load_autosave")) << "nothing saved yet";
    press(SDL_SCANCODE_ESCAPE);

    startDemoWithEnter();
    ASSERT_TRUE(run("game.front_end_mark = 'cell'"));
    openOptionsWithEscape();
    click("save");
    ASSERT_NE(slotCell("save_slots", 0), nullptr);
    click(*slotCell("save_slots", 0));
    ASSERT_TRUE(CSavedGame(0).exists());
    click("back");
    click("resume");
    ASSERT_TRUE(run("game.front_end_mark = 'auto' save_game_slot_id( AUTOSAVE_SLOT )"));
    ASSERT_TRUE(run("game.front_end_mark = 'quick'"));
    press(SDL_SCANCODE_F5);

    openOptionsWithEscape();
    click("load");
    ASSERT_EQ(screenName(), "load_game_in_game");
    EXPECT_TRUE(active("load_quick_save"));
    loadWith([this] { click("load_quick_save"); }, "quick");
    click("load");
    loadWith([this] { click(*slotCell("load_slots", 0)); }, "cell");
    leaveToTitle();

    click("load");
    EXPECT_TRUE(active("load_quick_save"));
    ASSERT_TRUE(active("load_autosave"));
    loadWith([this] { click("load_autosave"); }, "auto");
    // Back to the title, not to the menu the game was loaded from.
    leaveToTitle();
}

// F9 with nothing quick-saved loads nothing: the game screen's message line
// says so, and the battle goes on.
TEST_F(FrontEnd, QuickLoadWithoutAQuickSaveSaysSoOnTheMessageLine)
{
    startDemoWithEnter();
    ASSERT_EQ(lua("can_load_game_slot_id( QUICK_SAVE_SLOT )"), "false");
    ASSERT_TRUE(run("game.front_end_mark = 'playing'"));
    press(SDL_SCANCODE_F9);
    EXPECT_EQ(rowTexts("historic_messages"), std::vector<std::string>{lua("NO_QUICK_SAVE") + " "}) << "one line";
    ASSERT_NE(playing(), nullptr) << "top state " << topName();
    EXPECT_EQ(lua("game.front_end_mark"), "playing");
    captureScreenshot(harness, "front_end_no_quick_save");
    openOptionsWithEscape();
    leaveToTitle();
}

// The multiplayer menu: the join screen lists the servers that answer on the
// network (the broadcast kept on the loopback address), tells why an address
// cannot be joined, and hosting the demo valley serves it for its two
// players (on a loopback port the system picks).
TEST_F(FrontEnd, TheMultiplayerMenuJoinsAndHosts)
{
    CNetManager& manager = *CGame::instance()->getNetManager();
    manager.lanBroadcastAddress = "127.0.0.1";
    const CLoopbackTcpPort refusing(false);
    ASSERT_NE(refusing.port, 0);
    manager.setPort(refusing.port);

    click("multiplayer");
    ASSERT_EQ(screenName(), "multiplayer");
    click("join");
    ASSERT_EQ(screenName(), "join_game");
    const std::vector<std::string> none{"No servers found on the local network"};
    EXPECT_TRUE(runUntil([&none] { return rowTexts("server_list") == none; }, 120))
        << "a second of the screen's clock probes and fills the list";
    UI::CControl* address = UI::getCurrentScreen()->get_control("server_address");
    ASSERT_NE(address, nullptr);
    address->send_msg("127.0.0.1");
    click("join");
    EXPECT_EQ(screenName(), "join_game");
    EXPECT_EQ(UI::getCurrentScreen()->get_control("join_error")->get_value(), "Cannot connect to the server");
    captureScreenshot(harness, "front_end_join");
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(screenName(), "multiplayer");

    // Back at the Join screen the field shows the address typed before;
    // typing it again replaces it, and so does a slip of the keys, which the
    // screen names in the player's words (a warning would be a box).
    click("join");
    ASSERT_EQ(screenName(), "join_game");
    address = UI::getCurrentScreen()->get_control("server_address");
    EXPECT_EQ(address->get_value(), "127.0.0.1");
    const struct {
        const char* typed;
        const char* error;
    } attempts[] = {
        {"127.0.0.1", "Cannot connect to the server"},
        {"castle", "Not a server address: type one such as 192.168.1.20"},
    };
    for (const auto& attempt : attempts) {
        click(*address);
        type(attempt.typed);
        EXPECT_EQ(address->get_value(), attempt.typed);
        click("join");
        EXPECT_EQ(screenName(), "join_game");
        EXPECT_EQ(UI::getCurrentScreen()->get_control("join_error")->get_value(), attempt.error) << attempt.typed;
    }
    captureScreenshot(harness, "front_end_join_not_an_address");
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(screenName(), "multiplayer");

    // The server the host starts binds a port the system picks.
    manager.setPort(0);
    click("host");
    ASSERT_EQ(screenName(), "host_game");
    harness.runFrames(2);
    EXPECT_EQ(rowTexts("host_level_list"), (std::vector<std::string>{"Tarn Valley", "Ford of Ashes"}))
        << "both shipped levels take two players";
    captureScreenshot(harness, "front_end_host");
    click("host");
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/demo/");
    EXPECT_EQ(CGame::instance()->getSession()->getServerInfo().maxPlayers, 2) << "the level's maximum";
}

// Hosting again at once on the port of the game just left serves, though
// that game's connection keeps the port in TIME-WAIT; a port that another
// program listens on is a line on the Host screen, in the player's words,
// that names the port, and no box (a warning would be one); the level the
// player chose stays chosen, with its players, to host again once he freed
// the port.
TEST_F(FrontEnd, HostingAgainAtOnceServesAndATakenPortIsALineOnTheHostScreen)
{
    CNetManager& manager = *CGame::instance()->getNetManager();
    int port = 0;
    {
        const CLoopbackTcpPort free(false);
        port = free.port;
    }
    ASSERT_NE(port, 0);
    manager.setPort(port);
    const auto host = [this] {
        click("multiplayer");
        click("host");
        ASSERT_EQ(screenName(), "host_game");
        harness.runFrames(2);
        click("host");
    };
    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game == 0 ? "the first game" : "the game hosted again");
        ASSERT_NO_FATAL_FAILURE(host());
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName() << " screen " << screenName();
        auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->getPort(), port);
        // A connection the server takes in, which it closes first as the
        // host leaves: its end of it stays in TIME-WAIT on the port.
        CClientSocket visitor;
        ASSERT_TRUE(visitor.connectTo("127.0.0.1", port));
        ASSERT_TRUE(runUntil([server] { return server->getJoiningCount() == 1; }, 60));
        openOptionsWithEscape();
        leaveToTitle();
    }

    const CLoopbackTcpPort taken(true);
    ASSERT_NE(taken.port, 0);
    manager.setPort(taken.port);
    click("multiplayer");
    click("host");
    ASSERT_EQ(screenName(), "host_game");
    harness.runFrames(2);
    // The Ford, the second level of the list, for two.
    ASSERT_TRUE(run("get_control_listbox( 'host_level_list' ):selected_item( 1 )"));
    harness.runFrames(2);
    ASSERT_TRUE(run("get_control_listbox( 'players_list' ):selected_item( 1 )"));
    const auto selected = [](const char* list) {
        return dynamic_cast<UI::CListbox*>(UI::getCurrentScreen()->get_control(list))->get_string_selected();
    };
    const std::string level = selected("host_level_list");
    ASSERT_FALSE(level.empty());
    click("host");
    harness.runFrames(10);
    EXPECT_EQ(screenName(), "host_game") << "top state " << topName();
    EXPECT_EQ(UI::getCurrentScreen()->get_control("host_error")->get_value(),
              "The port " + std::to_string(taken.port) + " is in use by another program.");
    EXPECT_EQ(selected("host_level_list"), level);
    EXPECT_EQ(selected("players_list"), "2");
    captureScreenshot(harness, "front_end_host_port_taken");
}

// The campaign's first chapter takes two players: the host menu serves it.
TEST_F(FrontEnd, TheHostMenuServesTheFordOfAshesForTwoPlayers)
{
    CGame::instance()->getNetManager()->setPort(0);
    click("multiplayer");
    click("host");
    ASSERT_EQ(screenName(), "host_game");
    harness.runFrames(2);
    ASSERT_TRUE(run("get_control_listbox( 'host_level_list' ):selected_item( 1 )"));
    harness.runFrames(2);
    EXPECT_EQ(rowTexts("players_list"), (std::vector<std::string>{"1", "2"}));
    auto* picture = dynamic_cast<UI::CImage*>(UI::getCurrentScreen()->get_control("host_snapshot"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->currentPictureFile(), "data/Levels/ford_of_ashes/snapshot.tga") << "the Ford's own picture";
    captureScreenshot(harness, "front_end_host_ford");
    click("host");
    ASSERT_NO_FATAL_FAILURE(playPastTheKey());
    EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/ford_of_ashes/");
    EXPECT_EQ(CGame::instance()->getSession()->getServerInfo().maxPlayers, 2);
    EXPECT_TRUE(CGame::instance()->getSession()->isServer());
    // The sergeant is the host's, as in the campaign.
    ASSERT_TRUE(runUntil([] { return CGame::instance()->getPlayerUnit() != nullptr; }, 8 * 60));
    EXPECT_EQ(CGame::instance()->getPlayerUnit()->getSquadron()->get_name(), "ford_guard");
    openOptionsWithEscape();
    leaveToTitle();
}

// Escape held while the demo loads cancels the load; held on, it neither
// opens the title's question to leave nor anything else there.
TEST_F(FrontEnd, EscapeHeldThroughACancelledLoadStaysOnTheTitle)
{
    ASSERT_TRUE(run("start_demo_level()"));
    ASSERT_TRUE(runUntil([] { return topName() == "loading_level"; }, 60)) << "top state " << topName();
    harness.pushKey(SDL_SCANCODE_ESCAPE, true);
    ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 120)) << "top state " << topName();
    for (int repeat = 0; repeat < 5; ++repeat) {
        harness.pushKey(SDL_SCANCODE_ESCAPE, true); // the key's repeats
        harness.runFrames(2);
    }
    EXPECT_EQ(screenName(), "title");
    harness.pushKey(SDL_SCANCODE_ESCAPE, false);
    harness.runFrames(2);
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(screenName(), "msg_quit") << "a new press is the title's own";
}

// A player fast on the keys and the mouse: a click whose press and release
// come between two frames, and a server address typed in quick taps, every
// letter of it pressed and let go before the next frame.
TEST_F(FrontEnd, ClicksAndKeysTappedWithinOneFrameAreNotLost)
{
    const UI::TUIRect& area = UI::getCurrentScreen()->get_control("multiplayer")->getRect();
    moveTo(area.x + area.width * 0.5f, area.y + area.height * 0.5f);
    harness.pushLeftButton(true);
    harness.pushLeftButton(false);
    harness.runFrames(4);
    ASSERT_EQ(screenName(), "multiplayer");
    click("join");
    ASSERT_EQ(screenName(), "join_game");
    UI::getCurrentScreen()->setFocus("server_address");
    harness.runFrames(1);

    const std::string typed = "127.0.0.11";
    for (char letter : typed) {
        const SDL_Scancode key = letter == '.' ? SDL_SCANCODE_PERIOD : SDL_GetScancodeFromKey(SDL_Keycode(letter));
        harness.pushKey(key, true);
        harness.pushText(std::string(1, letter));
        harness.pushKey(key, false);
    }
    harness.runFrames(2);
    EXPECT_EQ(UI::getCurrentScreen()->get_control("server_address")->get_value(), typed);
}

} // namespace

// A session recorded with net_enable_trace is offered by the title's load
// menu and played back from there: the recording's level starts with the
// status it was recorded from, under the playback session.
TEST_F(FrontEnd, TheLoadMenuPlaysARecordedSessionBack)
{
    const std::string recording = "front_end_" + std::to_string(::getpid()) + ".trace";
    startDemoWithEnter();
    ASSERT_TRUE(run("game.front_end_mark = 'recorded'; net_enable_trace( '" + recording + "' )"));
    ASSERT_TRUE(run("game.front_end_mark = 'after'"));
    harness.runFrames(30);
    ASSERT_TRUE(run("net_disable_trace()"));
    openOptionsWithEscape();
    leaveToTitle();

    click("load");
    ASSERT_EQ(screenName(), "load_game");
    EXPECT_NE(lua("get_recordings():size()"), "0");
    const std::string index = "front_end_recording_index";
    ASSERT_TRUE(run("local names = get_recordings() for i = 0, names:size() - 1 do if names:get_string( i ) == '" +
                    recording + "' then " + index + " = i end end"));
    ASSERT_NE(lua(index), "nil") << "the recording is listed";
    ASSERT_TRUE(run("get_control_listbox( 'recordings_list' ):selected_item( " + index + " )"));
    captureScreenshot(harness, "front_end_recordings");
    click("playback");
    ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    EXPECT_EQ(lua("is_client()"), "true") << "the playback's units follow the recording";
    EXPECT_EQ(lua("game.front_end_mark"), "recorded") << "the status the recording began with";
    std::remove(recording.c_str());
}
