// Texts, cinematics and this machine's player as the demo level's scripts
// reach them.
#include <unistd.h>

#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "game/GameFixture.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"
#include "scripting/DemoLevelSuite.h"

// Neither helper keeps a pointer between calls: each looks its object up again through the game,
// so it follows changes of state or session. playing gives null when the top state is of another
// class, while ownPlayer dereferences the session and the player unchecked and so needs both to
// exist.
class PlayerTextBindings : public DemoLevelSuite {
protected:
    static CPlayingState* playing() { return dynamic_cast<CPlayingState*>(CGame::instance()->getStateStack().top()); }
    static const TNetPlayer& ownPlayer()
    {
        CNetSession& session = *CGame::instance()->getSession();
        return *session.getPlayer(session.getOwnUserId());
    }
};

// The rows run in order on one set of loaded texts, so each depends on those before it. Changing
// the locale alone translates nothing: after set_locale('es'), T_PLAIN still reads "plain" until
// load_messages runs again. That load replaces only the ids it finds, so T_ONE, which has no
// Spanish text, keeps its English one.
TEST_F(PlayerTextBindings, TextsOfTheLoadedMessagesInTheirLocale)
{
    // The process id in the folder's name keeps test processes running at the same time out of
    // each other's files.
    const DataScratchFolder folder("test_texts_" + std::to_string(::getpid()));
    // Each $ takes the next argument of gt, left to right: "$ and $" with 'fire' and 'ice' gives
    // "fire and ice".
    folder.write("uk/messages.xml", "<messages><locale id=\"uk\"><text id=\"T_PLAIN\">plain</text>"
                                    "<text id=\"T_ONE\">one $</text><text id=\"T_TWO\">$ and $</text>"
                                    "</locale></messages>");
    folder.write("es/messages.xml", "<messages><locale id=\"es\"><text id=\"T_PLAIN\">llano</text>"
                                    "</locale></messages>");
    GameConfig& config = *CEngine::instance()->getConfig();
    // The configuration belongs to the engine all tests here share, so the locale is put back at
    // the end.
    const std::string locale = config.locale;
    const std::string name = folder.path.substr(0, folder.path.size() - 1);
    run("set_locale('uk') load_messages('" + name + "')");
    expectCalls({
        {"gt('T_PLAIN')", "plain", ""},
        {"gt('T_ONE', 'x')", "one x", ""},
        {"gt('T_TWO', 'fire', 'ice')", "fire and ice", ""},
        {"gt('T_MISSING')", "", "Text with id 'T_MISSING' doesn't exists"},
        {"(set_locale('es'))", "", ""},
        {"gt('T_PLAIN')", "plain", ""},
        {"(load_messages('" + name + "'))", "",
         "Text with id 'T_PLAIN' already defined. Overwritting previous definition."},
        {"gt('T_PLAIN')", "llano", ""},
        {"gt('T_ONE', 'x')", "one x", ""},
    });
    EXPECT_EQ(config.locale, "es");
    warnings.clear();
    // A load that brings no new texts is no script error, and the texts loaded before it stay.
    EXPECT_TRUE(CGame::instance()->getScripter()->execute("load_messages('/tmp')", "test"));
    EXPECT_EQ(eval("gt('T_PLAIN')"), "llano");
    config.locale = locale;
}

// The hooks run at once, in order; a skip counts only inside a cinematic.
TEST_F(PlayerTextBindings, CinematicsCallTheirHooksInOrder)
{
    // Each hook adds its own letter to a global string, small e for the end of the skip and
    // capital E for the end of the cinematic, so one string shows both which hooks ran and in what
    // order.
    run("trail = '' "
        "function on_begin_cinematic() trail = trail .. 'b' end "
        "function on_begin_skip_cinematic() trail = trail .. 's' end "
        "function on_end_skip_cinematic() trail = trail .. 'e' end "
        "function on_end_cinematic() trail = trail .. 'E' end");
    // The first skip comes outside a cinematic and leaves trail empty. The second runs both skip
    // hooks before the end hook, giving "bseE"; the cinematic without a skip then adds only "bE".
    expectCalls({
        {"is_inside_cinematic()", "false", ""},
        {"(skip_cinematic())", "", ""},
        {"trail", "", ""},
        {"(begin_cinematic())", "", ""},
        {"is_inside_cinematic()", "true", ""},
        {"(skip_cinematic())", "", ""},
        {"(end_cinematic())", "", ""},
        {"trail", "bseE", ""},
        {"is_inside_cinematic()", "false", ""},
        {"(begin_cinematic())", "", ""},
        {"(end_cinematic())", "", ""},
        {"trail", "bseEbE", ""},
    });
    EXPECT_FALSE(CGame::instance()->cinematicSkipped);
    // The hooks are looked up as Lua globals, so setting them to nil takes them away for the calls
    // below.
    run("on_begin_cinematic, on_begin_skip_cinematic, on_end_skip_cinematic, on_end_cinematic = nil, nil, nil, nil");
    warnings.clear();
    EXPECT_TRUE(CGame::instance()->getScripter()->execute("begin_cinematic() end_cinematic()", "test"));
    // Beginning and ending call one hook each, hence two warnings; the chunk itself still succeeds
    // and the cinematic is closed.
    EXPECT_EQ(warnings.all().size(), 2u) << "a missing hook is a Lua error the scripter reports";
    EXPECT_EQ(eval("is_inside_cinematic()"), "false");
}

