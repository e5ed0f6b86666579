// The bowman: when it can shoot, where it leads a moving target, shooting
// the bow's arrows, and taking up its short weapons against a near enemy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/VehicleLink.h"
#include "game/behaviour/BowVehicleController.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/combat/ProjectileFixture.h"
#include "game/states/PlayingState.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// Only the answer to isClient differs from the base session, so the incoming and outgoing buffers
// work as they do there.
class CBowControllerClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

// Blue bowmen (bow in the left hand, a sword as their short weapon set) and
// red militia facing them, on the combat field with the armies' props.
class BowControllerTest : public ProjectileFixture {
protected:
    void SetUp() override
    {
        ProjectileFixture::SetUp();
        bowman = makeCore("bowman", 1);
        bowman.meshName = "archer";
        // The stats are changed on a copy, so the weapon set names and the attack value count only
        // once setStats hands them back to the core unit.
        CUnitStats stats = bowman.getDefaultStats();
        stats.shortWeaponSet = "sword";
        stats.longWeaponSet = "bow";
        stats.longDistanceAttack = 20.0f;
        bowman.setStats(stats, &props());
    }
    // A bowman at (x, z) facing +z with its bow taken up.
    CUnitInstance& shooter(float x, float z)
    {
        CUnitInstance& unit = place(blue, bowman, x, z);
        unit.equip_weapon_set(CCoreUnit::LONG_WEAPON_SET);
        return unit;
    }
    // The cast looks only at the first controller of the unit's chain, so this works while the bow
    // is in charge and not after short weapons have been put over it.
    CBowController& bowOf(CUnitInstance& unit)
    {
        auto* controller = dynamic_cast<CBowController*>(unit.getWeaponController());
        EXPECT_NE(controller, nullptr);
        return *controller;
    }
    // The walk goes from the controller in charge down through its parents, so a sword taken up
    // over the bow reads as "sword", "bow".
    std::vector<std::string> chain(CUnitInstance& unit)
    {
        std::vector<std::string> names;
        for (CWeaponController* c = unit.getWeaponController(); c; c = c->getParent())
            names.push_back(c->getTypeName());
        return names;
    }
    // The unit's speed along its facing, as its movement leaves it.
    static void setSpeed(CUnitInstance& unit, float speed)
    {
        // The speed is turned into attribute text and read in by the status row of the same name.
        // If no row has that name, the unit keeps the speed it had.
        CXMLAttributes attributes;
        attributes.setString("translation_speed", floatToText(speed));
        for (const auto& row : CUnitInstance::getStatusTable().getRows())
            if (std::string(row->attributeName()) == "translation_speed")
                row->read(attributes, unit);
    }
    // Updating a unit leaves this clock alone: a shot fired many frames after the time was set to
    // 5.0 is still recorded at 5.0. Tests of the reload have to move the time themselves.
    void setGameTime(float seconds) { CEngine::instance()->getRenderContext()->gameTime = seconds; }
    // This is the current session's own growing buffer, not a copy. A test that wants one stretch
    // of it has to note the size first and copy from there, and after a change of session the call
    // reads the new one.
    const std::vector<uint8_t>& sent() { return game->getSession()->getOutput(CNetSession::kStreamChannel); }

    CCoreUnit bowman;
};

} // namespace

