// Screens as game states: pushed and popped on the state stack, the loading
// state of a new resource kind, the first frame's events, Enter and Escape,
// message boxes laid over a screen, and the statements a screen saves.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TGAImage.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "engine/app/GameApplication.h"
#include "harness/AppHarness.h"
#include "models/particles/ParticleInstance.h"
#include "platform/Cursor.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemCore.h"
#include "ui/UILoadingState.h"
#include "UIFixture.h"

namespace {

// Chunks that append their own name to the Lua global "ran".
std::string recordingHandlers(const std::vector<std::string>& chunks)
{
    // The chunk "a" becomes: ran = (ran or '') .. 'a;'. The "or" covers the first run, when the
    // global is still nil. The names go into XML and Lua unescaped, so they must be plain
    // identifiers.
    std::string text;
    for (const std::string& chunk : chunks)
        text += "<handler name=\"" + chunk + "\">ran = (ran or '') .. '" + chunk + ";'</handler>";
    return text;
}

// A control that counts the keys it is given and saves one statement.
class CKeyControl : public UI::CControl {
public:
    bool onKey(int key, UI::CScreen&) override
    {
        // Keys are kept in the order they arrive, so tests can check the sequence as well as the
        // number.
        keys.push_back(key);
        return false;
    }
    // The statement contains a less-than sign, an ampersand and both kinds of quote, so it shows
    // which characters are escaped on the way into the game state.
    void writeStatus(std::ostream& stream) override { stream << "restore(\"a<b\", 'x&y')\n"; }
    std::vector<int> keys;
};

class ScreenStates : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // Registered before a test reads a file, since the tag "keys" means nothing to the manager
        // until then.
        manager->registerControlFactory("keys", [] { return new CKeyControl(); });
    }

    // An unchecked cast: the control named "k" must have been written as a "keys" element in the
    // screen's file.
    CKeyControl& keys() { return static_cast<CKeyControl&>(control("k")); }
    CGameState* top() { return game->getStateStack().top(); }
    // Gives the text "nil" as long as no recording chunk has run.
    std::string ran() { return global("ran"); }

    // One frame of the screen on top, with a character typed (-1: none).
    void frame(int typed) { frame(typed < 0 ? std::vector<int>() : std::vector<int>{typed}); }

    // One frame with all these characters typed since the last one.
    void frame(const std::vector<int>& typed)
    {
        // The characters are queued in the manager first, and the update then takes from that
        // queue. What it leaves stays for the next call of frame.
        for (int character : typed)
            manager->typeChar(character);
        TRenderContext context;
        // Only an update, no render. The load events belong to the first render, so a test that
        // wants them has to raise them itself.
        game->getStateStack().update(context);
    }
};

TEST_F(ScreenStates, ScreensOfOneKindArePushedAndPoppedWithoutLoading)
{
    UI::CScreen& first = showScreen("<ui><screen name=\"a\"><br name=\"in_a\"/></screen>"
                                    "<screen name=\"b\" cursor=\"none\"/></ui>",
                                    "a");
    // This is the name of the kind of state, the same for any screen; the name from the file is
    // given by getScreenName.
    EXPECT_STREQ(first.getName(), "ui");
    EXPECT_EQ(first.getKind(), ScreenManager::RESOURCES_MENU);
    // The pointer is shared: a screen refers to the one object of the manager, and a screen with
    // the cursor "none" has a null pointer instead.
    EXPECT_EQ(first.getPointer(), &manager->getPointer());
    EXPECT_EQ(UI::getCurrentScreen(), &first);
    EXPECT_TRUE(first.getRoot()->isVisible());

    // Creating a screen does not show it. It becomes the current one when it is pushed.
    UI::CScreen* second = manager->createScreen("b");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getPointer(), nullptr) << "cursor \"none\"";
    game->getStateStack().push(second);
    EXPECT_EQ(top(), second) << "no loading state between screens of one kind";
    EXPECT_TRUE(second->isFirstFrame());
    EXPECT_EQ(UI::getCurrentScreen(), second);

    // The screen below becomes current again and is treated as newly entered.
    game->getStateStack().pop();
    EXPECT_EQ(UI::getCurrentScreen(), &first);
    EXPECT_TRUE(first.isFirstFrame()) << "entered again: the next render raises the load events";

    CWarningRecorder warnings;
    EXPECT_EQ(manager->createScreen("missing"), nullptr);
    EXPECT_TRUE(warnings.any("ScreenManager: screen 'missing' not defined"));
}

