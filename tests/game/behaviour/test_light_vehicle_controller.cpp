// The light vehicle's charge: a horse with a rider gallops past its enemy at
// a side distance, its rider strikes in passing, it runs on, turns about and
// comes back on a new side.
#include <cmath>
#include <ostream>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/DemoArmyFixture.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"
#include "game/army/VehicleManager.h"
#include "game/behaviour/LightVehicleController.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/UnitDirector.h"
#include "game/items/PropManager.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

using CLight = CLightVehicleController;

// The game's army with the demo's templates: a blue horse facing +z at
// (50, 50) and a red soldier standing 40 ahead of it.
class LightVehicleTest : public DemoArmyFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoArmyFixture::SetUp());
        army->createSquadron("riders", 0, false, false);
        mount = dynamic_cast<CVehicleInstance*>(army->insertUnit(TPoint(50, 0, 50), "horse"));
        ASSERT_NE(mount, nullptr);
        mount->set_yaw(0.0f);
        army->createSquadron("foot", 1, false, false);
        enemy = army->insertUnit(TPoint(50, 0, 90), "soldier");
        ASSERT_NE(enemy, nullptr);
    }
    // A rider of the horse's squadron in the pilot's seat.
    CUnitInstance* seatPilot()
    {
        army->createSquadron("pilots", 0, false, false);
        CUnitInstance* rider = army->insertUnit(TPoint(48, 0, 50), "soldier");
        EXPECT_NE(rider, nullptr);
        EXPECT_NE(mount->attachAt(*rider, 0), nullptr);
        return rider;
    }
    CLight& charge()
    {
        auto* controller = dynamic_cast<CLight*>(mount->getWeaponController());
        EXPECT_NE(controller, nullptr);
        return *controller;
    }
    // Sets the enemy from the first seed whose random side is `side`.
    void setEnemyWithSide(CLight& controller, int side)
    {
        for (unsigned seed = 1; seed < 100; ++seed) {
            seedRandom(seed);
            controller.setEnemy(enemy);
            if (controller.getSide() == side)
                return;
        }
        FAIL() << "no seed gives side " << side;
    }
    // The enemy stands `ahead` along the horse's facing and `across` to its
    // right.
    void placeEnemy(float ahead, float across = 0.0f) { enemy->set_position(TPoint(50 + across, 0, 50 + ahead)); }
    // The horse gallops at full speed on its course far ahead (the test's
    // ground holds it where it stands).
    void gallop()
    {
        TDestination course;
        course.enabled = true;
        course.loc = mount->get_position() + TPoint(0, 0, 100);
        course.yaw_type = TDestination::FACE_DEST_LOC;
        mount->setDestination(course);
        for (int frame = 0; frame < 5; ++frame)
            mount->update(0.1f);
    }
    // The horse gallops at its enemy, near enough for its rider's blow to
    // fall as it passes.
    void gallopAtEnemy()
    {
        gallop();
        placeEnemy(kStrikeNear);
    }
    static constexpr float kStrikeNear = 8.0f;

    CVehicleInstance* mount = nullptr;
    CUnitInstance* enemy = nullptr;
};

} // namespace

TEST_F(LightVehicleTest, ARiderLinkingToAHorseGivesItTheChargeInPlaceOfItsBasicController)
{
    ASSERT_NE(mount->getWeaponController(), nullptr);
    EXPECT_STREQ(mount->getWeaponController()->getTypeName(), "unarmed");
    seatPilot();
    ASSERT_NE(mount->getWeaponController(), nullptr);
    EXPECT_STREQ(mount->getWeaponController()->getTypeName(), "light_vehicle");
    EXPECT_EQ(mount->getWeaponController()->getParent(), nullptr) << "the basic controller is gone";
    EXPECT_EQ(mount->getWeaponController()->getWeaponSet(), 0);
}

TEST_F(LightVehicleTest, ANewEnemyRestartsTheChargeAtTheApproachOnEverySideAtRandom)
{
    seatPilot();
    CLight& controller = charge();
    std::set<int> sides;
    for (unsigned seed = 1; seed < 40; ++seed) {
        seedRandom(seed);
        controller.setEnemy(enemy);
        EXPECT_EQ(controller.getState(), CLight::APPROACH);
        sides.insert(controller.getSide());
    }
    EXPECT_EQ(sides, (std::set<int>{CLight::PASS_LEFT, CLight::PASS_RIGHT, CLight::PASS_STRAIGHT}));
    EXPECT_FLOAT_EQ(controller.getSideDistance(), (mount->get_radius() + enemy->get_radius()) * 1.4f);
}

