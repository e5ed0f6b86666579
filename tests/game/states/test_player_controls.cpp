// The player's controls of the playing state over the unit orders: the squad
// keys read from the keyboard on a clock the tests move, the command buttons
// combined with the attack buttons during a scan, the switch that takes the
// troops out of command, a selected squadron that loses its last unit, the
// input sent while the player picks units, and the commander following the
// local player from unit to unit.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/IOManager/NetInput.h"
#include "engine/support/Timer.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/FormationFixture.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "game/states/SessionMessages.h"
#include "net/NetSession.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "scripting/LuaBindings.h"

namespace {

int64_t playerControlsFakeNow = 0;
int64_t playerControlsFakeCounter()
{
    return playerControlsFakeNow;
}

class CPlayerControlsClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

// A playing state over the game's unit orders, squadrons of one soldier
// each in the army manager, the keyboard's key state and a frozen clock.
class PlayerControlsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        platform::clearKeyStates();
        const CTimer scale; // sets the counter's seconds per tick
        playerControlsFakeNow = platform::queryPerformanceCounter();
        start = playerControlsFakeNow;
        frequency = double(platform::queryPerformanceFrequency());
        platform::setCounterOverride(playerControlsFakeCounter);
        playing = std::make_unique<CPlayingState>("data/Levels/none/", "");
        // The command buttons' handlers take the scan's point as a TPoint.
        register_lua_bindings(game->getScripter()->getState());
    }
    void TearDown() override
    {
        platform::setCounterOverride(nullptr);
        platform::clearKeyStates();
        playing.reset();
        game->getArmyManager()->clear(true);
        GameFixture::TearDown();
    }

    CSquadron& squadron(const std::string& name, int side)
    {
        squadrons.push_back(std::make_unique<CSquadron>(name));
        CSquadron& made = *squadrons.back();
        made.side = side;
        soldiers.push_back(std::make_unique<CFormationUnit>(&made));
        soldiers.back()->setNetId(int(soldiers.size()) - 1);
        game->getArmyManager()->setUnit(int(soldiers.size()) - 1, soldiers.back().get());
        made.addUnit(soldiers.back().get());
        made.rebuildUnits();
        return made;
    }
    CFormationUnit& soldierOf(const CSquadron& of) { return static_cast<CFormationUnit&>(*of.getUnits().front()); }

    // One frame of commands at `at` seconds with the digit keys held.
    void frame(double at, const std::string& keys, TInputActions& actions)
    {
        playerControlsFakeNow = start + int64_t(at * frequency);
        for (int key = '1'; key <= '6'; ++key)
            platform::setKeyDown(key, keys.find(char(key)) != std::string::npos);
        playing->updateCommands(actions, 0.0f);
        actions.storePrevious();
        // The frame ends as the game's does: the presses it saw are settled.
        platform::settleKeyStates();
    }

    CUnitOrders& orders() { return *game->getUnitOrders(); }
    std::string current()
    {
        const CSquadron* selected = orders().getCurrentSquadron();
        return selected ? selected->get_name() : "-";
    }
    // The first slots' squadrons, "-" for an empty or absent slot.
    std::string slots(int count)
    {
        std::string names;
        for (int slot = 0; slot < count; ++slot) {
            const CSquadron* held = orders().getSquadronInSlot(slot);
            names += (slot ? " " : "") + (held ? held->get_name() : std::string("-"));
        }
        return names;
    }
    CScripter& scripter() { return *game->getScripter(); }
    // Defines each function to append its name to the Lua global log.
    void logCalls(const std::vector<std::string>& functions)
    {
        std::string code = "log = '' ";
        for (const std::string& name : functions)
            code += name + " = function() log = log .. '" + name + " ' end ";
        ASSERT_TRUE(scripter().runString(code, "test")) << code;
    }
    std::string calls()
    {
        scripter().runQueuedScripts();
        return scripter().evaluate("return log", "test");
    }

    int64_t start = 0;
    double frequency = 1.0;
    std::unique_ptr<CPlayingState> playing;
    std::vector<std::unique_ptr<CSquadron>> squadrons;
    std::vector<std::unique_ptr<CFormationUnit>> soldiers;
};

} // namespace

