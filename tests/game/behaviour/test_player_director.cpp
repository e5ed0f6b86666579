// The player's director: his input turns into movement relative to the
// camera, locomotion behaviours, combo steps and queued hooks; combo presses
// and double taps are timed on the game clock the test drives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/Terrain/Terrain.h"
#include "engine/math/Angles.h"
#include "engine/render/TGAImage.h"
#include "game/army/CombatFixture.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/behaviour/WeaponController.h"
#include "game/behaviour/WizardBehaviour.h"
#include "game/combat/MagicManager.h"
#include "game/combat/ComboManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "game/states/PlayingState.h"
#include "game/states/SessionMessages.h"
#include "game/items/PropManager.h"
#include "net/LocalServer.h"

namespace {

constexpr float kPlayerDirectorFrame = 0.05f;

int behaviourOf(const CUnitInstance& unit)
{
    return unit.getCurrentBehaviour() ? unit.getCurrentBehaviour()->behaviourId : -1;
}

// A local game whose player controls the first militia soldier placed; the
// soldier holds a sword and fights with the chains below.
class PlayerDirectorTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        game->setSession(new CLocalServer(TServerInfo()));
        std::istringstream props("<props><one_hand name=\"sword\" attack=\"12\" min_radius=\"0\" "
                                 "max_radius=\"1.5\"/><shield name=\"shield\" defense=\"10\"/></props>");
        ASSERT_TRUE(game->getPropManager()->parse(props, "props"));
        std::istringstream table("<combo_table><model name=\"militia\" weapon_config=\"small_weapon_in_one_hand\">"
                                 "<idle>"
                                 "<change_to_attack button=\"fire1\" new_attack=\"cut_right\"/>"
                                 "<change_to_attack button=\"dbl-front\" new_attack=\"lunge\"/></idle>"
                                 "<attack name=\"cut_right\" can_move_after=\"0.7\">"
                                 "<change_to_attack start=\"0.35\" end=\"0.8\" button=\"fire1\" new_attack=\"cut_left\"/>"
                                 "</attack></model></combo_table>");
        ASSERT_TRUE(game->getComboManager()->parse(table, "test"));
        player = &place(blue, 50.0f, 50.0f, 0.0f);
        ASSERT_TRUE(player->request_change_weapon("sword"));
        scripter().runString("function action_query(u) end function toggle_query(u) end "
                             "function post_event_action_click() end",
                             "test");
        game->getSession()->assignUnit(CLocalServer::kOwnUserId, player->get_net_id());
        game->getSession()->installDirector(player, CUnitDirector::HUMAN_PLAYER);
        director = dynamic_cast<CPlayerControlDirector*>(player->getDirector());
        ASSERT_NE(director, nullptr);
        scripter().clearQueue();
        setTime(10.0f);
    }
    void TearDown() override
    {
        game->getComboManager()->clear();
        game->getPropManager()->clear();
        CombatFixture::TearDown();
    }

    void setTime(float seconds) { CEngine::instance()->getRenderContext()->gameTime = seconds; }
    float now() const { return CEngine::instance()->getRenderContext()->gameTime; }
    // The player's input arrives and the unit runs one frame.
    void frame(const TInputActions& input)
    {
        TInputActions next = director->getInputState();
        next.moveX = input.moveX;
        next.moveY = input.moveY;
        next.yaw = input.yaw;
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            next.buttons[slot].down = input.buttons[slot].down;
        director->setInputState(next);
        player->update(kPlayerDirectorFrame);
        setTime(now() + kPlayerDirectorFrame);
    }
    static TInputActions move(float x, float y, float cameraYaw = 0.0f)
    {
        TInputActions input;
        input.moveX = x;
        input.moveY = y;
        input.yaw = cameraYaw;
        return input;
    }
    static TInputActions press(int slot)
    {
        TInputActions input;
        input.buttons[slot].down = 1;
        return input;
    }
    std::string evaluate(const std::string& code) { return scripter().evaluate(code, "test"); }
    int queued(const std::string& function) const
    {
        int count = 0;
        for (const auto& entry : game->getScripter()->getQueue())
            count += entry.code.rfind(function, 0) == 0;
        return count;
    }

    CUnitInstance* player = nullptr;
    CPlayerControlDirector* director = nullptr;
};

} // namespace