TEST_F(BowControllerTest, TheBowShootsOnlyWithinItsReachAndAimTolerance)
{
    // The bow reaches from 8 to 60 and aims 60 degrees either side.
    CUnitInstance& unit = shooter(50, 10);
    CUnitInstance& enemy = place(red, 50, 30);
    CBowController& bow = bowOf(unit);
    bow.setEnemy(&enemy);
    // The bowman stands at z 10, so z 17 is 7 away, short of the minimum of 8, and z 70 is exactly
    // 60 away, which already counts as out of reach. The two angled cases lie on a circle of
    // radius 20 around him, so only the angle can decide them: 50 degrees puts the enemy near
    // (65.3, 22.9).
    const struct {
        const char* what;
        TPoint enemyAt;
        bool canShoot;
    } cases[] = {
        {"ahead at 20", TPoint(50, 0, 30), true},
        {"within the minimum reach", TPoint(50, 0, 17), false},
        {"at the maximum reach", TPoint(50, 0, 70), false},
        {"50 degrees off the facing", TPoint(50 + 20 * std::sin(50 * PI_F / 180), 0, 10 + 20 * std::cos(50 * PI_F / 180)), true},
        {"70 degrees off the facing", TPoint(50 + 20 * std::sin(70 * PI_F / 180), 0, 10 + 20 * std::cos(70 * PI_F / 180)), false},
    };
    for (const auto& c : cases) {
        enemy.set_position(c.enemyAt);
        EXPECT_EQ(bow.canAttack(), c.canShoot) << c.what;
    }
    bow.setEnemy(nullptr);
    EXPECT_FALSE(bow.canAttack()) << "no enemy";
}

TEST_F(BowControllerTest, AMovingTargetIsLedToWhereTheArrowMeetsIt)
{
    CUnitInstance& unit = shooter(50, 20);
    CBowController& bow = bowOf(unit);
    const float arrowSpeed = bow.getBow()->getLongDistanceData().speed;
    // The target starts 20 ahead of the bowman, and yaw 0 points along +z, away from him. In the
    // last case the arrow can never catch up, so there is no meeting point and the aim falls back
    // to where the target stands, as it does for one that stands still.
    const struct {
        const char* what;
        float yaw;
        float speed;
        bool led;
    } cases[] = {
        {"standing", 0.0f, 0.0f, false},
        {"walking across", PI_F / 2, 5.0f, true},
        {"running across", -PI_F / 2, 12.0f, true},
        {"coming closer", PI_F, 5.0f, true},
        {"going away", 0.0f, 5.0f, true},
        {"going away faster than the arrow", 0.0f, 60.0f, false},
    };
    for (const auto& c : cases) {
        CUnitInstance& target = place(red, 50, 40, c.yaw);
        setSpeed(target, c.speed);
        const TPoint present = target.getContactCentre();
        const TPoint aim = bow.leadAim(target);
        const CModelInstance& model = *target.getModel();
        EXPECT_NEAR(aim.y, model.getBonePosition(model.getCoreModel().getBoneToAim()).y, 1e-4f)
            << c.what << ": at the height of the aim bone";
        if (!c.led) {
            EXPECT_NEAR(aim.distancexz(present), 0.0f, 1e-4f) << c.what << ": aimed where it stands";
        } else {
            // The arrow and the target reach the point at the same time.
            const float arrowTime = unit.get_position().distance(TPoint(aim.x, present.y, aim.z)) / arrowSpeed;
            // Dividing by the speed is fine here because each case that is led has a speed above
            // zero. Both times are taken to the same ground point, with the height of the contact
            // centre in place of that of the aim bone.
            const float targetTime = aim.distancexz(present) / c.speed;
            EXPECT_NEAR(arrowTime, targetTime, 0.01f) << c.what;
            // Equal times alone would also accept a point behind the target, since distances carry
            // no sign. The dot product with the heading rules that out.
            const TPoint heading = angle2vector(c.yaw);
            EXPECT_GT((aim - present) * heading, 0.0f) << c.what << ": ahead of the target";
        }
        // Each case places a new target, so the old one is moved off the line of fire.
        target.set_position(TPoint(90, 0, 90));
    }
}