// Fast updates start inside a cinematic only, and step every frame by their
// step until they stop.
TEST_F(PlayerTextBindings, FastUpdatesRunACinematicAhead)
{
    ASSERT_NE(playing(), nullptr);
    run("do_fast_updates(true, 0.1)");
    EXPECT_FALSE(playing()->hasFastUpdates()) << "outside a cinematic";
    // Setting the flag directly enters the cinematic without calling any script hook.
    CGame::instance()->inCinematic = true;
    // In Lua 0/0 is NaN, which compares false with both bounds, so it needs refusing as surely as
    // 3600 does. Only the last row, 0.25, starts the updates.
    expectCalls({
        {"(do_fast_updates(true, 0/0))", "", "do_fast_updates: refusing a step of -nan seconds: outside 0..1"},
        {"(do_fast_updates(true, 3600))", "", "do_fast_updates: refusing a step of 3600 seconds: outside 0..1"},
        {"(do_fast_updates(true, 0.25))", "", ""},
    });
    EXPECT_TRUE(playing()->hasFastUpdates());
    // A reference, so the reads after the frames see the new times. Three frames of 0.25 move the
    // game time by 0.75 times the time scale, while elapsed holds the bare step.
    const TRenderContext& context = CGameApplication::instance()->getRenderContext();
    const float before = context.gameTime;
    harness->runFrames(3);
    EXPECT_FLOAT_EQ(context.elapsed, 0.25f);
    EXPECT_NEAR(context.gameTime - before, 0.75f * CEngine::instance()->getTimeScale(), 1e-3f);
    // The flag is cleared first to show that stopping, unlike starting, needs no cinematic.
    CGame::instance()->inCinematic = false;
    run("do_fast_updates(false, 0)");
    EXPECT_FALSE(playing()->hasFastUpdates()) << "stops at any time";
    EXPECT_EQ(context.frameTime, 0.0f);
}

// The demo's field banner is its one domination point; a healing herb is
// an item that is none.
TEST_F(PlayerTextBindings, ThePlayersSideAndDominationPoint)
{
    // Changing from side 2 to side 1 drops the point the player held, so it is set again before
    // the clear is tried. Neither an ordinary item nor nil raises a warning; both leave the player
    // without a point.
    expectCalls({
        {"get_player_id()", "0", ""},
        {"(set_player_side(2))", "", ""},
        {"get_player_side()", "2", ""},
        {"(set_player_domination_point(get_domination_point_by_id(0)))", "", ""},
        {"get_player_domination_point() == get_domination_point_by_id(0)", "true", ""},
        {"(set_player_side(1))", "", ""},
        {"tostring(get_player_domination_point())", "nil", ""},
        {"(set_player_domination_point(get_domination_point_by_id(0)))", "", ""},
        {"(clear_player_domination_point())", "", ""},
        {"tostring(get_player_domination_point())", "nil", ""},
        {"(set_player_domination_point(get_item_by_id(0)))", "", ""},
        {"tostring(get_player_domination_point())", "nil", ""},
        {"(set_player_domination_point(nil))", "", ""},
        {"tostring(get_player_domination_point())", "nil", ""},
    });
    // The session's own record must agree with what the scripts read: the last side set, and -1 as
    // the index for no point.
    EXPECT_EQ(ownPlayer().side, 1);
    EXPECT_EQ(ownPlayer().dpValue, -1);
}

// The point a script holds reads as gone once the level deleted its item,
// and the player's index then names none.
TEST_F(PlayerTextBindings, ADominationPointHeldPastItsDeletion)
{
    // held is a global, so the value outlives this chunk and can be tried after the deletion.
    run("set_player_domination_point(get_domination_point_by_id(0)) held = get_player_domination_point()");
    ASSERT_EQ(eval("held ~= nil"), "true");
    // Items and domination points are numbered apart: the point with id 0 is item 4 here.
    run("del_item(4)");
    harness->runFrames(1);
    EXPECT_EQ(eval("tostring(get_player_domination_point())"), "nil");
    EXPECT_FALSE(CGame::instance()->getScripter()->execute("held:get_position()", "test"));
    EXPECT_TRUE(warnings.any("object no longer exists"));
    run("held = nil collectgarbage()");
}