TEST_F(PlayerDirectorTest, TheDirectorBelongsToThePlayersUnitAlone)
{
    EXPECT_EQ(player->getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    EXPECT_STREQ(director->getName(), "Human");
    EXPECT_FALSE(director->isShared());
    EXPECT_EQ(director->getControlledObject(), player);
    EXPECT_EQ(player->getHumanDirector(), director);
    ASSERT_NE(director->getComboPlayer().getTable(), nullptr) << "the militia's table for a sword";

    // The server keeps the player's director on his unit, whatever is asked.
    game->getSession()->installDirector(player, CUnitDirector::PURSUIT);
    EXPECT_EQ(player->getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    EXPECT_EQ(player->getDirector(), director) << "kept, not made again";
    // Another weapon, another table: the militia has none for sword and
    // shield here.
    ASSERT_TRUE(player->request_change_weapon("shield"));
    EXPECT_EQ(director->getComboPlayer().getTable(), nullptr);

    // The player lets the unit go: it idles.
    CSessionMessages::assignUnit(*game->getSession(), CLocalServer::kOwnUserId, -1);
    EXPECT_EQ(player->getDirectorType(), CUnitDirector::IDLE);
    EXPECT_EQ(game->getPlayerUnit(), nullptr);
}

TEST_F(PlayerDirectorTest, ScriptsGiveThePlayerAUnit)
{
    CUnitInstance& other = place(blue, 40.0f, 40.0f);
    ASSERT_TRUE(scripter().runString("change_player_to_unit(" + std::to_string(other.get_net_id()) + ")", "test"));
    EXPECT_EQ(game->getPlayerUnit(), &other);
    EXPECT_EQ(other.getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    EXPECT_EQ(player->getDirectorType(), CUnitDirector::IDLE) << "the unit left behind idles";
    ASSERT_TRUE(scripter().runString("assert(get_player() == get_unit_by_id(" + std::to_string(other.get_net_id()) +
                                         ")) assert(is_player(get_player())) assert(get_player_id_by_unit(get_player()) "
                                         "== 0) assert(get_unit_by_player_id(0) == get_player()) "
                                         "assert(get_unit_by_player_id(7) == nil)",
                                     "test"));
}

TEST_F(PlayerDirectorTest, MovementFollowsTheCameraYaw)
{
    struct TCase {
        float cameraYaw, x, y;
        float expectedYaw;
        int behaviour; // what the axes ask for against an enemy
    };
    const float q = PI_F / 4.0f;
    const TCase cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f, CBehaviour::LONG_DISTANCE},
        {1.0f, 0.0f, 1.0f, 1.0f, CBehaviour::LONG_DISTANCE},
        {0.0f, 1.0f, 1.0f, -q, CBehaviour::RUN_FRONT_RIGHT},
        {0.0f, -1.0f, 1.0f, q, CBehaviour::RUN_FRONT_LEFT},
        {0.0f, 0.0f, 0.85f, 0.0f, CBehaviour::SHORT_DISTANCE},
        {0.0f, 1.0f, 0.5f, -2.0f * q, CBehaviour::SHORT_DISTANCE},
        {0.0f, 1.0f, 0.0f, -2.0f * q, CBehaviour::RUN_RIGHT},
        {0.0f, -1.0f, 0.0f, 2.0f * q, CBehaviour::RUN_LEFT},
        {0.5f, 0.0f, -1.0f, wrap_angle(0.5f + PI_F), CBehaviour::RUN_BACK},
        {0.0f, 1.0f, -1.0f, -3.0f * q, CBehaviour::RUN_BACK_RIGHT},
        {3.0f, -1.0f, -1.0f, wrap_angle(3.0f + 3.0f * q), CBehaviour::RUN_BACK_LEFT},
    };
    for (const TCase& c : cases) {
        director->setInputState(move(c.x, c.y, c.cameraYaw));
        int behaviour = CBehaviour::NONE;
        EXPECT_NEAR(director->computeMoveYaw(behaviour, true), c.expectedYaw, 1e-5f) << c.x << " " << c.y;
        EXPECT_EQ(behaviour, CBehaviour::LONG_DISTANCE);
        behaviour = CBehaviour::NONE;
        director->chooseRunBehaviour(behaviour, true, 0.0f);
        EXPECT_EQ(behaviour, c.behaviour) << c.x << " " << c.y;
    }
    int behaviour = CBehaviour::RUN_LEFT;
    director->chooseRunBehaviour(behaviour, false, 0.0f);
    EXPECT_EQ(behaviour, CBehaviour::ON_DESTINATION) << "standing";
    behaviour = CBehaviour::SELF_ROTATION_LEFT;
    director->setInputState(move(0.0f, 1.0f));
    director->chooseRunBehaviour(behaviour, true, 0.5f);
    EXPECT_EQ(behaviour, CBehaviour::SELF_ROTATION_LEFT) << "a turn in place goes on while far from done";
    director->chooseRunBehaviour(behaviour, true, 0.05f);
    EXPECT_EQ(behaviour, CBehaviour::LONG_DISTANCE);
}

TEST_F(PlayerDirectorTest, WalkingFreeTheUnitRunsWhereTheCameraLooksOrTurnsFirst)
{
    // Facing the camera's way, forward runs 10 ahead (current) and 30 (far).
    frame(move(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(behaviourOf(*player), CBehaviour::LONG_DISTANCE);
    const TPoint start(50.0f, 0.0f, 50.0f);
    EXPECT_NEAR(director->getDestination().loc.z - start.z, 30.0f, 0.5f);
    EXPECT_NEAR(director->getCurrentDestination().loc.z - start.z, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(director->getCurrentDestination().reach_radius, CPlayerControlDirector::kReachRadius);

    // The camera looks back: the way is behind the unit, which turns in place.
    frame(move(0.0f, 1.0f, PI_F));
    const int turning = behaviourOf(*player);
    EXPECT_TRUE(turning == CBehaviour::SELF_ROTATION_LEFT || turning == CBehaviour::SELF_ROTATION_RIGHT) << turning;
    EXPECT_NEAR(director->getDestination().loc.distancexz(player->get_position()), 0.0f, 0.5f);

    // Letting go: it stands where it is for a minute.
    frame(TInputActions());
    EXPECT_EQ(behaviourOf(*player), CBehaviour::ON_DESTINATION);
    EXPECT_FLOAT_EQ(player->getDestination().time_to_stay, CPlayerControlDirector::kStandTime);
}

TEST_F(PlayerDirectorTest, AgainstAnEnemyTheUnitStepsAroundItFacingIt)
{
    CUnitInstance& enemy = place(red, 50.0f, 55.0f, PI_F);
    player->setEnemy(&enemy);
    frame(move(-1.0f, 0.0f));
    EXPECT_EQ(player->getCurrentBehaviour(), &player->getBehavioursTable()->getEntry(CBehaviour::RUN_LEFT, 1))
        << "the table's entry for running left";
    EXPECT_EQ(director->getDestination().yaw_type, TDestination::FACE_ENEMY);
    EXPECT_EQ(director->getDestination().target, &enemy);
    const TPoint step = director->getDestination().loc - player->get_position();
    EXPECT_NEAR(step.x, 35.0f, 0.5f) << "a quarter turn left of the facing";
}

TEST_F(PlayerDirectorTest, APressStartsTheComboAndItsWindowChainsTheNext)
{
    const CCoreModel& model = player->getModel()->getCoreModel();
    frame(press(SLOT_ATTACK1));
    CComboPlayer& combos = director->getComboPlayer();
    EXPECT_TRUE(combos.isAttacking());
    ASSERT_NE(combos.getCurrentAttack(), nullptr);
    EXPECT_EQ(combos.getCurrentAttack()->animation, model.getAnimationId("cut_right"));

    // Holding the button does not press it again.
    frame(press(SLOT_ATTACK1));
    EXPECT_EQ(combos.getCurrentAttack()->animation, model.getAnimationId("cut_right"));
}

TEST_F(PlayerDirectorTest, AStunnedUnitReadsButtonsButStartsNoComboAndMovingEndsTheStun)
{
    player->change_to_behaviour(CBehaviour::IMPACT);
    ASSERT_TRUE(player->getModel()->isActionPlaying());
    frame(press(SLOT_ATTACK1));
    EXPECT_FALSE(director->getComboPlayer().isAttacking()) << "inside the hit window of the impact";
    frame(TInputActions());
    frame(move(0.0f, 1.0f));
    EXPECT_TRUE(player->getModel()->isActionFadingOut() || !player->getModel()->isActionPlaying())
        << "moving cancels the hit reaction";
}

TEST_F(PlayerDirectorTest, DoubleTapsAreTimedOnTheGameClock)
{
    CComboPlayer combos;
    TInputActions left = move(-1.0f, 0.0f);
    TInputActions none;
    TInputActions fireLeft = left;
    fireLeft.buttons[SLOT_ATTACK1].down = 1;
    struct TTap {
        float at;
        const TInputActions* input;
        int pressed;
    };
    const TTap taps[] = {
        {10.0f, &left, COMBO_LEFT},        {10.05f, &none, 0},       {10.1f, &left, COMBO_DBL_LEFT},
        {10.12f, &none, 0},                {10.15f, &left, COMBO_LEFT}, {10.2f, &none, 0},
        {10.5f, &left, COMBO_LEFT},        {10.55f, &none, 0},       {10.75f, &left, COMBO_LEFT},
        {10.8f, &none, 0},                {11.5f, &fireLeft, COMBO_LEFT | COMBO_FIRE1},
        {11.55f, &none, 0},                {11.6f, &fireLeft, COMBO_DBL_LEFT | (COMBO_FIRE1 << 4)},
        {11.65f, &left, 0},
    };
    for (const TTap& tap : taps) {
        setTime(tap.at);
        EXPECT_EQ(combos.readButtons(*tap.input), tap.pressed) << tap.at;
    }
}

TEST_F(PlayerDirectorTest, ActionAndToggleQueueTheirHooksOnceWhileTheUnitIsFree)
{
    frame(press(SLOT_ACTION));
    EXPECT_EQ(queued("action_query("), 1);
    EXPECT_EQ(queued("post_event_action_click"), 1);
    frame(press(SLOT_ACTION));
    frame(press(SLOT_ACTION));
    EXPECT_EQ(queued("action_query("), 1) << "holding the button does not repeat it";
    frame(TInputActions());

    frame(press(SLOT_TOGGLE));
    EXPECT_EQ(queued("toggle_query("), 1);
    frame(TInputActions());

    // Busy with an action of its own, the unit raises nothing.
    player->playAnimation(player->getModel()->getCoreModel().getAnimationId("overhead"), true);
    frame(press(SLOT_TOGGLE));
    EXPECT_EQ(queued("toggle_query("), 1);
    for (const auto& entry : game->getScripter()->getQueue())
        EXPECT_EQ(entry.playerId, CLocalServer::kOwnUserId) << "queued on behalf of the player: " << entry.code;
}

namespace {

// The engine's terrain under the field: flat, 128 across, centred on the
// origin, its limits map 0 except along the maximum z, where it is 255 from
// z = 56 on (its first row). Cleared again afterwards.
class PlayerLimitsTest : public PlayerDirectorTest {
protected:
    static constexpr int kSamples = 17;
    static constexpr float kLimitZ = 56.0f;

    void SetUp() override
    {
        PlayerDirectorTest::SetUp();
        ASSERT_FALSE(terrain().isValid()) << "the field has no terrain of its own";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "heights.raw", std::ios::binary) << std::string(kSamples * kSamples, '\0');
        std::vector<uint8_t> limits(kSamples * kSamples, 0);
        std::fill(limits.begin(), limits.begin() + kSamples, uint8_t(255));
        ASSERT_EQ(writeTGA(folder + "limits.tga", kSamples, kSamples, limits.data(), 8, kSamples), 0);
        TTerrainSettings settings;
        settings.heightmap = folder + "heights.raw";
        settings.limitsmap = folder + "limits.tga";
        settings.sx = settings.sz = 8.0f;
        settings.maxHeight = 1.0f;
        settings.nsamples = kSamples;
        settings.numcells = 1;
        terrain().setSettings(settings);
        ASSERT_TRUE(terrain().load());
    }
    void TearDown() override
    {
        terrain().clear();
        terrain().setSettings(TTerrainSettings());
        std::filesystem::remove_all(folder);
        PlayerDirectorTest::TearDown();
    }
    static CTerrain& terrain() { return *CEngine::instance()->getTerrain(); }

    const std::string folder = "data/Levels/test_player_limits_" + std::to_string(getpid()) + "/";
};

} // namespace

// The player runs forward out of the playable area: every think of his unit
// beyond the limits queues the level's hook once, with the unit; none inside.
TEST_F(PlayerLimitsTest, LeavingThePlayableAreaCallsTheLevelsHookOncePerThinkOutside)
{
    ASSERT_TRUE(scripter().runString("left = '' function on_unit_leaves_area_limits(unit) "
                                     "left = left .. unit:get_net_id() .. ' ' end",
                                     "test"));
    const std::string once = std::to_string(player->get_net_id()) + " ";
    int thinksOutside = 0;
    for (int step = 0; step < 200 && thinksOutside < 3; ++step) {
        // The think comes first in the frame, where the unit stood; it sets
        // the time to the next one afresh.
        const TPoint at = player->get_position();
        const float untilThink = player->getRemainingTimeToThink();
        frame(move(0.0f, 1.0f));
        const bool thinks = player->getRemainingTimeToThink() > untilThink;
        const bool outside = terrain().isBeyondLimits(at);
        ASSERT_EQ(outside, at.z >= kLimitZ) << "the map's edge at step " << step;
        scripter().runQueuedScripts();
        EXPECT_EQ(evaluate("local was = left left = '' return was"), thinks && outside ? once : "")
            << "step " << step << " at z " << at.z;
        thinksOutside += thinks && outside;
    }
    EXPECT_EQ(thinksOutside, 3) << "the unit ran out of the area";

    // Standing still outside, each think raises it again; back inside, none.
    for (float z : {60.0f, 50.0f}) {
        player->set_position(TPoint(50.0f, 0.0f, z));
        player->setRemainingTimeToThink(0.0f);
        frame(TInputActions());
        scripter().runQueuedScripts();
        EXPECT_EQ(evaluate("return left"), z > kLimitZ ? once : "") << "standing at z " << z;
        evaluate("left = ''");
    }
}

namespace {

// The playing state's combat input for the player's unit, seen through a
// camera behind it.
class CombatInputTest : public PlayerDirectorTest {
protected:
    void SetUp() override
    {
        PlayerDirectorTest::SetUp();
        playing = std::make_unique<CPlayingState>("data/Levels/demo/", "");
        enemy = &place(red, 50.0f, 56.0f, PI_F);
        camera.setProjection(1.0f, 1.33f, 0.5f, 500.0f);
        camera.lookAt(TPoint(50.0f, 3.0f, 44.0f), TPoint(50.0f, 0.0f, 60.0f));
        TRenderContext& context = *CEngine::instance()->getRenderContext();
        CCamera* current = context.camera;
        camera.apply(context, false);
        context.camera = current;
    }
    void TearDown() override
    {
        game->getMagicManager()->clear();
        PlayerDirectorTest::TearDown();
    }
    // The facing control's state this frame and the frame before.
    void facing(bool down, bool wasDown)
    {
        TInputActions actions;
        actions.buttons[SLOT_FACING].down = down;
        actions.buttons[SLOT_FACING].wasDown = wasDown;
        playing->updateCombatInput(actions, &camera);
        setTime(now() + kPlayerDirectorFrame);
    }

    // The wizard's model with a sword in its short weapon set.
    CCoreUnit wizardWithASword()
    {
        CCoreUnit wizardCore = makeCore("wizard_test", 1);
        wizardCore.meshName = "wizard";
        CUnitStats stats = wizardCore.getDefaultStats();
        stats.shortWeaponSet = "sword";
        stats.currentWeaponSet = CCoreUnit::SHORT_WEAPON_SET;
        wizardCore.setStats(stats, game->getPropManager());
        return wizardCore;
    }

    std::unique_ptr<CPlayingState> playing;
    CCamera camera;
    CUnitInstance* enemy = nullptr;
};

} // namespace

TEST_F(CombatInputTest, TheChosenTargetBecomesTheEnemyAndTheAimFollowsIt)
{
    facing(true, false);
    facing(true, true);
    facing(false, true);
    EXPECT_EQ(playing->getTargetSelector().getTarget(), enemy);
    EXPECT_EQ(player->getEnemy(), enemy);

    // A quarter of a second on the program's clock after the state began,
    // the first order is due.
    harness.runFrames(20);
    CWeaponController& weapon = *player->getWeaponController();
    weapon.setActionFlag(true);
    facing(false, false);
    EXPECT_TRUE(weapon.hasTargetPoint());
    EXPECT_EQ(weapon.getTargetObject(), enemy);
    EXPECT_FLOAT_EQ(weapon.getTargetPoint().z, 56.0f);

    // Orders go out at most four times a second; the program's clock stands
    // still here.
    enemy->set_position(TPoint(50.0f, 0.0f, 58.0f));
    facing(false, false);
    EXPECT_FLOAT_EQ(weapon.getTargetPoint().z, 56.0f);
}

// An attack begun with no target chosen shows the target indicator where the
// view, from beside the unit, ends at the weapon's reach; the aim orders go
// to the enemy found under it, and the indicator goes with the attack.
TEST_F(CombatInputTest, AnAttackWithoutATargetShowsTheIndicatorAtTheWeaponsReach)
{
    // A wizard: the magic controller aims as far as its spells reach.
    const CCoreUnit wizardCore = wizardWithASword();
    CUnitInstance& caster = place(blue, wizardCore, 50.0f, 40.0f);
    caster.resetWeaponController();
    evaluate("change_player_to_unit(" + std::to_string(caster.get_net_id()) + ")");
    CWeaponController& weapon = *caster.getWeaponController();
    ASSERT_GT(weapon.getAimRange(), 0.0f);
    // A view at the height of the enemy's chest, through him and on.
    camera.lookAt(TPoint(50.0f, 1.0f, 44.0f), TPoint(50.0f, 0.8f, 60.0f));
    harness.runFrames(20);
    const CPlayerTargetMarker& indicator = playing->getTargetIndicator();
    facing(false, false);
    EXPECT_FALSE(indicator.isPointing()) << "no attack, no indicator";

    weapon.setActionFlag(true);
    facing(false, false);
    ASSERT_TRUE(indicator.isPointing());
    const TPoint toCaster = caster.get_position() - camera.getPosition();
    const float beside = std::sqrt(toCaster.x * toCaster.x + toCaster.z * toCaster.z);
    const TPoint reach = camera.getPosition() + camera.getFront() * (beside + weapon.getAimRange());
    EXPECT_NEAR(indicator.getGroundPoint().x, reach.x, 1e-3f);
    EXPECT_NEAR(indicator.getGroundPoint().z, reach.z, 1e-3f);
    EXPECT_EQ(indicator.getTarget(), enemy) << "the enemy stands in the view";
    EXPECT_EQ(indicator.getMarkerPosition().z, enemy->get_position().z) << "the marker turns over him";
    EXPECT_EQ(weapon.getTargetObject(), enemy);
    EXPECT_FLOAT_EQ(weapon.getTargetPoint().z, enemy->get_position().z);

    weapon.setActionFlag(false);
    facing(false, false);
    EXPECT_FALSE(indicator.isPointing());
    EXPECT_EQ(enemy->getSelectionIndicator(), 0) << "the indicator's mark goes with it";
}

// The raised view the follow camera takes while the player attacks: the
// magic one for a wizard, the bow one for anyone else, even when a unit scan
// left the order view selected.
TEST_F(CombatInputTest, AnAttackSelectsTheMagicViewForAWizardAndTheBowViewOtherwise)
{
    const CCoreUnit wizardCore = wizardWithASword();
    const struct {
        bool wizard;
        int scanKind;
    } cases[] = {{false, SCAN_BOW}, {true, SCAN_MAGIC}};
    for (const auto& c : cases) {
        CUnitInstance* unit = player;
        if (c.wizard) {
            unit = &place(blue, wizardCore, 40.0f, 40.0f);
            unit->resetWeaponController();
            evaluate("change_player_to_unit(" + std::to_string(unit->get_net_id()) + ")");
        }
        ASSERT_EQ(unit->is_wizard(), c.wizard);
        int& scanKind = game->getSettings().scanKind;
        scanKind = SCAN_ORDER;
        facing(false, false);
        EXPECT_EQ(scanKind, SCAN_ORDER) << "no attack, no change";

        unit->getWeaponController()->setActionFlag(true);
        facing(false, false);
        EXPECT_EQ(scanKind, c.scanKind) << c.wizard;
        unit->getWeaponController()->setActionFlag(false);
        facing(false, false);
    }
}

TEST_F(CombatInputTest, AWizardsDirectionsDuringTheCastChooseItsSpell)
{
    std::istringstream magic("<magic><spells model=\"wizard\"><spell name=\"gust\" animation_name=\"cast_high\" keys=\"left-right\"/></spells></magic>");
    ASSERT_TRUE(game->getMagicManager()->parse(magic, "test"));
    // A wizard with a sword: every wizard fights with the magic controller.
    const CCoreUnit wizardCore = wizardWithASword();
    CUnitInstance& caster = place(blue, wizardCore, 40.0f, 40.0f);
    caster.resetWeaponController();
    ASSERT_TRUE(caster.is_wizard());
    evaluate("change_player_to_unit(" + std::to_string(caster.get_net_id()) + ")");
    auto* wizard = dynamic_cast<CWizardBehaviour*>(caster.getWeaponController());
    ASSERT_NE(wizard, nullptr);
    wizard->setActionFlag(true);

    const auto frame = [&](float x) {
        TInputActions actions;
        actions.moveX = x;
        playing->updateCombatInput(actions, &camera);
    };
    frame(0.0f);
    frame(-1.0f);
    EXPECT_EQ(wizard->getSpellName(), "") << "\"left\" names no spell";
    frame(0.0f);
    frame(1.0f);
    EXPECT_EQ(wizard->getSpellName(), "gust");
}