TEST_F(ScreenStates, AScreenOfAnotherKindLoadsItsKindThroughTheLoadingState)
{
    loadFile("<ui><screen name=\"hud\" resources=\"game\"/><screen name=\"menu\"/></ui>");
    UI::CScreen* hud = manager->createScreen("hud");
    // The resources of the game kind are not loaded yet, so the stack puts a loading state above
    // the pushed screen, and the screen has to wait below it.
    game->getStateStack().push(hud);
    ASSERT_NE(dynamic_cast<CUILoadingState*>(top()), nullptr);
    EXPECT_STREQ(top()->getName(), "loading");
    EXPECT_EQ(top()->getKind(), ScreenManager::RESOURCES_GAME);
    EXPECT_FALSE(manager->areResourcesLoaded(ScreenManager::RESOURCES_GAME));

    // One update is enough: the loading state loads the kind and removes itself, and the screen
    // starts with its first frame still to come.
    frame(-1);
    EXPECT_EQ(top(), hud) << "the loading state pops itself";
    EXPECT_TRUE(manager->areResourcesLoaded(ScreenManager::RESOURCES_GAME));
    EXPECT_TRUE(hud->isFirstFrame());

    game->getStateStack().pop();
    EXPECT_FALSE(manager->areResourcesLoaded(ScreenManager::RESOURCES_GAME))
        << "left for a state of another kind, the screen releases its kind";
}

TEST_F(ScreenStates, TheFirstFrameRaisesPreloadThenLoadAndOnlyThenUpdates)
{
    // The load events take the screen's name as a prefix, here "n", while the chunk for Enter has
    // a fixed name.
    loadFile("<ui><screen name=\"n\">" +
             recordingHandlers({"n_on_preload", "n_on_load", "intro_event_press"}) + "</screen></ui>");
    screen = manager->createScreen("n");
    game->getStateStack().push(screen);
    // Enter before the first render must not be lost or run early, so the update leaves it in the
    // queue.
    frame(13);
    EXPECT_EQ(ran(), "nil") << "nothing before the first render";
    EXPECT_EQ(manager->pendingChars, std::deque<int>{13}) << "the character waits";
    // Stands in for the first render, which raises these events in the running program.
    screen->fireLoadEvents();
    EXPECT_EQ(ran(), "n_on_preload;n_on_load;");
    EXPECT_EQ(screen->getEventControlName(), "n");
    // Now two Enters are queued, the one held back and this one. The chunk appears once all the
    // same, because the characters behind one that ran a chunk wait for the next frame.
    frame(13);
    EXPECT_EQ(ran(), "n_on_preload;n_on_load;intro_event_press;");
}

TEST_F(ScreenStates, EnterAndEscapeRunTheScreensChunksAndStillReachTheControls)
{
    showScreen("<ui><screen name=\"s\">" + recordingHandlers({"intro_event_press", "escape_event_press"}) +
                   "<keys name=\"k\"/></screen><screen name=\"bare\"><keys name=\"k\"/></screen></ui>",
               "s");
    const struct {
        int key;
        // The whole record so far, not just what this key adds. The last two rows repeat the text
        // because neither a letter nor an empty frame runs a chunk.
        const char* ran;
    } cases[] = {
        {13, "intro_event_press;"},
        {27, "intro_event_press;escape_event_press;"},
        {'a', "intro_event_press;escape_event_press;"},
        {-1, "intro_event_press;escape_event_press;"},
    };
    for (const auto& c : cases) {
        frame(c.key);
        EXPECT_EQ(ran(), c.ran) << c.key;
        EXPECT_TRUE(manager->pendingChars.empty()) << "consumed";
    }
    // Enter and Escape reach the control although their chunks ran. The frame without a character
    // left no entry.
    EXPECT_EQ(keys().keys, (std::vector<int>{13, 27, 'a'}));
    EXPECT_EQ(screen->getEventControlName(), "s");

    closeScreen();
    // The empty text adds no definitions; "bare" was already read with the first file. Its control
    // "k" is a different one, so its list of keys starts empty.
    showScreen("", "bare");
    frame(13);
    EXPECT_EQ(keys().keys, std::vector<int>{13}) << "no chunk: the key still reaches the controls";
}