// A tap of a squad key selects its slot's squadron; a second's hold stores
// the current squadron in the slot, every further second again, and the
// release after a hold selects nothing. One key is followed at a time.
TEST_F(PlayerControlsTest, SquadKeysSelectOnATapAndStoreOnAHold)
{
    CSquadron& guard = squadron("guard", 0);
    CSquadron& bows = squadron("bows", 0);
    orders().setSquadronInSlot(0, &guard);
    orders().setCurrentSquadron(&bows);
    const struct {
        double at;
        const char* keys;
        CSquadron* selectBefore; // the player selects another way first
        const char* current;
        const char* slots;
    } steps[] = {
        {0.0, "1", nullptr, "bows", "guard - -"},  // found
        {0.1, "1", nullptr, "bows", "guard - -"},  // pressed
        {0.3, "", nullptr, "guard", "guard - -"},  // a tap selects
        {0.4, "2", nullptr, "guard", "guard - -"},
        {0.5, "2", nullptr, "guard", "guard - -"},
        {1.4, "2", nullptr, "guard", "guard - -"},  // not yet a second
        {1.55, "2", nullptr, "guard", "- guard -"}, // stored; it leaves slot 0
        {1.9, "", nullptr, "guard", "- guard -"},
        {2.0, "3", nullptr, "guard", "- guard -"},
        {2.1, "3", nullptr, "guard", "- guard -"},
        {3.15, "3", nullptr, "guard", "- - guard"},
        {3.5, "3", &bows, "bows", "- - guard"},
        {4.15, "3", nullptr, "bows", "- - bows"}, // the next second stores again
        {4.3, "", nullptr, "bows", "- - bows"},   // 0.2 s after the store: no selection
        {5.0, "1", nullptr, "bows", "- - bows"},
        {5.1, "12", nullptr, "bows", "- - bows"},  // '2' waits for '1'
        {5.2, "2", nullptr, "bows", "- - bows"},   // a tap of an empty slot
        {5.3, "2", nullptr, "bows", "- - bows"},
        {5.4, "", &guard, "guard", "- - bows"},    // and of slot 1
        {6.0, "3", nullptr, "guard", "- - bows"},
        {6.1, "3", nullptr, "guard", "- - bows"},
        {6.2, "", nullptr, "bows", "- - bows"},
    };
    TInputActions actions;
    for (const auto& step : steps) {
        if (step.selectBefore)
            orders().setCurrentSquadron(step.selectBefore);
        frame(step.at, step.keys, actions);
        EXPECT_EQ(current(), step.current) << "at " << step.at << " s";
        EXPECT_EQ(slots(3), step.slots) << "at " << step.at << " s";
    }
}

// Holding a command button while the orders scan, the attack buttons call
// the handlers named with the command button's name in front; letting the
// command button go ends the attack button and the scan.
TEST_F(PlayerControlsTest, AttackButtonsCombineWithTheHeldCommandButtonDuringAScan)
{
    logCalls({"on_button_down_command1", "on_button_up_command1", "on_button_down_command1_attack1",
              "on_button_up_command1_attack1", "on_fast_click_command1_attack1", "on_button_down_command1_attack2",
              "on_button_up_command1_attack2", "on_button_down_attack1"});
    orders().startScan(CUnitScan::NOBODY);
    const struct {
        double at;
        bool command1, attack1, attack2;
        const char* calls;
        bool scanning;
    } steps[] = {
        {0.0, true, false, false, "on_button_down_command1 ", true},
        {0.1, true, true, false, "on_button_down_command1_attack1 ", true},
        {0.2, true, false, false, "on_button_up_command1_attack1 on_fast_click_command1_attack1 ", true},
        {0.3, true, false, true, "on_button_down_command1_attack2 ", true},
        {0.4, false, false, true, "on_button_up_command1 on_button_up_command1_attack2 ", false},
        {0.5, false, false, false, "", false},
        // Without a scan the attack buttons are the player's own.
        {1.0, true, false, false, "on_button_down_command1 ", false},
        {1.1, true, true, false, "", false},
    };
    TInputActions actions;
    for (const auto& step : steps) {
        scripter().runString("log = ''", "test");
        actions.buttons[SLOT_COMMAND1].down = step.command1;
        actions.buttons[SLOT_ATTACK3].down = step.attack1;
        actions.buttons[SLOT_ATTACK1].down = step.attack2;
        frame(step.at, "", actions);
        EXPECT_EQ(calls(), step.calls) << "at " << step.at << " s";
        EXPECT_EQ(orders().isScanning(), step.scanning) << "at " << step.at << " s";
    }
}

