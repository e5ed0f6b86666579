// Saved games of the real program: the demo level saved while it runs and
// loaded back, in place or through a restart, the campaign-screen save with
// its level picture, the level's restart point and the quick-save keys.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/level/SavedGame.h"
#include "game/script/Scripter.h"
#include "game/states/LevelLoadingState.h"
#include "game/states/PlayingState.h"
#include "game/states/StartServerState.h"
#include "harness/AppHarness.h"
#include "net/NetSession.h"

namespace fs = std::filesystem;

namespace {

// A relative path, which works because the harness has entered the program's folder. It ends with
// a separator, as file names are appended to level folders here.
const char kDemoLevel[] = "data/Levels/demo/";

// An absent file reads as an empty string, so a comparison with known text also notices that a
// file is gone.
std::string savedGamesInPlayReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole content; nothing of a longer old text is left behind.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An empty name stands for an empty stack, so callers can compare without checking for a state
// first.
std::string savedGamesInPlayTopName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

// Gives the running game's status as text, so that two moments can be compared as a whole.
std::string currentStatus()
{
    std::ostringstream status;
    CGame::instance()->writeGameStatus(status, false);
    return status.str();
}

// The assertion leaves just this helper when the picture can't be read, because it returns
// nothing; the calling test goes on with its failure recorded.
void expectThumbnail(const std::string& path)
{
    CTGAImage picture;
    ASSERT_TRUE(picture.load(path)) << path;
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 150);
    EXPECT_EQ(picture.bitsPerPixel, 32);
}

} // namespace

// The program started headless, its saved games in a folder of this test
// process; the boot state on top.
class SavedGamesInPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If an assertion fails in here, the test body is skipped, so the tests can count on a
        // started program with the boot state on top.
        ASSERT_TRUE(harness.start());
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        ASSERT_EQ(savedGamesInPlayTopName(), "boot");
        CGame::instance()->setSavedGamesFolder(saves.path);
        // Defined before any level starts, so that leaving a level keeps it.
        evaluate("function on_saved_game_loaded() saved_game_loaded = (saved_game_loaded or 0) + 1 end");
    }

    std::string evaluate(const std::string& code) { return CGame::instance()->getScripter()->evaluate(code, "test"); }

    // Runs frames until the named state is on top; false after `limit` frames.
    bool runUntilTop(const std::string& name, int limit)
    {
        // The name is looked at again after the loop, so a state that comes up in the very last
        // frame still counts.
        for (int frame = 0; frame < limit && savedGamesInPlayTopName() != name; ++frame)
            harness.runFrames(1);
        return savedGamesInPlayTopName() == name;
    }

    // Starts the level as the start-up script would, and plays two frames.
    void playDemoLevel()
    {
        evaluate("net_start_server( 'data/Levels/demo/', 1, 'skirmish' )");
        // Ten frames are allowed for the start. A failure here ends this helper and not the test
        // that called it.
        ASSERT_TRUE(runUntilTop("playing", 10)) << savedGamesInPlayTopName();
        harness.runFrames(2);
    }

    // The order of these two members matters: the harness is built first and destroyed last, so
    // the scratch folder is made and removed while the program's folder is still in use.
    CAppHarness harness;
    // Made once the harness entered the program's folder.
    DataScratchFolder saves{"test_saves_in_play_" + std::to_string(::getpid())};
};