TEST_F(ScreenStates, EveryCharacterTypedInOneFrameArrivesInOrder)
{
    showScreen("<ui><screen name=\"s\">" + recordingHandlers({"intro_event_press"}) +
                   "<handler name=\"escape_event_press\">push_screen('next')</handler>"
                   "<keys name=\"k\"/></screen><screen name=\"next\"/></ui>",
               "s");
    // The Enter is the sixth character. It still goes to the control, but a chunk may change which
    // screen is in front, so the two characters behind it are kept for the next frame.
    frame({'h', 'e', 'l', 'l', 'o', 13, ' ', 'x'});
    EXPECT_EQ(keys().keys, (std::vector<int>{'h', 'e', 'l', 'l', 'o', 13}));
    EXPECT_EQ(ran(), "intro_event_press;");
    EXPECT_EQ(manager->pendingChars, (std::deque<int>{' ', 'x'})) << "after a chunk the rest wait a frame";
    // Nothing new is typed, so this frame delivers just the two that were waiting.
    frame(std::vector<int>());
    EXPECT_EQ(keys().keys, (std::vector<int>{'h', 'e', 'l', 'l', 'o', 13, ' ', 'x'}));

    // The Escape chunk pushes another screen. 'a' and 27 go to the old screen, and the rest must
    // not follow them there.
    frame({'a', 27, 'b', 'c'});
    EXPECT_EQ(keys().keys.back(), 27);
    EXPECT_EQ(manager->pendingChars, (std::deque<int>{'b', 'c'})) << "left for the screen Escape put in front";
}

TEST_F(ScreenStates, AMessageBoxIsTheTopUntilPoppedAndKeepsEnterFromTheScreen)
{
    showScreen("<ui><screen name=\"s\">" + recordingHandlers({"intro_event_press", "ok_on_click"}) +
                   "<br name=\"own\"/></screen>"
                   "<msgbox name=\"box\"><keys name=\"k\"/><br name=\"ok\"/></msgbox>"
                   "<msgbox name=\"second\"/></ui>",
               "s");
    // Kept in a variable because getRoot returns the message box while one is open.
    UI::CContainer* own = screen->getRoot();
    UI::CContainer* box = manager->getMsgBox("box");
    // The box becomes the root and remembers the container it covers, which is how popMsgBox finds
    // the way back.
    screen->pushMsgBox(*box);
    EXPECT_EQ(screen->getRoot(), box);
    EXPECT_EQ(screen->getScreenName(), "box");
    EXPECT_EQ(box->getCoveredContainer(), own);
    EXPECT_EQ(screen->get_control("own"), nullptr) << "lookups concern the box";
    EXPECT_NE(screen->get_control("ok"), nullptr);

    // The key goes to the controls of the box and the screen's Enter chunk stays silent, otherwise
    // confirming a box would also trigger the screen below.
    frame(13);
    EXPECT_EQ(ran(), "nil") << "Enter runs no screen chunk over a box";
    EXPECT_EQ(keys().keys, std::vector<int>{13});
    // A message box has no handlers of its own, as they are stored with the screen that was read.
    // That is why the chunk for "ok" is found there.
    screen->fireEvent(screen->get_control("ok"), UI::UI_EVENT_CLICK);
    EXPECT_EQ(ran(), "ok_on_click;") << "the box's events run the screen's chunks";

    UI::CContainer* second = manager->getMsgBox("second");
    // Boxes stack: the second covers the first, and the first still covers the screen's own root,
    // so each pop goes back one step.
    screen->pushMsgBox(*second);
    EXPECT_EQ(second->getCoveredContainer(), box);
    screen->popMsgBox();
    EXPECT_EQ(screen->getRoot(), box);
    screen->popMsgBox();
    EXPECT_EQ(screen->getRoot(), own);
    // A removed box forgets what it covered.
    EXPECT_EQ(box->getCoveredContainer(), nullptr);
    screen->popMsgBox();
    EXPECT_EQ(screen->getRoot(), own) << "without a box nothing changes";
}