// With l_can_command_troops off, neither the command buttons, nor the squad
// keys, nor the unit orders' frame run.
TEST_F(PlayerControlsTest, TroopsOutOfCommandIgnoreButtonsKeysAndOrders)
{
    CSquadron& guard = squadron("guard", 0);
    orders().setSquadronInSlot(0, &guard);
    logCalls({"on_button_down_command1"});
    orders().enablePreview(true);
    for (const bool canCommand : {false, true}) {
        SCOPED_TRACE(canCommand ? "in command" : "out of command");
        game->canCommandTroops = canCommand;
        TInputActions actions;
        actions.buttons[SLOT_COMMAND1].down = 1;
        frame(0.0, "1", actions);
        frame(0.1, "1", actions);
        playing->updateCommands(actions, 0.25f);
        EXPECT_FLOAT_EQ(orders().getPreviewAlpha(), canCommand ? 0.25f : 0.0f) << "the preview's fade";
        EXPECT_EQ(calls(), canCommand ? "on_button_down_command1 " : "");
        frame(0.2, "", actions);
        EXPECT_EQ(current(), canCommand ? "guard" : "-");
    }
}

// The selected squadron's last unit falls: the scan ends without its
// callback, nothing stays selected, the preview goes and stops turning, and
// the pressed button is let go without its release handler, so its next
// press holds again.
TEST_F(PlayerControlsTest, ASquadronThatLosesItsLastUnitIsDroppedWithTheScan)
{
    CSquadron& guard = squadron("guard", 0);
    orders().setCurrentSquadron(&guard);
    logCalls({"on_button_down_command1", "on_hold_command1", "on_button_up_command1", "on_scan_done"});
    orders().setScanCallback("on_scan_done");
    orders().startScan(CUnitScan::NOBODY);
    orders().enablePreview(true);
    orders().enableYawChange(true);
    TInputActions actions;
    actions.buttons[SLOT_COMMAND1].down = 1;
    frame(0.0, "", actions);
    frame(0.1, "", actions);
    EXPECT_EQ(calls(), "on_button_down_command1 on_hold_command1 ");

    soldierOf(guard).dead = true;
    guard.countLivingUnits();
    frame(0.2, "", actions);
    EXPECT_EQ(current(), "-");
    EXPECT_FALSE(orders().isScanning());
    EXPECT_TRUE(orders().getScanCallback().empty());
    EXPECT_FALSE(orders().isYawChangeEnabled());
    EXPECT_EQ(orders().getPreviewState(), CUnitOrders::PREVIEW_FADING_OUT);
    actions.buttons[SLOT_COMMAND1].down = 0;
    frame(0.3, "", actions);
    EXPECT_EQ(calls(), "on_button_down_command1 on_hold_command1 ") << "no callback, no release handler";

    actions.buttons[SLOT_COMMAND1].down = 1;
    frame(0.4, "", actions);
    frame(0.5, "", actions);
    EXPECT_EQ(calls(), "on_button_down_command1 on_hold_command1 on_button_down_command1 on_hold_command1 ");
}