TEST_F(LightVehicleTest, FarFromItsEnemyTheHorseChoosesTheSideByTheHeadingsAndAimsFarBeyondThePassPoint)
{
    seatPilot();
    CLight& controller = charge();
    const struct {
        const char* what;
        float enemyYaw;
        int side;
        int expected;
    } cases[] = {
        {"the enemy heads to the left of the horse", -1.0f, CLight::PASS_LEFT, CLight::PASS_RIGHT},
        {"the enemy heads to the right of the horse", 1.0f, CLight::PASS_RIGHT, CLight::PASS_LEFT},
        {"straight at the enemy stays straight", -1.0f, CLight::PASS_STRAIGHT, CLight::PASS_STRAIGHT},
    };
    for (const auto& test : cases) {
        placeEnemy(40.0f);
        enemy->set_yaw(test.enemyYaw);
        setEnemyWithSide(controller, test.side);
        const TDestination goal = controller.getPursuitDestination();
        EXPECT_EQ(controller.getSide(), test.expected) << test.what;
        EXPECT_EQ(controller.getState(), CLight::APPROACH) << test.what;
        EXPECT_TRUE(goal.enabled);
        EXPECT_EQ(goal.yaw_type, TDestination::FACE_DEST_LOC);
        EXPECT_NEAR(goal.loc.distancexz(mount->get_position()), 40.0f + CLight::kOvershoot, 0.01f) << test.what;
        // The pass point lies the side distance beside the standing enemy.
        const TPoint heading = goal.loc - mount->get_position();
        const float across = heading.x / heading.z * 40.0f;
        const float expectedAcross = test.expected == CLight::PASS_STRAIGHT ? 0.0f
                                     : test.expected == CLight::PASS_LEFT  ? -controller.getSideDistance()
                                                                           : controller.getSideDistance();
        EXPECT_NEAR(across, expectedAcross, 0.05f) << test.what;
        EXPECT_NEAR(goal.yaw, vector2angle(heading), 1e-4f) << test.what;
        EXPECT_NEAR(controller.getAimPoint().distance(enemy->get_position()), 0.0f, 1e-4f)
            << "a standing enemy is aimed at where it stands";
    }
}

TEST_F(LightVehicleTest, CloseToItsEnemyTheSideStaysAndTheRiderStrikesUnlessTheHorseRidesStraightAtIt)
{
    CUnitInstance* pilot = seatPilot();
    CLight& controller = charge();
    for (const int side : {CLight::PASS_LEFT, CLight::PASS_RIGHT, CLight::PASS_STRAIGHT}) {
        pilot->setAttacking(false);
        pilot->setPreferredActionId(-1);
        gallopAtEnemy();
        enemy->set_yaw(side == CLight::PASS_LEFT ? -1.0f : 1.0f);
        setEnemyWithSide(controller, side);
        EXPECT_FALSE(controller.canAttack()) << "not while approaching";
        mount->setDestination(controller.getPursuitDestination());
        EXPECT_EQ(controller.getSide(), side) << "within 20 the side stays";
        EXPECT_EQ(controller.getState(), CLight::STRIKE_PASS) << side;
        EXPECT_TRUE(controller.canAttack()) << "the enemy is 8 ahead";
        EXPECT_FLOAT_EQ(mount->getRemainingTimeToThink(), 0.2f);
        const int strike = side == CLight::PASS_LEFT ? CBehaviour::RIDER_LEFT_ATTACK : CBehaviour::RIDER_RIGHT_ATTACK;
        if (side == CLight::PASS_STRAIGHT) {
            EXPECT_FALSE(pilot->isAttacking()) << "no strike riding straight at the enemy";
            EXPECT_FLOAT_EQ(pilot->getRemainingTimeToThink(), 0.2f);
        } else {
            EXPECT_TRUE(pilot->isAttacking()) << side;
            // The riding table has one animation for each strike.
            EXPECT_EQ(pilot->getModel()->getCurrentActionId(), pilot->getRandomBehaviourAnimation(strike)) << side;
        }
    }
}