TEST_F(ScreenStates, TheGameScreensStatementsAreSavedEscapedInTheGameState)
{
    loadFile("<ui><screen name=\"game_ui\" resources=\"game\"><keys name=\"k\"/></screen></ui>");
    // Built on its own and not pushed, since the test needs just its game screen and the text it
    // saves.
    CPlayingState playing("data/Levels/demo/", "");
    ASSERT_NE(playing.getGameScreen(), nullptr) << "a level starts with the game screen when it is defined";
    std::ostringstream status;
    playing.getGameScreen()->writeStatus(status);
    // The screen writes its opening call first, and the statements of its controls follow. At this
    // point the text is plain Lua, without escapes.
    EXPECT_EQ(status.str(), "initialize_level_ui();\nrestore(\"a<b\", 'x&y')\n");
    std::ostringstream state;
    playing.writeState(state);
    // In the XML the less-than sign and the ampersand are replaced. The quotes stay as they are,
    // which is allowed in element text.
    EXPECT_EQ(state.str(), "<game_state><lua_code>\ninitialize_level_ui();\nrestore(\"a&lt;b\", 'x&amp;y')\n"
                           "</lua_code></game_state>\n");

    playing.showGameUI("game_ui");
    EXPECT_EQ(playing.getGameScreen(), nullptr) << "asking for the shown screen again hides it";
    std::ostringstream empty;
    playing.writeState(empty);
    // With the game screen hidden the element is still written, so the saved state keeps its form
    // and only lacks the statements.
    EXPECT_EQ(empty.str(), "<game_state><lua_code>\n</lua_code></game_state>\n");
}

TEST_F(ScreenStates, ThePlayingStatesOptionsScreenIsCurrentOverItsGameScreenAndRestsTheGame)
{
    loadFile("<ui><screen name=\"game_ui\" resources=\"game\"/><screen name=\"pause\" resources=\"game\"/>"
             "<screen name=\"keys\" resources=\"game\"/></ui>");
    CGameStateStack& stack = game->getStateStack();
    // A state of the game kind lies below, so pushing the playing state needs no loading state in
    // between, and the check that it is on top holds at once.
    stack.push(new CSequencerTestState("level", ScreenManager::RESOURCES_GAME));
    auto* playing = new CPlayingState("data/Levels/demo/", "");
    stack.push(playing);
    ASSERT_EQ(top(), playing);
    EXPECT_EQ(UI::getCurrentScreen(), playing->getGameScreen());
    ASSERT_NE(playing->getGameScreen(), nullptr);

    game->stopGameOnUiOptions = true;
    // The rows build on each other: "pause" opens, "keys" replaces it, "keys" again closes it, an
    // empty name with none open changes nothing, and "pause" ends with the options open for the
    // checks after the loop.
    const struct {
        const char* show;
        const char* shown; // "" for none
    } cases[] = {{"pause", "pause"}, {"keys", "keys"}, {"keys", ""}, {"", ""}, {"pause", "pause"}};
    for (const auto& c : cases) {
        playing->showGameOptions(c.show);
        UI::CScreen* options = playing->getOptionsScreen();
        EXPECT_EQ(options ? options->getScreenName() : "", c.shown) << c.show;
        // With the options open they are the current screen; once they are closed the game screen
        // takes over again.
        EXPECT_EQ(UI::getCurrentScreen(), options ? options : playing->getGameScreen()) << c.show;
        // Set anew for each row, because preUpdate changes the variable it is given.
        float elapsed = 0.5f;
        playing->preUpdate(elapsed);
        EXPECT_FLOAT_EQ(elapsed, options ? 0.0f : 0.5f) << "game time stands still behind the options";
    }
    // The options are still open here, so the unchanged time comes from the switch alone.
    game->stopGameOnUiOptions = false;
    float elapsed = 0.5f;
    playing->preUpdate(elapsed);
    EXPECT_FLOAT_EQ(elapsed, 0.5f);

    // The state on top has no screen of its own to offer, so the one of the playing state below is
    // used.
    stack.push(new CSequencerTestState("loading_level", ScreenManager::RESOURCES_GAME));
    EXPECT_EQ(UI::getCurrentScreen(), playing->getOptionsScreen()) << "a level being loaded shows its playing state's";
    stack.pop();
    playing->showGameOptions("");
    playing->showGameUI("");
    EXPECT_EQ(UI::getCurrentScreen(), nullptr);
}