// While the orders scan, the buttons are not sent: only a turn of the view
// goes out, without them; once the scan ends they go out again.
TEST_F(PlayerControlsTest, NoActionFlagsAreSentWhileTheOrdersScan)
{
    auto* client = new CPlayerControlsClientSession;
    game->setSession(client);
    client->setOwnUserId(1);
    client->selectChannel(CNetSession::kDatagramChannel);
    orders().startScan(CUnitScan::NOBODY);
    const struct {
        const char* what;
        bool attack;
        float yaw;
        bool endScanBefore;
        bool sent;
        bool attackSent;
    } frames[] = {
        {"a button during the scan", true, 0.0f, false, false, false},
        {"a turn during the scan", true, 0.5f, false, true, false},
        {"the button after the scan", true, 0.5f, true, true, true},
    };
    TInputActions input;
    for (const auto& step : frames) {
        if (step.endScanBefore)
            orders().endScan();
        input.buttons[SLOT_ATTACK1].down = step.attack;
        input.yaw = step.yaw;
        const size_t before = client->getOutput(CNetSession::kDatagramChannel).size();
        playing->sendLocalInput(input);
        const std::vector<uint8_t>& output = client->getOutput(CNetSession::kDatagramChannel);
        ASSERT_EQ(output.size() - before, step.sent ? 21u : 0u) << step.what;
        if (!step.sent)
            continue;
        TNetInput sent;
        ASSERT_TRUE(sent.fromBytes(output.data() + before + 5, 16));
        EXPECT_EQ(sent.testFlag(TNetInput::slotFlag(SLOT_ATTACK1)), step.attackSent) << step.what;
    }
}

// The game's change of commander when the local player takes a unit: a unit
// of the same side keeps the selection and the slots, another side's (or the
// first commander) drops them; another player's new unit changes nothing.
TEST_F(PlayerControlsTest, TheCommanderFollowsTheLocalPlayerAndAnotherSideDropsTheSlots)
{
    CSquadron& guard = squadron("guard", 0);
    CSquadron& hero = squadron("hero", 0);
    CSquadron& bows = squadron("bows", 0);
    CSquadron& raiders = squadron("raiders", 1);
    CNetSession& session = *game->getSession();
    session.setOwnUserId(1);
    for (int id : {1, 4}) {
        TNetPlayer player;
        player.userId = id;
        session.addPlayer(player);
    }
    const auto assign = [&](int userId, const CSquadron& of) {
        CSessionMessages::assignUnit(session, userId, soldierOf(of).get_net_id());
    };
    // A client hears of its unit with the player list.
    const auto playersAssigned = [&](int userId, const CSquadron& of) {
        session.getPlayer(userId)->unitId = soldierOf(of).get_net_id();
        playing->onPlayersAssigned();
    };
    const struct {
        const char* what;
        std::function<void()> take;
        CUnitInstance* commander;
        bool kept;
    } cases[] = {
        {"the first commander", [&] { assign(1, hero); }, &soldierOf(hero), false},
        {"a unit of the same side", [&] { assign(1, bows); }, &soldierOf(bows), true},
        {"another player's unit", [&] { assign(4, guard); }, &soldierOf(bows), true},
        {"a unit of another side", [&] { assign(1, raiders); }, &soldierOf(raiders), false},
        {"the same side by the player list", [&] { playersAssigned(1, raiders); }, &soldierOf(raiders), true},
        {"another side by the player list", [&] { playersAssigned(1, guard); }, &soldierOf(guard), false},
    };
    for (const auto& c : cases) {
        orders().setSquadronInSlot(0, &guard);
        orders().setCurrentSquadron(&guard);
        c.take();
        EXPECT_EQ(orders().getCommanderUnit(), c.commander) << c.what;
        EXPECT_EQ(current(), c.kept ? "guard" : "-") << c.what;
        EXPECT_EQ(slots(1), c.kept ? "guard" : "-") << c.what;
    }
}