TEST_F(SavedGamesInPlayTest, ABattleSaveLoadsBackIntoTheRunningLevelAsItWas)
{
    playDemoLevel();
    CGame& game = *CGame::instance();
    // Both rounds use slot 1, so the second one also replaces a plain save with a compressed one.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        evaluate(std::string("g_set( 'l_compress_saved_games', ") + (compressed ? "1" : "0") + " )");
        // The marker lives in the scripts' game table, which is part of the save. Its value later
        // tells whether the table came back.
        evaluate("game.saved_marker = 'at the save'");
        ASSERT_EQ(evaluate("return tostring( save_game_slot_id( 1 ) )"), "true");
        // No frame runs between the save and this line, so the text describes the same moment as
        // the saved status.
        const std::string saved = currentStatus();

        CSavedGame header(1);
        ASSERT_TRUE(header.loadHeader());
        EXPECT_TRUE(header.is_in_battle());
        EXPECT_EQ(header.getLevelName(), kDemoLevel);
        EXPECT_EQ(header.getCrc(), game.getLevelCrc());
        EXPECT_EQ(header.getVersion(), CEngine::instance()->getConfig()->version);
        EXPECT_EQ(header.get_chapter(), -1);
        // The file must start with COMP exactly when compression was asked for; the comparison
        // checks both rounds with one line.
        EXPECT_EQ(savedGamesInPlayReadFile(header.getStatusFile()).substr(0, 4) == "COMP", compressed);
        expectThumbnail(header.getPictureFile());

        // Changes the script's table and lets the game move on, so that a load that did nothing
        // couldn't pass.
        evaluate("game.saved_marker = 'changed later'");
        harness.runFrames(5);
        // The count lies outside the game table and goes on from round to round, so the test looks
        // for one more than before and not for a fixed number.
        const int loadedBefore = std::atoi(evaluate("return saved_game_loaded or 0").c_str());
        ASSERT_EQ(evaluate("return tostring( load_game_slot_id( 1 ) )"), "true");
        // Compared before another frame runs, as a frame would move the game on from the saved
        // moment.
        EXPECT_EQ(currentStatus(), saved) << "the status document of the save";
        EXPECT_EQ(evaluate("return game.saved_marker"), "at the save");
        EXPECT_EQ(savedGamesInPlayTopName(), "playing") << "read in place";
        harness.runFrames(1);
        EXPECT_EQ(std::atoi(evaluate("return saved_game_loaded").c_str()), loadedBefore + 1)
            << "on_saved_game_loaded runs in the next frame";
    }
}

// A save of the level data in another folder is not the level running: the
// program starts that level and continues the save there, when the level's
// data is still what it was saved with.
TEST_F(SavedGamesInPlayTest, ABattleSaveOfAnotherLevelRestartsThroughTheServerStart)
{
    // The first round copies the level unchanged, so its data still fits the save. The second adds
    // an XML comment to one file of the copy, which is enough to give another CRC.
    for (const bool dataChanged : {false, true}) {
        SCOPED_TRACE(dataChanged ? "changed data" : "same data");
        DataScratchFolder copy("test_saves_level_" + std::to_string(::getpid()));
        fs::copy(kDemoLevel, copy.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (dataChanged)
            std::ofstream(copy.path + "units.xml", std::ios::app) << "<!-- changed after the save -->\n";
        playDemoLevel();
        evaluate("game.saved_marker = 'at the save'");
        ASSERT_EQ(evaluate("return tostring( save_game_slot_id( 3 ) )"), "true");
        CSavedGame saved(3);
        // The save is made in the demo level and its header then rewritten to name the copy. To
        // the loader it is now a save of a level that isn't running, while the status still
        // carries the CRC of the demo level.
        std::string header = savedGamesInPlayReadFile(saved.getGameFile());
        const std::string demoName = std::string("level_name=\"") + kDemoLevel + "\"";
        header.replace(header.find(demoName), demoName.size(), "level_name=\"" + copy.path + "\"");
        writeFile(saved.getGameFile(), header);
        evaluate("game.saved_marker = 'changed later'");

        // Listening from the load on, so that no warning of the restart is missed.
        CWarningRecorder warnings;
        // Taken before the load: an equal depth afterwards shows that the new state took the place
        // of the playing one and wasn't put on top of it.
        const size_t depth = CGame::instance()->getStateStack().size();
        ASSERT_TRUE(saved.load());
        EXPECT_EQ(savedGamesInPlayTopName(), "start_server") << "the running level's state was replaced";
        EXPECT_EQ(CGame::instance()->getStateStack().size(), depth);
        // The cast also proves the type of the state. The assertion after it ends the test before
        // a null pointer is used.
        auto* start = dynamic_cast<CStartServerState*>(CGame::instance()->getStateStack().top());
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->getLevelFolder(), copy.path);
        EXPECT_EQ(start->getSavedStatusFile(), saved.getStatusFile());

        ASSERT_TRUE(runUntilTop("playing", 10)) << savedGamesInPlayTopName();
        harness.runFrames(2);
        EXPECT_EQ(CGame::instance()->getLevelFolder(), copy.path);
        if (dataChanged) {
            EXPECT_TRUE(warnings.any("Game CRC is not correct"));
            EXPECT_EQ(evaluate("return tostring(game.saved_marker)"), "nil") << "the level starts afresh";
            EXPECT_EQ(evaluate("return tostring(saved_game_loaded)"), "nil");
        } else {
            EXPECT_FALSE(warnings.any("CRC")) << "the same data gives the same level CRC";
            EXPECT_EQ(evaluate("return game.saved_marker"), "at the save");
            EXPECT_EQ(evaluate("return saved_game_loaded"), "1");
        }
        // Back to the menu's place, for the next round.
        CGame::instance()->getStateStack().pop();
        // The frame lets the program settle in the boot state. The second round counts on
        // saved_game_loaded being nil again, although the first one set it to 1.
        harness.runFrames(1);
        ASSERT_EQ(savedGamesInPlayTopName(), "boot");
    }
}