TEST_F(LightVehicleTest, AfterThePassTheHorseRunsOnThenTurnsAboutAndComesBackOnANewSide)
{
    seatPilot();
    CLight& controller = charge();
    gallopAtEnemy();
    setEnemyWithSide(controller, CLight::PASS_LEFT);
    mount->setDestination(controller.getPursuitDestination());
    ASSERT_EQ(controller.getState(), CLight::STRIKE_PASS);

    placeEnemy(4.0f);
    EXPECT_FALSE(controller.canAttack()) << "less than 5 ahead";
    const TDestination pass = controller.getPursuitDestination();
    EXPECT_EQ(controller.getState(), CLight::STRIKE_PASS) << "the pass goes on while the enemy is ahead";
    EXPECT_EQ(pass.loc.distance(mount->getDestination().loc), 0.0f) << "on the course it took";

    placeEnemy(-2.0f);
    controller.getPursuitDestination();
    EXPECT_EQ(controller.getState(), CLight::RUN_THROUGH);
    const TDestination run = controller.getPursuitDestination();
    EXPECT_EQ(controller.getState(), CLight::RUN_THROUGH) << "the enemy is less than 5 behind";
    EXPECT_NEAR(run.loc.distance(mount->get_position() + TPoint(0, 0, 50)), 0.0f, 1e-3f) << "straight on";

    std::set<int> turns;
    for (unsigned seed = 1; seed < 20; ++seed) {
        seedRandom(seed);
        placeEnemy(-6.0f);
        const TDestination turn = controller.getPursuitDestination();
        EXPECT_EQ(controller.getState(), CLight::TURN_ABOUT);
        EXPECT_NEAR(std::fabs(turn.yaw), 3.1241f, 1e-4f) << "nearly half a turn from yaw 0";
        turns.insert(turn.yaw_type);
        EXPECT_FLOAT_EQ(mount->getRemainingTimeToThink(), turn.yaw_type == TDestination::ROT_VEH ? 1.5f : 3.5f);

        const TDestination back = controller.getPursuitDestination();
        EXPECT_EQ(controller.getState(), CLight::APPROACH);
        EXPECT_NEAR(back.yaw, vector2angle(enemy->get_position() - mount->get_position()), 1e-4f)
            << "facing the enemy again";
        controller.setEnemy(enemy);
        placeEnemy(-2.0f);
        controller.getPursuitDestination();
        controller.getPursuitDestination();
        ASSERT_EQ(controller.getState(), CLight::RUN_THROUGH);
    }
    EXPECT_EQ(turns, (std::set<int>{TDestination::ROT_VEH, TDestination::ROT_VEH_RUN}));
}

// A horse stopped short of its course (by an obstacle, a unit, the end of
// the ground) neither strikes from where it stands nor waits there beside its
// enemy: it turns about and charges again.
TEST_F(LightVehicleTest, AHorseStoppedShortDuringItsPassOrRunTurnsAboutInsteadOfStanding)
{
    seatPilot();
    CLight& controller = charge();
    for (const float enemyAt : {kStrikeNear, -2.0f}) {
        SCOPED_TRACE(enemyAt);
        gallopAtEnemy();
        setEnemyWithSide(controller, CLight::PASS_LEFT);
        mount->setDestination(controller.getPursuitDestination());
        ASSERT_EQ(controller.getState(), CLight::STRIKE_PASS);
        if (enemyAt < 0.0f) {
            placeEnemy(enemyAt);
            controller.getPursuitDestination();
            ASSERT_EQ(controller.getState(), CLight::RUN_THROUGH);
        }
        mount->stopAtCurrentPosition(0.0f);
        placeEnemy(enemyAt);
        EXPECT_FALSE(controller.canAttack()) << "standing, the horse passes nobody";
        controller.getPursuitDestination();
        EXPECT_EQ(controller.getState(), CLight::TURN_ABOUT);
    }
}

// Held up on its charge (here it cannot gallop at all), a horse turns about
// after three seconds instead of running on the spot for good.
TEST_F(LightVehicleTest, AHorseHeldUpOnItsChargeTurnsAbout)
{
    seatPilot();
    CLight& controller = charge();
    placeEnemy(30.0f);
    setEnemyWithSide(controller, CLight::PASS_LEFT);
    mount->set_translation_speed_factor(0.0f);
    float held = 0.0f;
    for (; held < 5.0f && controller.getState() == CLight::APPROACH; held += 0.1f) {
        mount->setDestination(controller.getPursuitDestination());
        mount->update(0.1f);
    }
    EXPECT_EQ(controller.getState(), CLight::TURN_ABOUT);
    EXPECT_GE(held, 3.0f) << "not before it was held up";
}