TEST_F(BowControllerTest, ANearEnemyMakesTheBowmanTakeUpItsShortWeaponsOverTheBow)
{
    // The link is left as constructed: pointing the unit at it is enough to make it a rider. It
    // lives outside the loop, and the unit's pointer is cleared at the end of each case.
    CVehicleLink seat;
    // The first case meets all the conditions for the change, and each later one breaks a single
    // condition: the distance, being on foot, or having a short weapon set. The bow stays in the
    // chain under the sword.
    const struct {
        const char* what;
        float enemyDistance;
        bool riding;
        bool hasShortWeapons;
        std::vector<std::string> chain;
    } cases[] = {
        {"a near enemy", 3.0f, false, true, {"sword", "bow"}},
        {"a far enemy", 10.0f, false, true, {"bow"}},
        {"a rider", 3.0f, true, true, {"bow"}},
        {"no short weapons", 3.0f, false, false, {"bow"}},
    };
    for (const auto& c : cases) {
        CUnitInstance& unit = shooter(50, 20);
        CUnitInstance& enemy = place(red, 50, 20 + c.enemyDistance, PI_F);
        unit.setEnemy(&enemy);
        unit.setVehicleLink(c.riding ? &seat : nullptr);
        if (!c.hasShortWeapons)
            unit.getStats()->shortWeaponSet.clear();
        // Checking the chain before think shows that placing the enemy and setting it changes
        // nothing, so the change below comes from think.
        ASSERT_EQ(chain(unit), std::vector<std::string>{"bow"}) << c.what;
        unit.getWeaponController()->think();
        EXPECT_EQ(chain(unit), c.chain) << c.what;
        unit.setVehicleLink(nullptr);
        unit.setEnemy(nullptr);
        unit.set_position(TPoint(90, 0, 90));
        enemy.set_position(TPoint(95, 0, 95));
    }
}

TEST_F(BowControllerTest, TheBowmanDrawsShootsTheBowsArrowAndWaitsForItsReload)
{
    CUnitInstance& unit = shooter(50, 10);
    CUnitInstance& enemy = place(red, 50, 30, PI_F);
    unit.getStats()->idleRatio = 0;
    unit.setEnemy(&enemy);
    CBowController& bow = bowOf(unit);
    setGameTime(5.0f);
    bow.attack();
    EXPECT_EQ(bow.getState(), CBowController::AIMING);
    EXPECT_TRUE(bow.getActionFlag());
    // The limit is 300 frames of 0.01, or 3 seconds, so a draw that never ends fails the count
    // below and does not hang the test.
    for (int frame = 0; frame < 300 && projectiles().getCount() == 0; ++frame) {
        unit.update(0.01f);
        // By now 21 updates have run, about 0.21 seconds. The arrow is in the hand and not yet in
        // flight, or the loop would have ended.
        if (frame == 20) {
            EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND), &arrow()) << "the arrow shows as the bow draws";
        }
    }
    ASSERT_EQ(projectiles().getCount(), 1u) << "the arrow left once the draw ended";
    // From here on the name means the projectile in flight and hides the fixture's arrow(), which
    // is the prop compared above.
    const CProjectile& arrow = *projectiles().getProjectiles().front();
    EXPECT_EQ(arrow.getDefinitionName(), "arrow") << "the bow's projectile";
    EXPECT_EQ(arrow.get_owner(), &unit);
    EXPECT_EQ(arrow.getDamage(), 20.0f);
    EXPECT_EQ(bow.getState(), CBowController::SHOT_FIRED);
    EXPECT_FALSE(bow.getActionFlag());
    EXPECT_EQ(bow.getLastShotTime(), 5.0f);
    // The end of the attack is reported by hand to bring the state from SHOT_FIRED back to READY,
    // so that only the reload can hold back the next attack.
    bow.onAttackEnded();
    EXPECT_EQ(bow.getState(), CBowController::READY);
    // The last shot was at 5.0, so 0.3 seconds have passed and the attack is refused. At 5.5 it is
    // 0.5 seconds, past the reload, and the draw begins.
    setGameTime(5.3f);
    bow.attack();
    EXPECT_EQ(bow.getState(), CBowController::READY) << "the bow reloads for 0.4 seconds";
    setGameTime(5.5f);
    bow.attack();
    EXPECT_EQ(bow.getState(), CBowController::AIMING);
}