// The restart point already exists when the level starts to play, before the marker is set.
// Resetting therefore brings back a game table without the marker, and not one with an older
// value.
TEST_F(SavedGamesInPlayTest, TheLevelsRestartPointIsSavedAtLaunchAndLoadedByResetLevel)
{
    playDemoLevel();
    CSavedGame& restart = *CGame::instance()->getOwnSavedGame();
    EXPECT_EQ(restart.getGameFile(), saves.path + "Game.Reset.xml");
    ASSERT_TRUE(fs::exists(restart.getStatusFile()));
    evaluate("game.saved_marker = 'changed later'");
    evaluate("reset_level()");
    EXPECT_EQ(evaluate("return tostring(game.saved_marker)"), "nil") << "the game table of the launch";
    harness.runFrames(1);
    EXPECT_EQ(evaluate("return tostring(saved_game_loaded)"), "nil") << "a restart is not a loaded save";
    EXPECT_EQ(CSavedGame::getSavedGames(), std::vector<int>{}) << "the restart point is no slot of the menus";
}

TEST_F(SavedGamesInPlayTest, AClientLeavesItsLevelToItsServer)
{
    playDemoLevel();
    // A minimal session whose one difference is that it calls itself a client. No connection is
    // needed to see how the reset reacts.
    class CClientSession : public CNetSession {
        bool isClient() const override { return true; }
    };
    CGame::instance()->setSession(new CClientSession());
    evaluate("game.saved_marker = 'kept'");
    CWarningRecorder warnings;
    evaluate("reset_level()");
    // One more frame, so that a reset put off to the next frame would be noticed as well.
    harness.runFrames(1);
    EXPECT_EQ(evaluate("return tostring(game.saved_marker)"), "kept");
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"reset_level: not on a client"});
}