TEST_F(LightVehicleTest, AHorseWithoutAPilotNeverStrikesAndRunsThroughAtOnce)
{
    mount->replaceWeaponController(std::make_unique<CLight>(), true);
    CLight& controller = charge();
    gallopAtEnemy();
    setEnemyWithSide(controller, CLight::PASS_LEFT);
    controller.getPursuitDestination();
    EXPECT_EQ(controller.getState(), CLight::RUN_THROUGH);
    EXPECT_FALSE(controller.canAttack());
}

// Close and out of line with the pass point, the horse keeps turning into
// line while its enemy is still well ahead (5 or more); nearer, it runs
// through. It strikes in neither case.
TEST_F(LightVehicleTest, CloseAndOutOfLineTheHorseTurnsIntoLineWhileTheEnemyIsWellAheadElseRunsThrough)
{
    CUnitInstance* pilot = seatPilot();
    CLight& controller = charge();
    const struct {
        float ahead;
        int state;
    } cases[] = {{6.0f, CLight::APPROACH}, {3.0f, CLight::RUN_THROUGH}};
    for (const auto& c : cases) {
        placeEnemy(c.ahead, 8.0f);
        setEnemyWithSide(controller, CLight::PASS_LEFT);
        controller.getPursuitDestination();
        EXPECT_EQ(controller.getState(), c.state) << c.ahead << " ahead";
        EXPECT_FALSE(pilot->isAttacking()) << c.ahead << " ahead";
    }
}

// The vehicle's own weapons leave their trail while it swings, as a
// swordsman's do.
TEST_F(LightVehicleTest, TheVehiclesSwingShowsItsWeaponTrail)
{
    seatPilot();
    CLight& light = charge();
    mount->getStats()->equipInSlot(CCoreUnit::RHAND, "sword", game->getPropManager());
    mount->getStats()->bindJoints(mount->getModel()->getCoreModel());
    light.startAttack(1);
    ASSERT_TRUE(mount->isAttacking());
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    ASSERT_NE(context.device, nullptr);
    bool drawn = false;
    for (int frame = 0; frame < 300 && mount->isAttacking(); ++frame) {
        mount->update(0.01f);
        const UINT64 before = context.device->drawCallCount();
        light.render(context);
        drawn = context.device->drawCallCount() > before || drawn;
    }
    EXPECT_TRUE(drawn);
}

TEST_F(LightVehicleTest, TheChargeStateIsSavedAndReadBack)
{
    seatPilot();
    CLight& controller = charge();
    gallopAtEnemy();
    setEnemyWithSide(controller, CLight::PASS_LEFT);
    controller.getPursuitDestination();
    CXMLAttributes saved;
    controller.save(saved);
    EXPECT_EQ(saved.getString("type", ""), "light_vehicle");
    EXPECT_EQ(saved.getInt("state", 0), CLight::STRIKE_PASS);
    EXPECT_EQ(saved.getInt("enemy", -1), enemy->get_net_id());

    controller.setEnemy(nullptr);
    controller.load(saved);
    EXPECT_EQ(controller.getState(), CLight::STRIKE_PASS);
    EXPECT_EQ(controller.getEnemy(), enemy);
    controller.load(CXMLAttributes());
    EXPECT_EQ(controller.getState(), -1) << "a missing state reads as -1";
}

// A pilot whose enemy's attacker places are all taken waits as its observer
// on a ring around it, and circles there on his horse: the horse takes the
// pilot's waiting spot as its course (his own steering would leave it
// standing).
TEST_F(LightVehicleTest, AnObservingPilotGivesHisHorseHisWaitingSpotAsItsCourse)
{
    CUnitInstance* pilot = seatPilot();
    placeEnemy(20.0f);
    army->createSquadron("holders", 0, false, false);
    for (const float x : {30.0f, 70.0f}) {
        CUnitInstance* holder = army->insertUnit(TPoint(x, 0, 70), "soldier");
        ASSERT_NE(holder, nullptr);
        holder->set_director(CUnitDirector::RETREAT);
        holder->setEnemy(enemy);
    }
    ASSERT_EQ(pilot->canEngage(*enemy), CUnitInstance::MAY_OBSERVE) << "the attacker places are taken";
    pilot->set_director(CUnitDirector::OBSERVER);
    pilot->setEnemy(enemy);
    pilot->setObserver(true);

    for (int step = 0; step < 30; ++step) {
        pilot->update(0.1f);
        mount->update(0.1f);
    }
    ASSERT_EQ(pilot->getDirectorType(), CUnitDirector::OBSERVER);
    EXPECT_TRUE(mount->getDestination().enabled);
    EXPECT_LT(mount->getDestination().loc.distancexz(pilot->getDestination().loc), 0.01f) << "the horse's course";
}

