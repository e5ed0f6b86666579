/*
 * Plays out combat between the red and blue squadrons and checks its rules, from damage and the
 * choice of enemies to death, respawn, stuns and shields. Tests place units whose net ids follow
 * the order of placing from 0, which is how scripts name them in get_unit_by_id. Blows arrive
 * through receiveHit, receiveDamage or a script and are checked at once, while dying, sinking and
 * recovering need run() to let time pass. Changes to the militia model, a squadron or the game act
 * on all the units that use them, so some tests set them back before going on.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombatFixture.h"
#include "common/WarningRecorder.h"
#include "engine/math/Angles.h"
#include "game/behaviour/UnitDirector.h"
#include "game/combat/ImpactTable.h"
#include "game/items/PropManager.h"
#include "game/script/EventDispatcher.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// A blow's direction of travel: into the face of a unit facing +z, or into
// its back.
constexpr float kFromTheFront = PI_F;
constexpr float kFromBehind = 0.0f;

// Hears the kill events the way missions do.
class CKillListener : public CEventReceiver {
public:
    // Names are kept in order of arrival, so one comparison checks which events came and in what
    // order.
    void receive(const CEvent& event) override { heard.push_back(event.getName()); }
    std::string getName() const override { return "kill_listener"; }
    std::vector<std::string> heard;
};

class UnitCombatTest : public CombatFixture {
protected:
    // Adds no tostring of its own; the check for a unit without a killer wraps its expression in
    // it to get "nil" as text.
    std::string lua(const std::string& expression) { return scripter().evaluate("return " + expression, "test"); }
    // The target's soldier at the centre, facing +z, with defence 4.
    CUnitInstance& target()
    {
        // Each call places one more unit, so two calls in a test give two targets with ids of
        // their own.
        CUnitInstance& unit = place(red, 50, 50);
        unit.getStats()->defense = 4.0f;
        return unit;
    }
    // Has to succeed before a test equips a shield or a spear by name.
    bool loadProps() { return game->getPropManager()->loadFile("data/geometry/items/props.xml"); }
    // Frames of 0.1 seconds until the death animation is over (20 seconds
    // at most); false when it never ends.
    bool runUntilCorpse(const CUnitInstance& unit)
    {
        for (int frame = 0; frame < 200 && unit.isDying(); ++frame)
            run(0.1f);
        // Both halves count: a unit still dying after 200 frames fails, and so does one that was
        // never hurt, for which the loop ends at once.
        return !unit.isDying() && unit.has_died();
    }
};

// Fixes the order of the sums. Extra damage multiplies before the defence is taken off: 1 * 16 - 4
// = 12. The bone's factor comes after it: (10 - 4) * 2 = 12, where doubling first would give 16. A
// blow weaker than the defence, 3 - 4, is raised to 0, but a blocked one returns the bare -4.
TEST_F(UnitCombatTest, HitsCountDefenceTheRaisedShieldTheStruckBoneAndTheAttackersExtraDamage)
{
    ASSERT_TRUE(loadProps());
    // The militia's bone 4 takes double damage in both sets, bone 8 half.
    // The long-distance set is told apart by a factor of its own.
    CCoreModel& militia = *CEngine::instance()->getModels()->getCoreModel("militia");
    // Bone 8 is changed next, so the list needs at least nine entries.
    ASSERT_GT(militia.getBoneParamsList(CCoreModel::LONG_DISTANCE_BONES).size(), 8u);
    // With 3 in place of a half, the same bone gives (10 - 4) * 3 = 18 from the long-distance set
    // and 3 from the other, so a mix-up of the sets shows.
    militia.findBoneParams(CCoreModel::LONG_DISTANCE_BONES, 8)->damage = 3.0f;
    const struct {
        const char* what;
        float damage;
        bool shieldRaised;
        float hitYaw;
        int bone;
        int hitKind;
        int extraDamageLevel;
        float done;
    } cases[] = {
        {"defence is taken off", 10, false, kFromTheFront, -1, 0, 0, 6},
        {"the struck bone doubles it", 10, false, kFromTheFront, 4, CModelInstance::kQuadHit, 0, 12},
        {"another halves it", 10, false, kFromTheFront, 8, CModelInstance::kQuadHit, 0, 3},
        {"segment hits strike the second set", 10, false, kFromTheFront, 8, CModelInstance::kSegmentHit, 0, 18},
        {"the shield blocks a blow from the front", 10, true, kFromTheFront, -1, 0, 0, -4},
        {"but not one from behind", 10, true, kFromBehind, -1, 0, 0, 6},
        {"no damage below the defence", 3, false, kFromTheFront, -1, 0, 0, 0},
        {"an extra damage level hits 16 times as hard", 1, false, kFromTheFront, -1, 0, 1, 12},
    };
    // New units are placed for each case, so the expected life is counted from a full 100.
    for (const auto& test : cases) {
        CUnitInstance& struck = target();
        CUnitInstance& attacker = place(blue, 50, 52, PI_F);
        attacker.getStats()->setExtraDamageLevel(test.extraDamageLevel);
        if (test.shieldRaised) {
            // The shield goes into its slot before defending starts, and the assertion makes sure
            // the case does not quietly test an unguarded unit.
            struck.getStats()->equipInSlot(CCoreUnit::SHIELD, "shield", game->getPropManager());
            struck.startDefending();
            ASSERT_TRUE(struck.is_defending()) << test.what;
        }
        THitRecord hit;
        hit.volumeIndex = test.bone;
        hit.kind = test.hitKind;
        hit.yaw = test.hitYaw;
        EXPECT_FLOAT_EQ(struck.receiveHit(&attacker, hit, test.damage), test.done) << test.what;
        // A negative result must not heal: for the blocked blow's -4 the expected life stays at
        // 100.
        EXPECT_FLOAT_EQ(struck.getLife(), 100.0f - std::max(test.done, 0.0f)) << test.what;
        // The direction is recorded even for blows that were blocked or did no damage.
        EXPECT_FLOAT_EQ(struck.getLastHitYaw(), test.hitYaw) << test.what;
    }
}

// Walks one target through its places: two for attackers and one for an observer. canEngage asks
// what is open, while setEnemy and setObserver take a place, and setting the enemy to null gives
// it back.
TEST_F(UnitCombatTest, ATargetTakesTwoAttackersThenAnObserverThenNobodyButAWizard)
{
    CUnitInstance& foe = place(red, 50, 50);
    CUnitInstance& first = place(blue, 50, 52);
    CUnitInstance& second = place(blue, 51, 52);
    CUnitInstance& third = place(blue, 49, 52);
    CUnitInstance& fourth = place(blue, 52, 52);
    EXPECT_EQ(first.canEngage(foe), CUnitInstance::MAY_ATTACK);
    first.setEnemy(&foe);
    second.setEnemy(&foe);
    EXPECT_EQ(foe.getAttackersCount(), 2);
    first.setEnemy(&foe);
    EXPECT_EQ(foe.getAttackersCount(), 2) << "the same enemy again counts once";

    EXPECT_EQ(third.canEngage(foe), CUnitInstance::MAY_OBSERVE) << "the slots are full";
    third.setEnemy(&foe);
    // Turns the third unit from an attacker into an observer, which is why the attackers stay at 2
    // although it named the same enemy.
    third.setObserver(true);
    EXPECT_EQ(foe.getAttackersCount(), 2);
    EXPECT_EQ(foe.getObserversCount(), 1);
    EXPECT_EQ(fourth.canEngage(foe), CUnitInstance::CANNOT_ENGAGE) << "the observer slot is taken too";

    // The class belongs to the model the units share, so it is reset right after the check;
    // otherwise the later answers would be those for wizards.
    CEngine::instance()->getModels()->getCoreModel("militia")->setClass("wizard");
    EXPECT_EQ(fourth.canEngage(foe), CUnitInstance::MAY_ATTACK) << "a wizard always may";
    CEngine::instance()->getModels()->getCoreModel("militia")->setClass("");

    // One attacker leaves, so the fourth unit may attack although the observer's place is still
    // taken.
    second.setEnemy(nullptr);
    EXPECT_EQ(foe.getAttackersCount(), 1);
    EXPECT_EQ(fourth.canEngage(foe), CUnitInstance::MAY_ATTACK);
    third.setEnemy(nullptr);
    EXPECT_EQ(foe.getObserversCount(), 0) << "dropping the enemy ends observing";
    EXPECT_EQ(foe.getAttackersCount(), 1);

    foe.set_visible_to_enemies(false);
    EXPECT_EQ(fourth.canEngage(foe), CUnitInstance::CANNOT_ENGAGE) << "a hidden target has no room";
    // setEnemy applies the refusal itself: a caller that skips canEngage still ends up with no
    // enemy.
    fourth.setEnemy(&foe);
    EXPECT_EQ(fourth.getEnemy(), nullptr);
}

TEST_F(UnitCombatTest, FriendsAreNoEnemiesAndNeutralUnitsNeither)
{
    CUnitInstance& guard = place(blue, 50, 50);
    CUnitInstance& comrade = place(blue, 52, 50);
    CUnitInstance& raider = place(red, 54, 50);
    EXPECT_TRUE(guard.is_my_friend(comrade));
    EXPECT_TRUE(guard.is_my_enemy(raider));
    guard.setEnemy(&comrade);
    EXPECT_EQ(guard.getEnemy(), nullptr) << "no friendly fire without answer_to_friendly_fire";
    red.set_neutral(true);
    red.rebuildUnits();
    // Neutral is a third state, neither friend nor enemy, so code must not take "not my friend" to
    // mean "my enemy".
    EXPECT_FALSE(guard.is_my_enemy(raider));
    EXPECT_FALSE(guard.is_my_friend(raider));
    raider.setEnemy(&guard);
    EXPECT_EQ(raider.getEnemy(), nullptr) << "a neutral squadron takes no enemy";
}

// The watcher looks along +z. The unit behind it is 4 away, inside the full radius of 5. Two
// others are both about 15.1 away, within the depth of 20, but one lies about 8 degrees off the
// line of sight and the other about 82. The last is straight ahead at 25, too deep.
TEST_F(UnitCombatTest, PerceptionReachesTheFullRadiusAllAroundAndTheVisionConeAhead)
{
    CUnitInstance& watcher = place(blue, 50, 50);
    watcher.getPerception() = TUnitPerception{5.0f, 50.0f, 20.0f, 80.0f};
    CUnitInstance& near = place(red, 50, 46);
    CUnitInstance& ahead = place(red, 52, 65);
    CUnitInstance& aside = place(red, 65, 52);
    CUnitInstance& far = place(red, 50, 75);
    float distance = 0.0f;
    EXPECT_TRUE(watcher.canPerceive(near, &distance));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_TRUE(watcher.canPerceive(ahead)) << "in the cone";
    EXPECT_FALSE(watcher.canPerceive(aside)) << "out of the cone";
    EXPECT_FALSE(watcher.canPerceive(far)) << "beyond the depth";
    // Both squadrons name each other as the enemy, which widens the radius from 5 to 50 and brings
    // the unit at the side, 15.1 away, into reach without the cone.
    red.setEnemySquadron(&blue);
    blue.setEnemySquadron(&red);
    EXPECT_FLOAT_EQ(watcher.getPerceptionRadius(), 50.0f) << "the wider radius while the squadrons fight";
    EXPECT_TRUE(watcher.canPerceive(aside));
}

// The frontal test compares the blow with the unit's back turned by pi.
TEST_F(UnitCombatTest, ABlowWithin120DegreesOfTheFaceIsFrontalAndTurnsTheUnitToItsAttacker)
{
    // The offsets are measured from a head-on blow and lie just either side of 2 * pi / 3, about
    // 2.0944.
    const struct {
        float offset;
        bool frontal;
    } cases[] = {{0.0f, true}, {2.0943f, true}, {-2.0943f, true}, {2.0945f, false}, {-2.0945f, false}};
    for (const auto& test : cases) {
        CUnitInstance& unit = place(red, 50, 50);
        const float hitYaw = wrap_angle(PI_F + test.offset);
        unit.receiveDamage(1.0f, hitYaw, nullptr);
        // A frontal blow turns the unit against the blow's travel: at offset 0 the yaw is pi + pi,
        // wrapped to 0, so it keeps looking along +z. Any other blow leaves it looking the way the
        // blow went.
        const float expected = test.frontal ? wrap_angle(hitYaw + PI_F) : hitYaw;
        EXPECT_NEAR(unit.get_yaw(), expected, 1e-4f) << test.offset;
        // The destination takes the new yaw as well, so body and goal agree.
        EXPECT_NEAR(unit.getCurrentDestination().yaw, expected, 1e-4f) << test.offset;
        EXPECT_FLOAT_EQ(unit.getLife(), 99.0f);
    }
}

// The units get ids 0, 1 and 2 in the order they are placed. The odd life of 37.3 and the defence
// of 500 show that killing takes exactly what is left without any defence being subtracted.
TEST_F(UnitCombatTest, KillTakesTheWholeLifeWhateverTheDefenceAndKillByNamesTheKiller)
{
    CUnitInstance& victim = target();
    CUnitInstance& other = target();
    CUnitInstance& killer = place(blue, 50, 52);
    victim.getStats()->life = 37.3f;
    victim.getStats()->defense = 500.0f;
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):kill()", "test"));
    EXPECT_EQ(victim.getLife(), 0.0f);
    EXPECT_TRUE(victim.has_died());
    EXPECT_EQ(lua("tostring(get_unit_by_id(0):get_killer_unit())"), "nil");
    ASSERT_TRUE(scripter().runString("get_unit_by_id(1):kill_by(get_unit_by_id(2))", "test"));
    EXPECT_TRUE(other.has_died());
    EXPECT_EQ(other.getKiller(), &killer);
    EXPECT_EQ(lua("get_unit_by_id(1):get_killer_unit():get_net_id()"), "2");
}

TEST_F(UnitCombatTest, DeathCallsTheLevelsHooksAndRaisesTheKillEventsInOrder)
{
    CUnitInstance& victim = place(red, 50, 50);
    place(blue, 50, 52);
    victim.set_throw_event_when_dies(true);
    // Registers a player who controls the victim, which is what makes its death call
    // on_player_dead.
    TNetPlayer player;
    player.userId = 4;
    player.unitId = victim.get_net_id();
    game->getSession()->addPlayer(player);
    ASSERT_TRUE(scripter().runString(
        "calls = {}\n"
        "function on_player_dead() table.insert(calls, 'player_dead') end\n"
        "function on_unit_dead(u) table.insert(calls, 'unit_dead ' .. u:get_net_id()) end\n"
        "function on_unit_dead_red(u) table.insert(calls, 'red_dead ' .. u:get_net_id()) end\n"
        "function unit_killed_by(v, k) table.insert(calls, v:get_net_id() .. ' by ' .. k:get_net_id()) end",
        "test"));
    CKillListener listener;
    listener.subscribe(CEventKill());
    listener.subscribe(CEventKill("red"));
    // Empties the queue, so what runs later comes from this kill and not from the setup.
    scripter().clearQueue();

    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):kill_by(get_unit_by_id(1))", "test"));
    // The events have already arrived here, before the queue is run; the level's hooks wait in the
    // queue until runQueuedScripts.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"KILL", "KILL_red"}));
    scripter().runQueuedScripts();
    EXPECT_EQ(lua("table.concat(calls, ';')"), "player_dead;unit_dead 0;red_dead 0;0 by 1");
    EXPECT_FALSE(victim.throwsEventWhenDies()) << "on_unit_dead is called once";

    // Dying a second time shows which hooks repeat: the flag for on_unit_dead was used up by the
    // first death, while the player's and the squadron's hooks are called again.
    victim.respawn();
    ASSERT_TRUE(scripter().runString("calls = {} get_unit_by_id(0):kill()", "test"));
    scripter().runQueuedScripts();
    EXPECT_EQ(lua("table.concat(calls, ';')"), "player_dead;red_dead 0") << "no killer, no unit_killed_by";
}

TEST_F(UnitCombatTest, ACorpseSinksAndGoesToValhallaWhenItsTimeIsUp)
{
    CUnitInstance& unit = place(red, 50, 50);
    // 500 is far beyond the full life of 100, so one blow is enough.
    unit.receiveDamage(500.0f, 0.0f, nullptr);
    EXPECT_TRUE(unit.isDying());
    ASSERT_TRUE(runUntilCorpse(unit)) << "the death animation ends";
    EXPECT_TRUE(unit.has_died());
    EXPECT_FALSE(unit.is_in_valhalla());
    run(26.5f);
    EXPECT_FLOAT_EQ(unit.getHeightOffset(), 0.0f);
    run(1.0f);
    EXPECT_LT(unit.getHeightOffset(), 0.0f) << "it sinks in the last three seconds";
    EXPECT_FALSE(unit.is_in_valhalla());
    // Brings the total to 30.3 seconds since the death animation ended; at 26.5 the corpse lay
    // still and at 27.5 it was sinking.
    run(2.8f);
    EXPECT_TRUE(unit.is_in_valhalla());
    // The unit's own state and the army's record have to agree.
    EXPECT_TRUE(army().isInValhalla(&unit));
}

// A time of 0 means never, not at once: after 120 seconds, about four times what the corpse in the
// test before needed, the body still lies at its full height.
TEST_F(UnitCombatTest, ACoreWithoutTimeToSetInValhallaLeavesItsCorpseForEver)
{
    // Set before the unit is placed from this core.
    soldier.timeToSetInValhalla = 0.0f;
    CUnitInstance& unit = place(red, 50, 50);
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):kill()", "test"));
    run(120.0f);
    EXPECT_TRUE(unit.has_died());
    EXPECT_FALSE(unit.isDying());
    EXPECT_FALSE(unit.is_in_valhalla());
    EXPECT_FLOAT_EQ(unit.getHeightOffset(), 0.0f);
}

TEST_F(UnitCombatTest, RespawnRevivesTheDeadButNeitherTheLivingNorTheUnitsInValhalla)
{
    CUnitInstance& living = place(red, 50, 50);
    CUnitInstance& corpse = place(red, 52, 50);
    CUnitInstance& removed = place(red, 54, 50);
    // A life below the maximum makes it visible if respawn were to refill a living unit.
    living.getStats()->life = 40.0f;
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):respawn()", "test"));
    EXPECT_FLOAT_EQ(living.getLife(), 40.0f) << "a living unit is left as it is";

    corpse.receiveDamage(500.0f, 0.0f, nullptr);
    ASSERT_TRUE(runUntilCorpse(corpse));
    ASSERT_TRUE(scripter().runString("get_unit_by_id(1):respawn()", "test"));
    EXPECT_FALSE(corpse.has_died());
    EXPECT_FLOAT_EQ(corpse.getLife(), 100.0f);
    EXPECT_EQ(corpse.getKiller(), nullptr);
    // The living unit, the revived corpse and the one not yet removed.
    EXPECT_EQ(red.get_alive_units_count(), 3);

    // Removal also counts as death, though no blow was struck.
    ASSERT_TRUE(scripter().runString("get_unit_by_id(2):remove()", "test"));
    EXPECT_TRUE(removed.is_in_valhalla());
    EXPECT_TRUE(removed.has_died());
    ASSERT_TRUE(scripter().runString("get_unit_by_id(2):respawn()", "test"));
    EXPECT_TRUE(removed.has_died()) << "Valhalla keeps its dead";
    CWarningRecorder warnings;
    ASSERT_TRUE(scripter().runString("get_unit_by_id(2):remove()", "test"));
    EXPECT_TRUE(warnings.any("Unit '2' it's already in Valhalla!!!"));
}

TEST_F(UnitCombatTest, LifeAndManaStayWithinTheCoresAndAreSentToThePeers)
{
    CUnitInstance& unit = place(red, 50, 50);
    CNetSession& session = *game->getSession();
    // The stream may already hold messages from the setup, so the ones sent here are counted from
    // this size.
    const size_t before = session.getOutput(CNetSession::kStreamChannel).size();
    // u is a Lua global, so the later script can use it again. Taking 80 mana stops at 0, and 30
    // more life changes nothing on a unit that is already full.
    ASSERT_TRUE(scripter().runString("u = get_unit_by_id(0) u:consume_mana(80) u:receive_life(30)", "test"));
    EXPECT_FLOAT_EQ(unit.getMana(), 0.0f);
    EXPECT_FLOAT_EQ(unit.getLife(), 100.0f) << "never above the core's life";
    // From 0, a gift of 70 is cut to the core's 50.
    ASSERT_TRUE(scripter().runString("u:receive_mana(70)", "test"));
    EXPECT_FLOAT_EQ(unit.getMana(), 50.0f);
    // Three life messages of 12 bytes: kind, id, life, mana, dead.
    const std::vector<uint8_t>& output = session.getOutput(CNetSession::kStreamChannel);
    ASSERT_GE(output.size(), before + 36);
    // Twelve bytes from the end is where the last message starts, so this byte is its kind.
    EXPECT_EQ(output[output.size() - 12], 20);
}

// The stun comes from z = 45 and the unit stands at z = 50, so being pushed away means a goal 10
// further along +z, at z = 60. The other two kinds hold it where it is. Only the fighting stun
// lets it keep its enemy.
TEST_F(UnitCombatTest, StunsBlindTheUnitWhereItStandsOrPushItAwayAndGiveItsDirectorBack)
{
    struct CStunnedUnit : CUnitInstance {
        // Notes the kind and then passes it on, so the unit behaves as usual while the test sees
        // each change of director in order.
        void installDirector(int kind) override
        {
            directors.push_back(kind);
            CUnitInstance::installDirector(kind);
        }
        std::vector<int> directors;
    };
    const struct {
        int kind;
        int director;
        bool keepsEnemy;
        TPoint goal;
        int yawType;
    } cases[] = {
        {CUnitInstance::STUN_IN_PLACE, CUnitDirector::BLIND, false, TPoint(50, 0, 50), TDestination::NO_CHANGE_YAW},
        {CUnitInstance::STUN_PUSHED_AWAY, CUnitDirector::BLIND, false, TPoint(50, 0, 60), TDestination::FACE_DEST_LOC},
        {CUnitInstance::STUN_FIGHTING, CUnitDirector::BLIND_FIGHT, true, TPoint(50, 0, 50), TDestination::NO_CHANGE_YAW},
    };
    for (const auto& test : cases) {
        // Built by hand so that it is the recording type; it then gets its core, id, table entry,
        // squadron and position like any other unit.
        units.push_back(std::make_unique<CStunnedUnit>());
        CStunnedUnit& unit = static_cast<CStunnedUnit&>(*units.back());
        ASSERT_TRUE(unit.setCore(soldier));
        unit.setNetId(int(units.size()) - 1);
        army().setUnit(unit.get_net_id(), &unit);
        unit.setSquadron(&red);
        unit.set_position(TPoint(50, 0, 50));
        unit.set_enabled(true);
        CUnitInstance& foe = place(blue, 50, 48);
        unit.setEnemy(&foe);

        unit.stun(test.kind, 2.0f, TPoint(50, 0, 45));
        // The list held nothing before the stun, so this also proves that the director was
        // installed once.
        EXPECT_EQ(unit.directors, std::vector<int>{test.director}) << test.kind;
        EXPECT_EQ(unit.getEnemy() == &foe, test.keepsEnemy) << test.kind;
        const TDestination& goal = unit.getDestination();
        EXPECT_TRUE(goal.enabled);
        EXPECT_NEAR((goal.loc - test.goal).length(), 0.0f, 1e-4f) << test.kind;
        EXPECT_EQ(goal.yaw_type, test.yawType) << test.kind;
        EXPECT_FLOAT_EQ(goal.reach_radius, 10.0f);
        EXPECT_FLOAT_EQ(goal.time_to_stay, CUnitInstance::kStunTimeToStay);
        // Just past the stun's 2 seconds.
        run(2.2f);
        EXPECT_EQ(unit.directors, (std::vector<int>{test.director, CUnitDirector::IDLE})) << "idle again after the stun";
    }
}

// On an idle unit these two kinds install the blind director. One that already has the blind
// fighting director keeps it, yet still loses its enemy and gets the stun's goal.
TEST_F(UnitCombatTest, AStunThatFindsTheUnitStaggeringInAFightKeepsItsDirectorButMovesIt)
{
    const struct {
        int kind;
        TPoint goal;
    } cases[] = {
        {CUnitInstance::STUN_IN_PLACE, TPoint(50, 0, 50)},
        {CUnitInstance::STUN_PUSHED_AWAY, TPoint(50, 0, 60)},
    };
    for (const auto& test : cases) {
        CUnitInstance& unit = place(red, 50, 50);
        unit.set_director(CUnitDirector::BLIND_FIGHT);
        unit.setEnemy(&place(blue, 50, 48));

        unit.stun(test.kind, 2.0f, TPoint(50, 0, 45));
        EXPECT_EQ(unit.getDirectorType(), CUnitDirector::BLIND_FIGHT) << test.kind;
        EXPECT_EQ(unit.getEnemy(), nullptr) << test.kind;
        EXPECT_NEAR((unit.getDestination().loc - test.goal).length(), 0.0f, 1e-4f) << test.kind;
    }
}

TEST_F(UnitCombatTest, AStunWithoutMovingKeepsDirectorAndDestination)
{
    CUnitInstance& unit = place(red, 50, 50);
    // A copy, so the stun cannot change what it is compared with.
    const TDestination before = unit.getDestination();
    unit.stun(CUnitInstance::STUN_STILL, 1.0f, TPoint(50, 0, 45));
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE);
    EXPECT_EQ(unit.getDestination().loc.x, before.loc.x);
    EXPECT_EQ(unit.getDestination().yaw_type, before.yaw_type);
}

// No player is registered for this unit, so going blind works like a stun in place: it holds its
// ground with a reach of 10, and the idle director is back once the 3 seconds are over.
TEST_F(UnitCombatTest, BecomingBlindStunsAUnitNoPlayerControlsWhereItStands)
{
    CUnitInstance& unit = place(red, 50, 50);
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):becomes_blind(3.0, 'blinding')", "test"));
    const TDestination& goal = unit.getDestination();
    EXPECT_TRUE(goal.enabled);
    EXPECT_FLOAT_EQ(goal.loc.x, 50.0f);
    EXPECT_FLOAT_EQ(goal.reach_radius, 10.0f);
    EXPECT_NE(unit.getDirectorType(), CUnitDirector::IDLE) << "the blind director took over";
    run(3.2f);
    EXPECT_EQ(unit.getDirectorType(), CUnitDirector::IDLE);
}

// The column is the receiver's impact level, here 1. The row is the attacker's level plus its
// extra damage level: 0 + 2 gives row 2, while 2 + 1 gives row 3, past the table's end, which
// answers with no reaction.
TEST_F(UnitCombatTest, TheImpactTableAnswersByBothImpactLevelsTheExtraDamageAndWhatTheReceiverDoes)
{
    CImpactTable& impacts = *game->getImpactTable();
    ASSERT_TRUE(impacts.parseFile("data/base/impacts.xml"));
    CCoreUnit veteran = makeCore("veteran", 2);
    veteran.impactLevel = 1;
    CCoreUnit champion = makeCore("champion", 2);
    champion.impactLevel = 2;
    CUnitInstance& receiver = place(red, veteran, 50, 50);
    CUnitInstance& attacker = place(blue, 50, 52);
    CUnitInstance& strong = place(blue, champion, 52, 52);
    EXPECT_EQ(impacts.getReaction(receiver, nullptr, true), IMPACT_LIGHT) << "no attacker";
    EXPECT_EQ(impacts.getReaction(receiver, &attacker, true), IMPACT_LIGHT) << "row 0, column 1, idle";
    // -1 means there is no answer, which callers must keep apart from IMPACT_NOTHING, a real entry
    // of the table.
    EXPECT_EQ(impacts.getReaction(receiver, &attacker, false), -1) << "not asked, not attacking";
    receiver.setAttacking(true);
    EXPECT_EQ(impacts.getReaction(receiver, &attacker, false), IMPACT_NOTHING) << "attacking";
    receiver.setAttacking(false);
    attacker.getStats()->setExtraDamageLevel(2);
    EXPECT_EQ(impacts.getReaction(receiver, &attacker, true), IMPACT_HEAVY) << "row 2";
    strong.getStats()->setExtraDamageLevel(1);
    EXPECT_EQ(impacts.getReaction(receiver, &strong, true), IMPACT_NOTHING) << "row 3 lies outside";
}

TEST_F(UnitCombatTest, ADyingUnitDropsItsWeaponsByTheChanceOfTheGameVariable)
{
    ASSERT_TRUE(loadProps());
    // The two ends of the range take chance out of the test: 0 never drops the weapon and 100
    // always does.
    for (const int percentage : {0, 100}) {
        game->dropItemsPercentage = percentage;
        CUnitInstance& unit = place(red, 50, 50);
        ASSERT_TRUE(unit.request_change_weapon("spear"));
        // Without a spear in the hand at the start, the case of 100 would pass with nothing
        // dropped.
        ASSERT_NE(unit.getStats()->getHeldProp(CCoreUnit::RHAND), nullptr);
        unit.receiveDamage(500.0f, 0.0f, nullptr);
        EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND) == nullptr, percentage == 100) << percentage;
    }
}

TEST_F(UnitCombatTest, ImmortalSquadronsAndPlayersInGodModeTakeNoHits)
{
    CUnitInstance& attacker = place(blue, 50, 52);
    CUnitInstance& immortal = place(red, 50, 50);
    // The flag sits on the squadron and covers both ways of being hurt, the hit and the plain
    // damage.
    red.isImmortal = true;
    THitRecord hit;
    EXPECT_EQ(immortal.receiveHit(&attacker, hit, 50.0f), 0.0f);
    immortal.receiveDamage(50.0f, 0.0f, &attacker);
    EXPECT_FLOAT_EQ(immortal.getLife(), 100.0f);
    red.isImmortal = false;
    // No player controls this unit, so god mode does not protect it.
    game->godMode = true;
    EXPECT_GT(immortal.receiveHit(&attacker, hit, 50.0f), 0.0f) << "god mode spares the player's units only";
    game->godMode = false;
}

// The distances of 3.5 and 4.5 lie either side of the limit of 4. The attacker looks back at the
// unit, and the shield is equipped in every case, so a refusal comes from distance, chance or the
// attacker's bow and not from an empty slot.
TEST_F(UnitCombatTest, AUnitRaisesItsShieldAgainstACloseAttackerItSeesByItsDefenceChance)
{
    ASSERT_TRUE(loadProps());
    const struct {
        const char* what;
        float attackerZ;
        int defenceRatio;
        bool archer;
        bool defends;
    } cases[] = {
        {"close and sure to defend", 53.5f, 100, false, true},
        {"beyond 4", 54.5f, 100, false, false},
        {"never defends", 53.5f, 0, false, false},
        {"no guard against arrows", 53.5f, 100, true, false},
    };
    for (const auto& test : cases) {
        CUnitInstance& unit = place(red, 50, 50);
        unit.getStats()->equipInSlot(CCoreUnit::SHIELD, "shield", game->getPropManager());
        // 100 and 0 make the chance certain in either direction.
        unit.getStats()->defenseRatio = test.defenceRatio;
        CUnitInstance& attacker = place(blue, 50, test.attackerZ, PI_F);
        if (test.archer)
            attacker.getStats()->weaponKind = CUnitStats::BOW_AND_PROJECTILES;
        unit.considerDefending(attacker);
        EXPECT_EQ(unit.is_defending(), test.defends) << test.what;
    }
}

TEST_F(UnitCombatTest, TheMagicShieldSlowsTheEnemiesItTouches)
{
    CUnitInstance& wizard = place(blue, 50, 50);
    CUnitInstance& enemy = place(red, 51.5f, 50);
    CUnitInstance& farEnemy = place(red, 56, 50);
    CUnitInstance& comrade = place(blue, 48.5f, 50);
    wizard.getStats()->magicShieldRadius = 2.0f;
    wizard.refreshShieldTouchList();
    // The list holds whoever stands within the radius of 2, friend or not; which of them are
    // slowed is decided later, as time passes.
    EXPECT_EQ(wizard.getShieldTouchList().size(), 2u) << "the enemy and the comrade are within the shield";
    run(0.5f);
    // 1 stands for full speed, so a value below it means the enemy is slowed. The other enemy, 6
    // away, and the comrade, inside the shield at 1.5, both stay at 1.
    EXPECT_LT(enemy.getFrozenTime(), 1.0f);
    EXPECT_FLOAT_EQ(farEnemy.getFrozenTime(), 1.0f);
    EXPECT_FLOAT_EQ(comrade.getFrozenTime(), 1.0f);
    // Out of the shield's reach it comes back to full speed in 5 seconds.
    enemy.set_position(TPoint(60, 0, 50));
    // At 10 away the enemy is no longer touched, so it recovers although the shield is still up.
    run(5.0f);
    EXPECT_FLOAT_EQ(enemy.getFrozenTime(), 1.0f);
}

} // namespace