TEST_F(SavedGamesInPlayTest, ACampaignScreenSaveTakesThePictureOfTheNextLevel)
{
    // Scans the levels first, so that the saves below can find the picture of a chapter's level.
    evaluate("scan_levels()");
    // Without a slot number the save takes the first free one, here 1; the next call names slot 5
    // itself. The campaign is written in lower case on purpose of the check: the picture must be
    // found for this spelling too, and the name comes back as it was given.
    ASSERT_EQ(evaluate("return tostring( save_game( 'tarnwick chronicles', 1, 'Before the ford' ) )"), "true");
    ASSERT_EQ(evaluate("return tostring( save_game( 'Tarnwick Chronicles', 7, 'No such chapter', 5 ) )"), "true");
    CSavedGame first(1), other(5);
    ASSERT_TRUE(first.loadHeader());
    EXPECT_FALSE(first.is_in_battle());
    EXPECT_EQ(first.getCrc(), 0);
    EXPECT_EQ(first.getLevelName(), "");
    EXPECT_EQ(first.get_user_title(), "Before the ford");
    EXPECT_FALSE(fs::exists(first.getStatusFile()));
    expectThumbnail(first.getPictureFile());
    EXPECT_FALSE(fs::exists(other.getPictureFile())) << "no level of chapter 7";
    EXPECT_EQ(evaluate("local list = {} for slot in get_saved_games():get_ints() do list[#list + 1] = slot end "
                       "return table.concat(list, ',')"),
              "1,5");
    EXPECT_EQ(evaluate("local saved = get_game_by_slot_id( 1 ) return saved:get_campaign() .. '|' .. "
                       "saved:get_max_chapter() .. '|' .. tostring(saved:is_in_battle()) .. '|' .. saved:get_snapshot()"),
              "tarnwick chronicles|1|false|" + first.getPictureFile());

    // Loaded during a level, it leaves the level with the campaign's progress.
    playDemoLevel();
    // Replaces the script function with one that notes whether the campaign variable was still
    // unset when it ran. Had the variables been set first, it would note false.
    evaluate("function exit_level() left_level = l_current_campaign == nil end");
    ASSERT_EQ(evaluate("return tostring( load_game_slot_id( 1 ) )"), "true");
    EXPECT_EQ(evaluate("return tostring(left_level)"), "true") << "exit_level ran before the variables were set";
    // The two values are joined without a space: the campaign's name followed by chapter 1.
    EXPECT_EQ(evaluate("return l_current_campaign .. l_max_chapter"), "tarnwick chronicles1");
    // Deleting has to remove the picture along with the header, or a later save in this slot could
    // show it.
    evaluate("delete_game_slot_id( 1 )");
    EXPECT_EQ(evaluate("return tostring( can_load_game_slot_id( 1 ) )"), "false");
    EXPECT_FALSE(fs::exists(first.getPictureFile()));
}

TEST_F(SavedGamesInPlayTest, TheQuickKeysSaveAndLoadTheQuickSlot)
{
    playDemoLevel();
    evaluate("game.saved_marker = 'quick'");
    // The key is held for one frame and released in the next, so the program sees a whole key
    // press before the files are checked.
    harness.pushKey(SDL_SCANCODE_F5, true);
    harness.runFrames(1);
    harness.pushKey(SDL_SCANCODE_F5, false);
    harness.runFrames(1);
    // Past the save menu's grid of slots 0 to 5.
    CSavedGame quick(9998);
    ASSERT_TRUE(quick.loadHeader());
    EXPECT_TRUE(quick.is_in_battle());
    expectThumbnail(quick.getPictureFile());

    evaluate("game.saved_marker = 'changed later'");
    harness.pushKey(SDL_SCANCODE_F9, true);
    harness.runFrames(1);
    harness.pushKey(SDL_SCANCODE_F9, false);
    harness.runFrames(1);
    // The marker shows that the game table was restored, and the count of 1 that the script was
    // told of the load once.
    EXPECT_EQ(evaluate("return game.saved_marker"), "quick");
    EXPECT_EQ(evaluate("return saved_game_loaded"), "1");
}