TEST_F(ScreenStates, AReloadBuildsOnlyThatScreenAndGivesItToTheRunningScreenWithItsLoadEvents)
{
    DataScratchFolder folder("ui_test_reload");
    // The wanted screen stands in an included file, with another screen and a message box behind
    // it, so the test can see where the building stops.
    const std::string included = folder.write("inc.xml", "<ui><screen name=\"r\">" +
                                                             recordingHandlers({"r_on_preload", "r_on_load"}) +
                                                             "<br name=\"new\"/></screen><screen name=\"later\"/>"
                                                             "<msgbox name=\"after\"/></ui>");
    const std::string file = folder.write("ui.xml", "<ui><screen name=\"other\"/><include_ui filename=\"" +
                                                        included + "\"/><msgbox name=\"last\"/></ui>");
    showScreen("<ui><screen name=\"r\"><br name=\"old\"/></screen><screen name=\"other\"/></ui>", "r");
    // Holding the old definition here allows its use count to be checked after the reload. The
    // running screen must have let go of it by then.
    const auto oldDefinition = screen->getDefinition();
    const auto other = manager->getScreenDefinition("other");
    CWarningRecorder warnings;
    manager->reloadScreen("r", *screen, file);
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    EXPECT_NE(screen->get_control("new"), nullptr);
    EXPECT_EQ(screen->get_control("old"), nullptr);
    EXPECT_EQ(ran(), "r_on_preload;r_on_load;");
    // The same pointer as before: "other" stands ahead of "r" in the file, but it is passed over
    // and keeps its definition.
    EXPECT_EQ(manager->getScreenDefinition("other"), other) << "other screens are not built again";
    EXPECT_FALSE(manager->hasScreen("later"));
    EXPECT_EQ(manager->getMsgBox("after"), nullptr) << "the rest of the file is skipped";
    EXPECT_EQ(oldDefinition.use_count(), 1) << "nothing holds the old definition but the test";

    warnings.clear();
    // The old definition is taken out before the file is read, so a file without the screen leaves
    // the name undefined. The running screen lives on with the definition it holds.
    manager->reloadScreen("r", *screen, folder.path + "missing.xml");
    EXPECT_TRUE(warnings.any("Screen 'r' not found in reload function"));
    EXPECT_FALSE(manager->hasScreen("r")) << "the name stays removed";
    EXPECT_NE(screen->get_control("new"), nullptr) << "the running screen keeps its definition";
    warnings.clear();
    // The file does contain "r", but a reload needs a definition to replace, and the failed
    // attempt before has removed it.
    manager->reloadScreen("r", *screen, file);
    EXPECT_TRUE(warnings.any("Screen 'r' isn't load"));
    // A reload limits the reading to one screen. This checks that the limit is lifted again
    // afterwards, even after reloads that failed.
    loadFile("<ui><msgbox name=\"box\"/></ui>");
    EXPECT_NE(manager->getMsgBox("box"), nullptr) << "reading builds again after a reload";
}

} // namespace

namespace {

// The real program: a menu pushed over the boot state comes through its
// loading state, draws its pictures over a cleared background, and takes
// Enter from the window.
TEST(ScreenStateInTheGame, APushedMenuDrawsItsPicturesAndTakesEnterFromTheWindow)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(1);
    DataScratchFolder folder("ui_test_state_frame");
    // Sixteen opaque red pixels for a picture 4 by 4. Each row takes 4 times 4 bytes, the 16 given
    // as pitch.
    const std::vector<uint32_t> red(16, 0xFFFF0000u);
    const std::string picture = folder.path + "red.tga";
    writeTGA(picture, 4, 4, red.data(), 32, 16);
    std::istringstream file("<ui><screen name=\"pic\" cursor=\"none\"><handler name=\"pic_on_load\">loaded = true"
                            "</handler><handler name=\"intro_event_press\">entered = true</handler>"
                            "<br border=\"" + picture + "\" width=\"50\" height=\"50\"/><keys name=\"k\"/></screen>"
                            "<screen name=\"zz_cur_b\" cursor=\"ptr_one\"/><screen name=\"zz_cur_a\" cursor=\"ptr_two\"/></ui>");
    ScreenManager& screens = *CEngine::instance()->getScreens();
    // The running program has its own manager, so the test control has to be registered there as
    // well, before the file is read.
    screens.registerControlFactory("keys", [] { return new CKeyControl(); });
    screens.loadScreens(file, "frame.xml");
    // The cursor names refer to particle systems, so both must exist before the resources of the
    // kind are loaded and the pointer is chosen.
    for (const char* name : {"ptr_one", "ptr_two"})
        CEngine::instance()->getParticles()->addCore(std::make_unique<CParticleSystemCore>(name));
    CScripter& scripter = *CGame::instance()->getScripter();
    ASSERT_TRUE(scripter.execute("push_screen('pic')", "test"));
    EXPECT_STREQ(CGame::instance()->getStateStack().top()->getName(), "loading") << "a menu over the boot state";
    // Leaves time for the loading state to finish and for the menu to render, since the load event
    // and the picture both need a render.
    harness.runFrames(3);
    EXPECT_STREQ(CGame::instance()->getStateStack().top()->getName(), "ui");
    EXPECT_EQ(scripter.evaluate("return tostring(loaded)", "test"), "true");
    // At 640 by 480 the picture covers 320 by 240 pixels from the top left corner. The first point
    // lies inside it and the second, at 500, 400, well outside.
    EXPECT_EQ(harness.pixel(100, 100), 0xFFFF0000u) << "the picture over the top left quarter";
    // The mask drops the alpha byte, so only the colour has to be black.
    EXPECT_EQ(harness.pixel(500, 400) & 0xFFFFFFu, 0u) << "the background is cleared";
    ASSERT_NE(screens.getPointer().getParticles(), nullptr);
    // "zz_cur_a" stands later in the file, but "zz_cur_b" comes last by name, so its cursor
    // "ptr_one" wins. The prefix puts both behind the other names.
    EXPECT_EQ(screens.getPointer().getParticles()->getSystemName(), "ptr_one")
        << "the last screen of the kind by name chooses the pointer";