// Swung as soon as the horse came into line, the rider's blow fell while his
// enemy was still lengths ahead, and no charge landed on a man who stood:
// at the gallop the rider swings once the horse comes abreast of his enemy
// before his blow falls.
TEST_F(LightVehicleTest, AtTheGallopTheRiderSwingsOnceHisBlowFallsAsTheHorsePassesItsEnemy)
{
    CUnitInstance* pilot = seatPilot();
    CLight& controller = charge();
    gallop();
    const float lead = pilot->getBlowLead(CBehaviour::RIDER_LEFT_ATTACK);
    ASSERT_GT(lead, 0.5f) << "the rider's blow falls a while after he swings";
    const float abreastWhenItFalls = mount->getTranslationSpeed() * lead;
    const struct {
        float ahead;
        bool swings;
    } cases[] = {{abreastWhenItFalls + 2.0f, false}, {abreastWhenItFalls - 1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        pilot->setAttacking(false);
        placeEnemy(c.ahead);
        setEnemyWithSide(controller, CLight::PASS_LEFT);
        controller.getPursuitDestination();
        EXPECT_EQ(pilot->isAttacking(), c.swings);
        EXPECT_EQ(controller.getState(), c.swings ? CLight::STRIKE_PASS : CLight::APPROACH);
    }
}

// A horse crosses a sword's reach within a frame or two, its rider after the
// man on foot: the man, waiting for it where he stands, watches it every
// frame and swings as it comes, once it will pass within reach before his
// blow falls; not while it is farther off, and not at a mount at rest.
TEST_F(LightVehicleTest, AManAwaitingAGallopingHorseSwingsAsItComesWithinReachBeforeHisBlowFalls)
{
    CUnitInstance* pilot = seatPilot();
    pilot->setEnemy(enemy);
    enemy->setEnemy(mount);
    enemy->set_director(CUnitDirector::PURSUIT);
    CWeaponController& sword = *enemy->getActiveWeaponController();
    ASSERT_TRUE(sword.awaitsCharge());
    const float lead = enemy->getBlowLead(CBehaviour::FIGHT);
    ASSERT_GT(lead, 0.2f);
    const float across = charge().getSideDistance();
    const struct {
        const char* what;
        bool galloping;
        float ahead;
        bool swings;
    } cases[] = {
        {"far off", true, 6.0f * lead + 6.0f, false},
        {"at rest as near", false, 6.0f * lead, false},
        {"upon him as the blow falls", true, 6.0f * lead, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mount->stopAtCurrentPosition(0.0f);
        mount->update(0.5f);
        if (c.galloping)
            gallop();
        enemy->set_position(mount->get_position() + TPoint(across, 0.0f, c.ahead));
        EXPECT_EQ(sword.canAttack(), c.swings);
        enemy->setRemainingTimeToThink(0.0f);
        enemy->update(0.1f);
        if (c.swings) {
            EXPECT_TRUE(enemy->isAttacking());
        } else {
            EXPECT_LE(enemy->getRemainingTimeToThink(), 0.0f) << "he thinks again next frame";
        }
    }
}

// The horse is within his reach for a moment: awaiting it, the man neither
// idles nor strafes nor circles (as he may against an enemy on foot), he
// strikes.
TEST_F(LightVehicleTest, AManAwaitingAGallopingHorseAlwaysChoosesToStrike)
{
    CUnitInstance* pilot = seatPilot();
    pilot->setEnemy(enemy);
    enemy->setEnemy(mount);
    auto* sword = dynamic_cast<CSwordController*>(enemy->getActiveWeaponController());
    ASSERT_NE(sword, nullptr);
    ASSERT_TRUE(sword->awaitsCharge());
    gallop();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        seedRandom(seed);
        sword->think();
        EXPECT_EQ(sword->getState(), CSwordController::ATTACK) << "seed " << seed;
    }
}