// The level script counts its seconds in the saved game table: after F9 it
// goes on from the second of the save, in step with the game's clock, and
// the scenes of the seconds after the save come again (the volley of the
// eighth second fells every sixth spearman).
TEST_F(SavedGamesInPlayTest, AfterAQuickLoadTheLevelScriptGoesOnFromTheSave)
{
    playDemoLevel();
    // Ten frames now make one second of the game, so the waits below depend on game time and not
    // on the speed of the machine.
    harness.setFrameStep(0.1);
    const TRenderContext& context = harness.app().getRenderContext();
    const auto scriptSeconds = [&] { return std::atoi(evaluate("return demo.seconds").c_str()); };
    const auto spearmenStanding = [&] {
        return std::atoi(evaluate("return get_squadron( 'raider_spears' ):get_alive_units_count()").c_str());
    };
    // A key press takes two frames, which is 0.2 seconds of the game at this step.
    const auto pressKey = [&](SDL_Scancode key) {
        harness.pushKey(key, true);
        harness.runFrames(1);
        harness.pushKey(key, false);
        harness.runFrames(1);
    };
    // Saves in the fifth second, well before the volley of the eighth.
    while (scriptSeconds() < 5)
        harness.runFrames(1);
    pressKey(SDL_SCANCODE_F5);
    // Read from the script after the key press and not written as 5, since the press itself moves
    // the game on.
    const int saved = scriptSeconds();
    ASSERT_EQ(spearmenStanding(), 18);
    while (scriptSeconds() < 10)
        harness.runFrames(1);
    // The volley has come by the tenth second: every sixth of 18 spearmen is 3, which leaves 15.
    ASSERT_EQ(spearmenStanding(), 15);

    pressKey(SDL_SCANCODE_F9);
    EXPECT_EQ(scriptSeconds(), saved);
    // The conversion cuts off the fraction, so 5.3 seconds of the game match the script's 5.
    EXPECT_EQ(scriptSeconds(), int(context.gameTime)) << "the script's seconds are the game's";
    EXPECT_EQ(spearmenStanding(), 18);
    // Nine lies past the eighth second, so the volley must have struck again by the end of this
    // loop.
    while (scriptSeconds() < 9)
        harness.runFrames(1);
    EXPECT_EQ(spearmenStanding(), 15) << "the volley comes again";
    EXPECT_EQ(scriptSeconds(), int(context.gameTime));
}

TEST_F(SavedGamesInPlayTest, AGameTableTooLargeToWriteIsReportedAndKeepsTheOldSave)
{
    playDemoLevel();
    evaluate("game.saved_marker = 'kept'");
    ASSERT_EQ(evaluate("return tostring( save_game_slot_id( 1 ) )"), "true");
    CSavedGame header(1);
    ASSERT_TRUE(header.loadHeader());
    // Both files of the good save are kept as text, so the failed one can be held against them.
    const std::string oldHeader = savedGamesInPlayReadFile(header.getGameFile());
    const std::string oldStatus = savedGamesInPlayReadFile(header.getStatusFile());

    // The limit is 1048576 bytes. The table below takes just about forty small tables in memory
    // because its halves are shared, but written out as text it doubles at each level, to 2 to the
    // power of 40 leaves. Without a limit, writing it would not end in useful time.
    CGame::instance()->getScripter()->setDumpLimit(size_t(1) << 20);
    // Forty levels that each hold the next one twice.
    evaluate("local shared = { leaf = 'x' } for i = 1, 40 do shared = { a = shared, b = shared } end "
             "game.saved_marker = shared");
    CWarningRecorder warnings;
    EXPECT_EQ(evaluate("return tostring( save_game_slot_id( 1 ) )"), "false");
    EXPECT_TRUE(warnings.any("CScripter: the text of 'game' reaches 1048576 bytes"));
    EXPECT_TRUE(warnings.any("Can't save the game to '" + header.getGameFile() +
                             "': the scripts' game table is too large"));
    // The table's text is refused before either file is replaced, so header and status still
    // belong together.
    EXPECT_EQ(savedGamesInPlayReadFile(header.getGameFile()), oldHeader);
    EXPECT_EQ(savedGamesInPlayReadFile(header.getStatusFile()), oldStatus);
    harness.runFrames(1);
    EXPECT_EQ(savedGamesInPlayTopName(), "playing") << "the game goes on";
}