// A bowman crowded by his own men, whose enemy fights him too, steps out of
// the crowd and shoots, at ten and at five frames a second: the crowd's
// step aside used to leave him on his spot, thinking anew every frame and
// never drawing.
TEST_F(BowControllerTest, ABowmanCrowdedByHisMenStepsOutAndShoots)
{
    const TPoint spot(50, 0, 10);
    for (const float step : {0.1f, 0.2f}) {
        CUnitInstance& unit = shooter(spot.x, spot.z);
        // The four men stand within 1.6 of him, all on his +x side, so there is free ground on the
        // other.
        place(blue, 51, 10);
        place(blue, 51, 9.5f);
        place(blue, 51.5f, 10.5f);
        place(blue, 50.5f, 11);
        CUnitInstance& enemy = place(red, 50, 30, PI_F);
        unit.getStats()->idleRatio = 0;
        unit.setEnemy(&enemy);
        enemy.setEnemy(&unit);
        TPoint away;
        // Without this check, the later one that he is out of the crowd could pass for a man who
        // was never in it.
        ASSERT_TRUE(unit.separationPoint(away)) << "crowded";
        setGameTime(5.0f);
        unit.set_director(CUnitDirector::FIGHT);
        // He has 5 seconds, about 50 updates at the short step and 25 at the long one, to step
        // aside and finish the draw.
        for (float t = 0.0f; t < 5.0f && projectiles().getCount() == 0; t += step)
            unit.update(step);
        EXPECT_GT(unit.get_position().distancexz(spot), 0.0f) << step << " s frames: he stepped aside";
        EXPECT_FALSE(unit.separationPoint(away)) << step << " s frames: out of the crowd";
        EXPECT_EQ(projectiles().getCount(), 1u) << step << " s frames: shot";
        projectiles().clear();
        unit.setEnemy(nullptr);
        enemy.setEnemy(nullptr);
        // The whole crowd moves away, not just the pair, or the second pass would begin with the
        // men of the first still around the spot.
        for (const std::unique_ptr<CUnitInstance>& placed : units)
            placed->set_position(TPoint(90, 0, 90));
    }
}

// The player's held aim keeps the drawn arrow on the string, the draw
// waiting on its last frame; let go, or the player's control gone, it flies.
TEST_F(BowControllerTest, AHeldAimKeepsTheArrowUntilItIsLetGo)
{
    // Holding the arrow needs both the player's control and a target point. Each pass takes away
    // one and leaves the other, so either loss alone has to release the shot.
    for (const bool controlLost : {false, true}) {
        CUnitInstance& unit = shooter(50, 10);
        CUnitInstance& enemy = place(red, 50, 30, PI_F);
        unit.getStats()->idleRatio = 0;
        unit.setEnemy(&enemy);
        CPlayerControlDirector player;
        player.attach(unit);
        CBowController& bow = bowOf(unit);
        bow.setHasTargetPoint(true);
        setGameTime(5.0f);
        bow.attack();
        // All 300 frames run with no early end. That is as long as the uncontrolled bowman is
        // given to shoot, so a count of zero afterwards means the arrow is being held.
        for (int frame = 0; frame < 300; ++frame)
            unit.update(0.01f);
        EXPECT_EQ(projectiles().getCount(), 0u) << "held";
        EXPECT_EQ(bow.getState(), CBowController::AIMING);
        EXPECT_TRUE(bow.getActionFlag());
        EXPECT_TRUE(unit.getModel()->isActionStopped()) << "the draw waits on its last frame";
        EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND), &arrow());

        if (controlLost)
            player.detach(unit);
        else
            bow.setHasTargetPoint(false);
        // One short frame is enough, since the draw has already reached its end and only the hold
        // kept the arrow back.
        unit.update(0.01f);
        EXPECT_EQ(projectiles().getCount(), 1u) << (controlLost ? "control lost" : "let go");
        EXPECT_EQ(bow.getState(), CBowController::SHOT_FIRED);
        projectiles().clear();
        unit.setEnemy(nullptr);
        unit.set_position(TPoint(90, 0, 90));
        enemy.set_position(TPoint(95, 0, 95));
    }
}