    // The key goes in as a window event, not straight into the queue of the manager, so the whole
    // way to the chunk is covered.
    harness.pushKey(SDL_SCANCODE_RETURN, true);
    harness.pushKey(SDL_SCANCODE_RETURN, false);
    harness.runFrames(2);
    EXPECT_EQ(scripter.evaluate("return tostring(entered)", "test"), "true");
    harness.pushText("ab");
    harness.runFrames(2);
    auto& keys = static_cast<CKeyControl&>(*UI::getCurrentScreen()->get_control("k"));
    // The 13 from the Return key comes first: the chunk that ran for it did not keep it from the
    // control.
    EXPECT_EQ(keys.keys, (std::vector<int>{13, 'a', 'b'})) << "two characters typed in one frame, in order";
    harness.close();
}

// Held for several frames, the left button clicks once, when it is let go;
// the pointer follows the window's cursor.
TEST(ScreenStateInTheGame, AHeldButtonClicksOnceOnRelease)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(1);
    // The button covers the screen, so the pointer meets it wherever the cursor is set.
    std::istringstream file("<ui><screen name=\"clicks\">" + countingHandlers("all") +
                            "<br name=\"all\" interactive=\"1\"/></screen></ui>");
    CEngine::instance()->getScreens()->loadScreens(file, "clicks.xml");
    CScripter& scripter = *CGame::instance()->getScripter();
    ASSERT_TRUE(scripter.execute("push_screen('clicks')", "test"));
    harness.runFrames(3);
    HWND window = harness.app().getWindow();
    RECT bounds;
    ASSERT_TRUE(platform::getWindowRect(window, bounds));
    // Screen coordinates: the window's own position is added to reach the point 160, 120 inside
    // it.
    platform::setCursorScreenPos(window, bounds.left + 160, bounds.top + 120);
    // The counter is a Lua global that does not exist before the first click, so it reads "nil"
    // and not "0" until then.
    const auto clicks = [&] { return scripter.evaluate("return tostring(all_on_click)", "test"); };
    platform::setKeyDown(VK_LBUTTON, true);
    // Several frames with the button down, so a click raised on pressing, or again in each frame,
    // would be noticed.
    harness.runFrames(4);
    EXPECT_EQ(clicks(), "nil") << "no click while held";
    platform::setKeyDown(VK_LBUTTON, false);
    harness.runFrames(3);
    EXPECT_EQ(clicks(), "1");
    const TPoint& at = CEngine::instance()->getScreens()->getPointer().position;
    // 160 of 640 pixels is 0.25 across. 120 of 480 is 0.25 from the top, which becomes 0.75
    // counted upward.
    EXPECT_NEAR(at.x, 0.25f, 0.01f);
    EXPECT_NEAR(at.y, 0.75f, 0.01f) << "y upward";
    // The pointer stayed over the control for many frames, yet the event came once, on entering.
    EXPECT_EQ(scripter.evaluate("return tostring(all_on_mouse_over)", "test"), "1");
    harness.close();
}

} // namespace