TEST_F(BowControllerTest, AVehicleBowStrikesACloseEnemyWhereItStandsAndShootsFarOnes)
{
    CUnitInstance& unit = shooter(50, 10);
    CUnitInstance& enemy = place(red, 50, 30, PI_F);
    // This controller is a separate object from the one the unit carries, so it gets its unit and
    // enemy directly, and the test calls its think itself.
    CBowVehicleController bow;
    unit.getStats()->equipInSlot(CCoreUnit::LHAND, "bow", &props());
    bow.setUnit(&unit);
    bow.setEnemy(&enemy);
    // The unit is at z 10 facing +z, so the close cases are 3 away and the far ones 20. A close
    // enemy is struck on either side, while a far one behind is outside the aim and cannot be
    // attacked.
    const struct {
        const char* what;
        TPoint enemyAt;
        bool canAttack;
        bool standsToStrike;
    } cases[] = {
        {"close ahead", TPoint(50, 0, 13), true, true},
        {"close behind", TPoint(50, 0, 7), true, true},
        {"in bow range ahead", TPoint(50, 0, 30), true, false},
        {"in bow range behind", TPoint(50, 0, -10), false, false},
    };
    for (const auto& c : cases) {
        enemy.set_position(c.enemyAt);
        EXPECT_EQ(bow.canAttack(), c.canAttack) << c.what;
        bow.think();
        EXPECT_EQ(bow.getState() == CBowController::CLOSE_ATTACK, c.standsToStrike) << c.what;
        // A destination is given in every case, even when no attack is possible. While striking,
        // it is the unit's own place with the yaw left alone, so the unit neither walks nor turns.
        const TDestination destination = bow.getPursuitDestination();
        EXPECT_TRUE(destination.enabled) << c.what;
        if (c.standsToStrike) {
            EXPECT_EQ(destination.yaw_type, TDestination::NO_CHANGE_YAW) << c.what;
            EXPECT_NEAR(destination.loc.distance(unit.get_position()), 0.0f, 1e-5f) << c.what;
        }
        // This ends a strike begun by think, so the next case starts from READY.
        bow.onAttackEnded();
        EXPECT_EQ(bow.getState(), CBowController::READY) << c.what;
    }
}

// A bowman swings whatever its hands hold: the blade's ribbon shows while it
// swings, and a ribbon left from that swing does not while it draws the bow.
TEST_F(BowControllerTest, OnlyASwingShowsTheBladesTrail)
{
    CUnitInstance& unit = shooter(50, 10);
    CUnitInstance& enemy = place(red, 50, 11.5f, PI_F);
    unit.setEnemy(&enemy);
    unit.getStats()->equipInSlot(CCoreUnit::RHAND, "sword", &props());
    unit.getStats()->bindJoints(unit.getModel()->getCoreModel());
    CBowController& bow = bowOf(unit);
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    ASSERT_NE(context.device, nullptr);
    // A trail counts as drawn when render adds to the device's draw calls. The second half of the
    // test therefore also needs render to draw nothing else.
    auto drawsTrail = [&] {
        const UINT64 before = context.device->drawCallCount();
        bow.render(context);
        return context.device->drawCallCount() > before;
    };
    bow.startAttack(CBowController::SWING);
    ASSERT_TRUE(unit.isAttacking());
    bool drawn = false;
    for (int frame = 0; frame < 300 && unit.isAttacking(); ++frame) {
        unit.update(0.01f);
        // drawsTrail comes first so that render runs on every frame. With the operands swapped, it
        // would be skipped once a ribbon had been seen.
        drawn = drawsTrail() || drawn;
    }
    EXPECT_TRUE(drawn) << "the sword's ribbon shows during the swing";

    // The enemy is only 1.5 away, inside the bow's minimum reach, so the shot is started directly
    // and the state is checked to make sure that the draw did begin.
    bow.startAttack(CBowController::SHOT);
    ASSERT_EQ(bow.getState(), CBowController::AIMING);
    drawn = false;
    for (int frame = 0; frame < 300 && projectiles().getCount() == 0; ++frame) {
        unit.update(0.01f);
        // The ribbon would show whenever the unit's trail flag is on.
        unit.getStats()->weaponTrailOn = true;
        drawn = drawsTrail() || drawn;
    }
    // This shows that the loop ended with a shot, so the ribbon was looked for through the whole
    // draw.
    EXPECT_EQ(projectiles().getCount(), 1u);
    EXPECT_FALSE(drawn) << "no ribbon while the bow is drawn and shot";
}

// The server tells the clients once that the arrow is in the bowman's hand,
// and a client's copy of the bowman shows it from what the server sent.
TEST_F(BowControllerTest, TheArrowInTheHandIsShownOnTheClients)
{
    CUnitInstance& unit = shooter(50, 10);
    CUnitInstance& enemy = place(red, 50, 30, PI_F);
    unit.getStats()->idleRatio = 0;
    unit.setEnemy(&enemy);
    setGameTime(5.0f);
    // Setting up the units may already have written to the stream, so only the bytes after this
    // point are looked at.
    const size_t before = sent().size();
    bowOf(unit).attack();
    for (int frame = 0; frame < 300 && unit.getStats()->getHeldProp(CCoreUnit::RHAND) == nullptr; ++frame)
        unit.update(0.01f);
    ASSERT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND), &arrow());
    // The copy is taken in the frame in which the arrow appears. The later copy starts at the same
    // place but runs on to the shot, so comparing the two counts shows whether the message was
    // repeated.
    const std::vector<uint8_t> stream(sent().begin() + long(before), sent().end());
    for (int frame = 0; frame < 300 && projectiles().getCount() == 0; ++frame)
        unit.update(0.01f);
    ASSERT_EQ(projectiles().getCount(), 1u);
    const uint8_t id = uint8_t(unit.get_net_id());
    // After the first byte come the unit's net id and the text length 5, each in four bytes with
    // the low byte first, and then the letters of the prop's name. Only the low byte of the id is
    // filled in, so the pattern fits ids below 256.
    const std::vector<uint8_t> message = {17, id, 0, 0, 0, 5, 0, 0, 0, 'a', 'r', 'r', 'o', 'w'};
    const std::vector<uint8_t> shot(sent().begin() + long(before), sent().end());
    auto count = [&](const std::vector<uint8_t>& bytes) {
        int found = 0;
        // After a match the search goes on one byte further along, so a second copy of the message
        // would be counted too.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), message.begin(), message.end())) != bytes.end(); ++at)
            ++found;
        return found;
    };
    EXPECT_EQ(count(stream), 1) << "sent as the arrow shows";
    EXPECT_EQ(count(shot), 1) << "and not again while the draw goes on";

    // The client's copy of the bowman, drawing with an empty right hand.
    game->setSession(new CBowControllerClientSession());
    // The same unit now stands for the client's copy. Its hand is emptied so that the arrow found
    // there at the end can only have come from the message.
    unit.getStats()->equipInSlot(CCoreUnit::RHAND, "", &props());
    game->getSession()->getIncoming() = stream;
    CPlayingState playing("data/Levels/demo/", "");
    // The stream may hold other messages besides the arrow's, so the count is only a lower bound.
    EXPECT_GE(playing.processNetworkMessages(0), 1);
    EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND), &arrow()) << "the client shows the arrow";
    EXPECT_TRUE(game->getSession()->getOutput(CNetSession::kStreamChannel).empty()) << "a client tells nobody";
}
