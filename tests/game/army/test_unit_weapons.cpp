// What units do with props: the weapon plan, taking props into the hands,
// weapon sets, dropping weapons and the chain of weapon controllers. Most
// units here have no model, so nothing is drawn or sent; those made from a
// core unit of the game's characters play and send their changes.
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/GameFixture.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/UnitInstance.h"
#include "game/army/WeaponPlan.h"
#include "game/items/ItemManager.h"
#include "game/behaviour/UnarmedController.h"
#include "harness/AppHarness.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"

namespace {

// Runs units through taking, switching and dropping props, and compares their hands, weapon kind,
// weapon set, controllers and messages with expected values. One short prop document serves three
// fixtures: the first loads it into the game's prop manager, the second adds a unit, its enemy and
// a log that controllers write to, the third starts the application harness for units with a model
// and a core. The table of weapon plans comes first, and later expectations follow from its rows.
// Changing an attribute here, such as the potion's life or the axe's required_slots, changes
// numbers expected further down.
const char kUnitWeaponsProps[] = "<props><one_hand name=\"sword\" attack=\"12\"/>"
                      "<one_hand name=\"axe\" required_slots=\"7\"/>"
                      "<one_hand name=\"buckler_sword\" twin=\"shield\"/>"
                      "<two_hands name=\"greatsword\"/><spear name=\"spear\"/>"
                      "<shield name=\"shield\" defense=\"10\"/>"
                      "<twin name=\"claws\" twin=\"claw\"/><one_hand name=\"claw\"/>"
                      "<long_distance name=\"bow\" projectile=\"arrow\"/><projectile name=\"arrow\"/>"
                      "<energy name=\"potion\" life=\"30\" mana=\"10\"/><support name=\"banner\"/>"
                      "<trigger name=\"horn\"/></props>";

// The game's props hold kUnitWeaponsProps.
class UnitWeaponsTest : public GameFixture {
protected:
    // The base fixture is set up first because props() goes through its game pointer. A document
    // that fails to parse ends the set-up with a fatal failure, so the test body does not run
    // against missing props.
    void SetUp() override
    {
        GameFixture::SetUp();
        std::istringstream document(kUnitWeaponsProps);
        ASSERT_TRUE(props().parse(document, "props"));
    }
    CPropManager& props() { return *game->getPropManager(); }
    const CProp* prop(const std::string& name) { return props().findProp(name); }
    // The names in the three hand slots, "" for an empty one.
    static std::vector<std::string> hands(CUnitInstance& unit)
    {
        std::vector<std::string> names;
        // The position in the result is the slot number: {"arrow", "bow", ""} reads right hand,
        // left hand, shield.
        for (int slot = 0; slot < CUnitStats::kSlots; ++slot) {
            const CProp* held = unit.getStats()->getHeldProp(slot);
            names.push_back(held ? held->name : "");
        }
        return names;
    }
};

// ---------------------------------------------------------------------------
// The plan

enum ECore { NO_CORE, LIGHT_CORE, HEAVY_CORE };

// One row of the plan table: the prop offered, the weapon kind the hands have beforehand, the core
// to judge by and the plan that must come out. An empty prop name stands for a null prop.
struct TPlanCase {
    const char* prop;
    int kind;
    // Used as an index into the cores array of the test, so the order of ECore and of that array
    // must agree.
    ECore core;
    // The right hand holds an arrow.
    bool shotInHand;
    // Filled by nested braces in the order newKind, slot, the two emptied slots, controller.
    // Reordering the members of TWeaponPlan would change what the rows mean.
    TWeaponPlan expected;
};

// Stands both for "goes into no slot" and for an unused entry in the list of slots to empty.
constexpr int N = TWeaponPlan::kNoSlot;
constexpr int R = CCoreUnit::RHAND;
constexpr int L = CCoreUnit::LHAND;
constexpr int S = CCoreUnit::SHIELD;
constexpr int CLOSE = TWeaponPlan::CLOSE_COMBAT;
constexpr int RANGED = TWeaponPlan::RANGED;
constexpr int NONE = TWeaponPlan::NO_CONTROLLER;

// Flattens a plan into integers, so one EXPECT_EQ compares the five values and prints them on
// failure. The two emptied slots are compared in order: {L, S} and {S, L} count as different.
std::vector<int> fields(const TWeaponPlan& plan)
{
    return {plan.newKind, plan.slot, plan.empty[0], plan.empty[1], plan.controller};
}

TEST_F(UnitWeaponsTest, ThePlanGivesEachPropTypeItsKindSlotEmptiedSlotsAndController)
{
    // A sword asks for a controller when it changes the kind (0 to 1) but not when the kind stays
    // (1 to 1, 4 to 4). A shield on kind 2 depends on the core: impact level 0 refuses it with
    // slot N and kind 2 unchanged, while level 1 or no core puts it in S. A bow empties the right
    // hand unless an arrow is there already, which is the one difference between its two rows
    // apart from the starting kind.
    const TPlanCase cases[] = {
        {"sword", 0, LIGHT_CORE, false, {1, R, {L, N}, CLOSE}},
        {"sword", 1, LIGHT_CORE, false, {1, R, {L, N}, NONE}},
        {"sword", 4, LIGHT_CORE, false, {4, R, {L, N}, NONE}},
        {"sword", 5, LIGHT_CORE, false, {1, R, {L, N}, CLOSE}},
        {"greatsword", 0, LIGHT_CORE, false, {2, R, {L, S}, CLOSE}},
        {"greatsword", 4, HEAVY_CORE, false, {2, R, {L, N}, CLOSE}},
        {"greatsword", 4, NO_CORE, false, {2, R, {L, N}, CLOSE}},
        {"spear", 4, HEAVY_CORE, false, {3, R, {L, S}, CLOSE}},
        {"shield", 0, LIGHT_CORE, false, {4, S, {N, N}, NONE}},
        {"shield", 1, LIGHT_CORE, false, {4, S, {N, N}, NONE}},
        {"shield", 4, LIGHT_CORE, false, {4, S, {N, N}, NONE}},
        {"shield", 6, LIGHT_CORE, false, {4, S, {L, N}, NONE}},
        {"shield", 2, LIGHT_CORE, false, {2, N, {N, N}, NONE}},
        {"shield", 2, HEAVY_CORE, false, {2, S, {N, N}, NONE}},
        {"shield", 2, NO_CORE, false, {2, S, {N, N}, NONE}},
        {"shield", 3, HEAVY_CORE, false, {3, N, {N, N}, NONE}},
        {"shield", 5, HEAVY_CORE, false, {5, N, {N, N}, NONE}},
        {"claws", 4, LIGHT_CORE, false, {6, R, {L, S}, CLOSE}},
        {"bow", 1, LIGHT_CORE, false, {5, L, {R, S}, RANGED}},
        {"bow", 0, LIGHT_CORE, true, {5, L, {N, S}, RANGED}},
        {"arrow", 5, LIGHT_CORE, false, {5, R, {N, N}, NONE}},
        {"potion", 1, LIGHT_CORE, false, {1, N, {N, N}, NONE}},
        {"banner", 1, LIGHT_CORE, false, {1, N, {N, N}, NONE}},
        {"horn", 1, LIGHT_CORE, false, {1, N, {N, N}, NONE}},
        {"", 3, LIGHT_CORE, false, {3, N, {N, N}, NONE}},
    };
    CCoreUnit light;
    light.impactLevel = 0;
    CCoreUnit heavy;
    heavy.impactLevel = 1;
    // Index 0 is null to match NO_CORE, which lets the planner be called for hands that belong to
    // no core.
    const CCoreUnit* cores[] = {nullptr, &light, &heavy};
    for (const TPlanCase& c : cases) {
        // Fresh stats for each row, so an arrow put in the hand by one row cannot reach the next.
        CUnitStats stats;
        if (c.shotInHand)
            stats.equipInSlot(R, "arrow", &props());
        // Written after the arrow is equipped, so the kind given by the row is the one the planner
        // sees, whatever equipping did to it.
        stats.weaponKind = c.kind;
        // The test on the first character turns the "" row into a null prop without looking up an
        // empty name. That row must leave kind 3 as it is and touch no slot.
        const TWeaponPlan plan = planWeaponChange(*c.prop ? prop(c.prop) : nullptr, stats, cores[c.core]);
        EXPECT_EQ(fields(plan), fields(c.expected)) << c.prop << " in hands of kind " << c.kind << ", core " << c.core;
    }
}

// The core has impact level 0, with which the plan table refuses a shield beside a greatsword,
// while hands without a core accept it. The set coming back whole therefore shows that the check
// did not use the level of the core being filled.
TEST_F(UnitWeaponsTest, ACoresWeaponSetIsCheckedOnHandsOfNoCoreWhichReadNoImpactLevel)
{
    CUnitStats defaults;
    defaults.shortWeaponSet = "greatsword,shield";
    CCoreUnit core;
    core.impactLevel = 0;
    core.setStats(defaults, &props());
    EXPECT_EQ(core.getDefaultStats().shortWeaponSet, "greatsword,shield")
        << "the big weapon keeps the shield of hands that hit without impact level";
}

// ---------------------------------------------------------------------------
// Taking props

TEST_F(UnitWeaponsTest, TakingPropsFillsAndEmptiesTheSlotsThePlanNames)
{
    // A prop with a twin fills a second slot: claws bring the claw into the left hand,
    // buckler_sword brings a shield into the shield slot. In the first row the axe takes the
    // sword's place and leaves the shield, so the kind stays with shield. An arrow taken before
    // the bow stays in the right hand, but a sword there is cleared.
    struct TCase {
        std::vector<std::string> taken;
        std::vector<std::string> hands;
        int kind;
    } cases[] = {
        {{"sword", "shield", "axe"}, {"axe", "", "shield"}, CUnitStats::SMALL_WEAPON_AND_SHIELD},
        {{"claws"}, {"claws", "claw", ""}, CUnitStats::TWINS_ON_HANDS},
        {{"claws", "shield"}, {"claws", "", "shield"}, CUnitStats::SMALL_WEAPON_AND_SHIELD},
        {{"buckler_sword"}, {"buckler_sword", "", "shield"}, CUnitStats::SMALL_WEAPON_AND_SHIELD},
        {{"arrow", "bow"}, {"arrow", "bow", ""}, CUnitStats::BOW_AND_PROJECTILES},
        {{"sword", "bow"}, {"", "bow", ""}, CUnitStats::BOW_AND_PROJECTILES},
        {{"spear", "sword"}, {"sword", "", ""}, CUnitStats::SMALL_WEAPON_IN_ONE_HAND},
    };
    for (const TCase& c : cases) {
        CUnitInstance unit;
        std::string trace;
        // The trace collects the names taken so far, so that a failed comparison after the loop
        // shows which row it came from.
        for (const std::string& name : c.taken) {
            EXPECT_TRUE(unit.request_change_weapon(name)) << name;
            trace += name + " ";
        }
        EXPECT_EQ(hands(unit), c.hands) << trace;
        EXPECT_EQ(unit.getStats()->weaponKind, c.kind) << trace;
    }
}

// The question and the action are both tried, since they must give the same answer. Bow and spear
// refuse the shield because of the kind in the hands, whereas the banner has no slot to go to at
// all.
TEST_F(UnitWeaponsTest, APropTheHandsRefuseChangesNothing)
{
    const struct {
        const char* held;
        const char* refused;
    } cases[] = {{"bow", "shield"}, {"spear", "shield"}, {"sword", "banner"}};
    for (const auto& c : cases) {
        CUnitInstance unit;
        ASSERT_TRUE(unit.request_change_weapon(c.held));
        const std::vector<std::string> before = hands(unit);
        EXPECT_FALSE(unit.can_request_change_weapon(c.refused)) << c.refused << " with " << c.held;
        EXPECT_FALSE(unit.request_change_weapon(c.refused)) << c.refused << " with " << c.held;
        EXPECT_EQ(hands(unit), before);
    }
}

TEST_F(UnitWeaponsTest, UnknownAndEmptyNamesAreRefusedAndOnlyUnknownOnesReported)
{
    CUnitInstance unit;
    CWarningRecorder warnings;
    EXPECT_FALSE(unit.request_change_weapon(""));
    EXPECT_TRUE(warnings.warnings().empty());
    EXPECT_FALSE(unit.can_request_change_weapon("halberd"));
    EXPECT_FALSE(unit.request_change_weapon("halberd"));
    // The unknown name was both asked about and requested, yet one warning is expected: a caller
    // that asks first and then takes must not cause two reports.
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"Weapon halberd not declared"});
    // The horn has no hand slot either, as the banner has none, but the request succeeds and the
    // hands stay empty. The return value therefore says that the prop was accepted, not that
    // something is now held.
    EXPECT_TRUE(unit.request_change_weapon("horn")) << "a trigger is taken as it is";
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"", "", ""}));
}

TEST_F(UnitWeaponsTest, EquipWeaponsTakesTheNamesInOrderAndAnEmptyListTakesNothing)
{
    CUnitInstance unit;
    unit.equip_weapons("");
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"", "", ""}));
    // The shield comes first and gives the kind with shield, which the sword then keeps, so the
    // order in the list does not separate the two.
    unit.equip_weapons("shield,sword");
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"sword", "", "shield"}));
    EXPECT_EQ(unit.getStats()->weaponKind, CUnitStats::SMALL_WEAPON_AND_SHIELD);
    // The unit still holds sword and shield here. The sword replaces itself, then the greatsword
    // takes the right hand, and the shield stays because a unit without a core is not held to an
    // impact level.
    unit.equip_weapons("sword,greatsword");
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"greatsword", "", "shield"})) << "the last one wins";
}

// ---------------------------------------------------------------------------
// Weapon sets

TEST_F(UnitWeaponsTest, SwitchingSetsTakesTheSetsPropsAndKeepsTheOtherSetsList)
{
    CUnitInstance unit;
    unit.getStats()->shortWeaponSet = "sword,shield";
    // The arrow is listed before the bow on purpose: it must already be in the right hand when the
    // bow is planned, or the bow would empty that hand.
    unit.getStats()->longWeaponSet = "arrow,bow";
    unit.equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"sword", "", "shield"}));
    unit.toggle_weapon_set();
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"arrow", "bow", ""}));
    EXPECT_EQ(unit.getStats()->shortWeaponSet, "sword,shield");
    unit.toggle_weapon_set();
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"sword", "", "shield"}));
    EXPECT_EQ(unit.getStats()->longWeaponSet, "arrow,bow");

    // Starts from the short set with sword and shield in hand. One requested bow brings the whole
    // long list with it, which is why the arrow appears although nobody named it.
    EXPECT_TRUE(unit.request_change_weapon("bow")) << "a bow takes up the long set";
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"arrow", "bow", ""})) << "with its arrows";
}

// A switch to a set with an empty list is refused when the unit is already on a set: "sword" and
// "" from 0 stays on 0. A unit on no set has nothing to stay on, so it moves even to an empty one:
// toggling gives 0 and asking for 1 gives 1.
TEST_F(UnitWeaponsTest, AnEmptySetLeavesTheUnitOnTheSetItHad)
{
    const int none = CCoreUnit::NO_WEAPON_SET;
    const struct {
        const char* shortSet;
        const char* longSet;
        int start;
        bool toggle;
        // Read only when toggle is false; the rows that toggle carry a 0 here as filler.
        int target;
        int expected;
    } cases[] = {
        {"sword", "", 0, true, 0, 0},       {"sword", "", 0, false, 1, 0},
        {"", "bow", 1, true, 0, 1},         {"", "bow", none, true, 0, 0},
        {"", "", none, false, 1, 1},        {"sword", "bow", 0, false, 0, 0},
        {"sword", "bow", none, true, 0, 0}, {"sword", "bow", 1, true, 0, 0},
    };
    for (const auto& c : cases) {
        CUnitInstance unit;
        // The reference is read again after the switch, so the check relies on the unit keeping
        // the same stats object throughout.
        CUnitStats& stats = *unit.getStats();
        stats.shortWeaponSet = c.shortSet;
        stats.longWeaponSet = c.longSet;
        stats.currentWeaponSet = c.start;
        if (c.toggle)
            unit.toggle_weapon_set();
        else
            unit.equip_weapon_set(c.target);
        EXPECT_EQ(stats.currentWeaponSet, c.expected)
            << "'" << c.shortSet << "' '" << c.longSet << "' from " << c.start << (c.toggle ? " toggled" : " to ")
            << (c.toggle ? "" : std::to_string(c.target));
    }
}

TEST_F(UnitWeaponsTest, TheWeaponsASwitchWouldPutAwayAreThoseOfTheSetThePropBelongsTo)
{
    CUnitInstance unit;
    unit.getStats()->shortWeaponSet = "sword,shield";
    unit.getStats()->longWeaponSet = "arrow,bow";
    unit.equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
    // The answers follow the plan for hands with sword and shield: the axe clears the right hand,
    // the greatsword leaves the shield, the claws need all three slots. The question about the bow
    // has to come last, because it changes the current set and with it the hands that later
    // questions would look at.
    EXPECT_EQ(unit.get_weapons_substituted_by_weapon("axe"), std::vector<std::string>{"sword"});
    EXPECT_EQ(unit.get_weapons_substituted_by_weapon("greatsword"), std::vector<std::string>{"sword"});
    EXPECT_TRUE(unit.get_weapons_substituted_by_weapon("potion").empty());
    EXPECT_EQ(unit.get_weapons_substituted_by_weapon("claws"), (std::vector<std::string>{"sword", "shield"}));
    EXPECT_EQ(unit.get_weapons_substituted_by_weapon("bow"), std::vector<std::string>{"bow"})
        << "asking took up the long set, whose bow gives way while its arrows stay";
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
}

// ---------------------------------------------------------------------------
// Dropping weapons

class CRecordingItems : public CItemManager {
public:
    // Keeps the name and position instead of making an item. The null result means dropWeapons
    // must carry on to the next weapon without an item in hand. Positions are stored as plain
    // float vectors so that the whole list can be compared at once.
    CItemInstance* createItem(const TPoint& position, const std::string& propName) override
    {
        dropped.push_back({propName, {position.x, position.y, position.z}});
        return nullptr;
    }
    std::vector<std::pair<std::string, std::vector<float>>> dropped;
};

TEST_F(UnitWeaponsTest, APlayersUnitDropsWhatItHoldsInARowAlongItsRightHandSide)
{
    CUnitInstance unit;
    unit.setNetId(4);
    TNetPlayer player;
    player.userId = 2;
    // The same number as the unit's net id, which ties the unit to this player. Without the entry
    // the unit would count as one of no player and would drop from its core's set instead of its
    // hands.
    player.unitId = 4;
    game->getSession()->addPlayer(player);
    unit.set_position(TPoint(10, 1, 20));
    unit.set_yaw(0.0f);
    unit.equip_weapons("sword,shield");
    CRecordingItems items;
    // Weapons are laid out from the far end inwards: of two, the first lies one unit from the
    // owner at x 11 and the last at the owner's own place, x 10.
    unit.dropWeapons(items);
    // Facing +z, the right-hand line runs along x.
    const std::vector<std::pair<std::string, std::vector<float>>> expected = {{"sword", {11, 1, 20}},
                                                                              {"shield", {10, 1, 20}}};
    EXPECT_EQ(items.dropped, expected);
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(unit.getStats()->weaponKind, CUnitStats::NO_WEAPON);
}

TEST_F(UnitWeaponsTest, AUnitOfNoPlayerWithoutCoreHasNoWeaponSetToDropButEmptiesItsHands)
{
    // The sword was put straight into the hand and there is no core to supply a set, so the
    // recorder stays empty although a weapon was held.
    CUnitInstance unit;
    unit.equip_weapons("sword");
    CRecordingItems items;
    unit.dropWeapons(items);
    EXPECT_TRUE(items.dropped.empty());
    EXPECT_EQ(hands(unit), (std::vector<std::string>{"", "", ""}));
}

// ---------------------------------------------------------------------------
// The controller chain

// A controller that writes what happens to it into a shared log.
class CLoggedController : public CUnarmedController {
public:
    // Keeps a reference to the log and writes to it even in the destructor, so the log must
    // outlive the controller.
    CLoggedController(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~CLoggedController() override { log.push_back("delete " + name); }
    const char* getTypeName() const override { return name.c_str(); }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }
    void setEnemy(CUnitInstance* target) override
    {
        // Calls the CWeaponController version directly, passing over its immediate base. The entry
        // is written afterwards and carries the target's net id, or -1 when the enemy is cleared.
        CWeaponController::setEnemy(target);
        log.push_back("enemy " + name + " " + std::to_string(target ? target->get_net_id() : -1));
    }

private:
    std::string name;
    std::vector<std::string>& log;
};

class UnitWeaponChainTest : public UnitWeaponsTest {
protected:
    // The flag marks a controller that gives way: when it is the head and another is pushed, it is
    // deleted instead of being kept underneath.
    std::unique_ptr<CWeaponController> logged(const std::string& name, bool replaceMe)
    {
        auto controller = std::make_unique<CLoggedController>(name, log);
        controller->setResetFlag(replaceMe);
        return controller;
    }
    // The type names from the head down.
    std::vector<std::string> chain()
    {
        std::vector<std::string> names;
        // Follows the parent links until null, so the first name is the controller in charge and
        // the last one is the base.
        for (CWeaponController* c = unit.getWeaponController(); c; c = c->getParent())
            names.push_back(c->getTypeName());
        return names;
    }
    void SetUp() override
    {
        UnitWeaponsTest::SetUp();
        // This number shows up in the log entries, as in "enemy base 9", so the tests depend on
        // it.
        enemy.setNetId(9);
        // Units take only enemies of another side.
        unit.setSide(0);
        enemy.setSide(1);
        unit.setEnemy(&enemy);
        ASSERT_EQ(unit.getEnemy(), &enemy);
    }

    // Members are destroyed in reverse order. The log comes first so that controllers deleted
    // along with the unit can still write to it, and the enemy comes before the unit that points
    // at it.
    std::vector<std::string> log;
    CUnitInstance enemy;
    CUnitInstance unit;
};

TEST_F(UnitWeaponChainTest, APushedControllerKeepsTheHeadUnderItUnlessTheHeadAsksToBeReplaced)
{
    unit.pushWeaponController(logged("base", false));
    unit.pushWeaponController(logged("bow", true));
    EXPECT_EQ(chain(), (std::vector<std::string>{"bow", "base"}));
    unit.pushWeaponController(logged("sword", true));
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword"})) << "the bow asked to be replaced";
    // The new head receives the enemy before the old ones are deleted. The bow takes the base down
    // with it, although the base did not ask to be replaced: replacing a head removes the chain
    // below it too.
    EXPECT_EQ(log, (std::vector<std::string>{"enemy base 9", "enemy bow 9", "enemy sword 9", "delete bow",
                                             "delete base"}));
    EXPECT_EQ(unit.getWeaponController()->getUnit(), &unit);
    EXPECT_FLOAT_EQ(unit.getWeaponController()->getNextThinkTime(), 10.0f) << "its first decision 10 s ahead";
}

TEST_F(UnitWeaponChainTest, ReplacingDeletesTheOldHeadOrKeepsItUnderTheNewOne)
{
    // The unit starts without a controller, so asking to delete the old head has nothing to act on
    // here.
    unit.replaceWeaponController(logged("base", false), true);
    unit.replaceWeaponController(logged("magic", true), false);
    EXPECT_EQ(chain(), (std::vector<std::string>{"magic", "base"}));
    // Deleting the old head removes "base" along with "magic", just as a push over a head that
    // gives way does.
    unit.replaceWeaponController(logged("sword", true), true);
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword"}));
}

TEST_F(UnitWeaponChainTest, PoppingToTheBaseGivesItTheUnitAndEnemyAgain)
{
    unit.pushWeaponController(logged("base", false));
    unit.pushWeaponController(logged("bow", false));
    unit.pushWeaponController(logged("sword", false));
    // Drops the entries from the three pushes, so that the comparison below sees the popping
    // alone.
    log.clear();
    unit.popWeaponControllersToBase();
    EXPECT_EQ(chain(), (std::vector<std::string>{"base"}));
    // The chain is taken down one level at a time: the head is deleted, then the controller below
    // becomes head and gets the enemy, even if it is itself the next to go. That is why the bow is
    // given the enemy just before it is deleted.
    EXPECT_EQ(log, (std::vector<std::string>{"delete sword", "enemy bow 9", "delete bow", "enemy base 9"}));
    unit.popWeaponControllersToBase();
    EXPECT_EQ(chain(), (std::vector<std::string>{"base"})) << "the base stays";
}

TEST_F(UnitWeaponChainTest, AResetLeavesOneBasicController)
{
    unit.pushWeaponController(logged("base", false));
    unit.pushWeaponController(logged("bow", false));
    unit.resetWeaponController();
    EXPECT_EQ(chain(), (std::vector<std::string>{"unarmed"}));
    EXPECT_EQ(unit.getWeaponController()->getEnemy(), &enemy);
    // A second reset must replace the controller, not stack another one on it.
    unit.resetWeaponController();
    EXPECT_EQ(chain(), (std::vector<std::string>{"unarmed"}));
}

TEST_F(UnitWeaponChainTest, TheEnemyCountsTheAttackWeightTheEquipmentGives)
{
    EXPECT_EQ(enemy.getAttackersCount(), 0) << "empty hands weigh nothing";
    ASSERT_TRUE(unit.request_change_weapon("axe"));
    // The axe declares required_slots 7. The sword declares none and counts 5, so the next check
    // would read 12 if the axe's weight were not taken back.
    EXPECT_EQ(enemy.getAttackersCount(), 7);
    ASSERT_TRUE(unit.request_change_weapon("sword"));
    EXPECT_EQ(enemy.getAttackersCount(), 5) << "the axe's weight went with it";
    unit.dropWeapons(*game->getItemManager());
    EXPECT_EQ(enemy.getAttackersCount(), 0);
    // Leaving the enemy with empty hands must not take anything more away and push the count below
    // zero.
    unit.setEnemy(nullptr);
    EXPECT_EQ(enemy.getAttackersCount(), 0);
}

// An archer's weight changes with every shot (the arrow drawn into the hand
// weighs, the arrow shot no longer does): the enemy's count gives back the
// weight it was given, or the slots of a unit shot at fill up for ever and
// no swordsman finds room to attack it.
TEST_F(UnitWeaponChainTest, TheEnemyCountGivesBackTheWeightItWasGivenWhateverTheHandsHoldSince)
{
    // In the first row the enemy is given 2 (bow and arrow) and the archer weighs 1 when it
    // leaves; giving back 1 would leave 1 behind. The second row is the reverse: 1 was given, and
    // giving back 2 would end at -1. The observer rows check the same when the weight has moved to
    // the other count.
    const struct {
        const char* name;
        bool drawnWhenChosen;
        bool drawnWhenLeft;
        bool observes;
        const char* takenBetween;
    } cases[] = {
        {"the arrow shot after the enemy was chosen", true, false, false, nullptr},
        {"the arrow drawn after the enemy was chosen", false, true, false, nullptr},
        {"an observer shooting", true, false, true, nullptr},
        {"an observer drawing", false, true, true, nullptr},
        {"a sword taken after the shot", true, false, false, "sword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUnitInstance archer, foe;
        archer.setSide(0);
        foe.setSide(1);
        ASSERT_TRUE(archer.request_change_weapon("bow"));
        // Writes to the slot directly and not through a weapon request, so the archer's weight
        // changes without the enemy's count being brought up to date.
        const auto draw = [this, &archer](bool drawn) {
            archer.getStats()->equipInSlot(CCoreUnit::RHAND, drawn ? "arrow" : "", &props());
        };
        draw(c.drawnWhenChosen);
        archer.setEnemy(&foe);
        ASSERT_EQ(foe.getAttackersCount(), c.drawnWhenChosen ? 2 : 1);
        archer.setObserver(c.observes);
        draw(c.drawnWhenLeft);
        if (c.takenBetween) {
            ASSERT_TRUE(archer.request_change_weapon(c.takenBetween));
            // The two counts are added because the weight may stand in either one, depending on
            // whether the archer observes. A real weapon request does refresh the count, unlike
            // the direct draw above.
            EXPECT_EQ(foe.getAttackersCount() + foe.getObserversCount(), archer.getAttackWeight())
                << "the new weight in place of the old";
        }
        archer.setEnemy(nullptr);
        EXPECT_EQ(foe.getAttackersCount(), 0);
        EXPECT_EQ(foe.getObserversCount(), 0);
    }
}

TEST_F(UnitWeaponChainTest, AChangeOfWeaponKindPushesTheControllerOfTheNewKind)
{
    unit.resetWeaponController();
    ASSERT_TRUE(unit.request_change_weapon("sword"));
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword"})) << "a new basic controller asks to be replaced";
    // With the flag cleared the sword controller stays when the bow is pushed; otherwise the chain
    // would hold the bow alone.
    unit.getWeaponController()->setResetFlag(false);
    ASSERT_TRUE(unit.request_change_weapon("bow"));
    EXPECT_EQ(chain(), (std::vector<std::string>{"bow", "sword"}));
    ASSERT_TRUE(unit.request_change_weapon("arrow"));
    EXPECT_EQ(chain(), (std::vector<std::string>{"bow", "sword"})) << "arrows keep the kind";
    // The chain after this reads "sword" again, but it is a new controller: the bow gave way and
    // took the old sword controller below it along.
    ASSERT_TRUE(unit.request_change_weapon("axe"));
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword"})) << "the bow asked to be replaced";
    ASSERT_TRUE(unit.request_change_weapon("shield"));
    EXPECT_EQ(chain(), (std::vector<std::string>{"sword"})) << "a shield joining the axe wants no controller";
    EXPECT_EQ(unit.getStats()->weaponKind, CUnitStats::SMALL_WEAPON_AND_SHIELD);
}

class CLightMount : public CUnitInstance {
public:
    bool isLightVehicle() const override { return true; }
};

TEST_F(UnitWeaponsTest, ALightVehicleTakesTheGoToControllerInPlaceOfItsBasicOneOnly)
{
    CUnitInstance rider;
    CLightMount horse;
    horse.resetWeaponController();
    rider.equipRiddenVehicle(horse);
    ASSERT_NE(horse.getWeaponController(), nullptr);
    EXPECT_STREQ(horse.getWeaponController()->getTypeName(), "light_vehicle");
    // No parent means the basic controller was replaced and not kept underneath.
    EXPECT_EQ(horse.getWeaponController()->getParent(), nullptr);
    EXPECT_EQ(horse.getWeaponController()->getUnit(), &horse);

    CUnitInstance cart;
    cart.resetWeaponController();
    rider.equipRiddenVehicle(cart);
    EXPECT_STREQ(cart.getWeaponController()->getTypeName(), "unarmed") << "not a light vehicle";
    CLightMount warHorse;
    warHorse.resetWeaponController();
    // Taking a spear replaces the basic controller with the one for close combat, whose type name
    // is "sword". Mounting must leave that one in charge.
    ASSERT_TRUE(warHorse.request_change_weapon("spear"));
    rider.equipRiddenVehicle(warHorse);
    EXPECT_STREQ(warHorse.getWeaponController()->getTypeName(), "sword") << "it fights with its own weapon";
}

// ---------------------------------------------------------------------------
// Units with a model and a core

class CUnitWeaponsClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

// Units of a militia core (life 100, mana 50) on the game's characters.
class ModelledUnitWeaponsTest : public ::testing::Test {
protected:
    // The order matters: the game and engine are fetched after the harness has started, the models
    // are loaded before the core that names a mesh is given to the unit, and the props are parsed
    // before setStats receives their manager.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        std::istringstream document(kUnitWeaponsProps);
        ASSERT_TRUE(game->getPropManager()->parse(document, "props"));
        CUnitStats defaults;
        defaults.life = 100.0f;
        defaults.mana = 50.0f;
        militia.name = "militia";
        militia.meshName = "militia";
        militia.setStats(defaults, game->getPropManager());
        ASSERT_TRUE(unit.setCore(militia));
        unit.setNetId(7);
    }
    // What the session was given since `from` bytes of its stream.
    std::vector<uint8_t> sentSince(size_t from)
    {
        // The offset must come from the same session's stream. Replacing the session in between
        // would start another stream and make the old offset meaningless.
        const std::vector<uint8_t>& stream = game->getSession()->getOutput(CNetSession::kStreamChannel);
        return std::vector<uint8_t>(stream.begin() + long(from), stream.end());
    }
    size_t sentSoFar() { return game->getSession()->getOutput(CNetSession::kStreamChannel).size(); }

    // The harness is declared first and so destroyed last, after the unit and the core it refers
    // to. The core likewise outlives the unit.
    CAppHarness harness;
    CGame* game = nullptr;
    CCoreUnit militia;
    CUnitInstance unit;
};

TEST_F(ModelledUnitWeaponsTest, TakingAWeaponTellsThePeersTheUnitAndThePropName)
{
    const size_t before = sentSoFar();
    ASSERT_TRUE(unit.request_change_weapon("sword"));
    // After the leading byte come the net id 7 and the name's length 5, each in four bytes with
    // the low byte first, then the letters without a terminator.
    const std::vector<uint8_t> expected = {17, 7, 0, 0, 0, 5, 0, 0, 0, 's', 'w', 'o', 'r', 'd'};
    EXPECT_EQ(sentSince(before), expected);
}

TEST_F(ModelledUnitWeaponsTest, AClientTakesTheWeaponItIsToldOfWithoutTellingAnyone)
{
    // The new session replaces the one used during set-up, so its stream starts empty and can be
    // checked as a whole without an offset.
    game->setSession(new CUnitWeaponsClientSession());
    ASSERT_TRUE(unit.request_change_weapon("sword"));
    EXPECT_TRUE(game->getSession()->getOutput(CNetSession::kStreamChannel).empty());
    ASSERT_NE(unit.getStats()->getHeldProp(CCoreUnit::RHAND), nullptr);
    EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::RHAND)->name, "sword");
}

TEST_F(ModelledUnitWeaponsTest, TheWeaponKindChoosesTheBehaviourTableAndTheHandsHangOnTheirBones)
{
    CCoreModel& model = unit.getBody()->getCoreModel();
    // Addresses are compared, so the unit must point at the model's own table and not at a copy
    // with equal contents.
    EXPECT_EQ(unit.getBehavioursTable(), &model.getBehavioursTable("default"));
    unit.equip_weapons("sword,shield");
    EXPECT_EQ(unit.getBehavioursTable(), &model.getBehavioursTable("small_weapon_and_shield"));
    EXPECT_EQ(unit.getStats()->handSlots[CCoreUnit::SHIELD].jointIndex, model.getJointBone(CCoreUnit::SHIELD));
    unit.request_change_weapon("greatsword");
    EXPECT_EQ(unit.getBehavioursTable(), &model.getBehavioursTable("default")) << "no table of its own";
}

TEST_F(ModelledUnitWeaponsTest, EnergyGivesBackWhatIsMissingUpToTheCoresLifeAndMana)
{
    // The potion gives 30 life and 10 mana. Life goes from 60 to 90; mana would reach 55 and stops
    // at 50. The second potion would bring life to 120 and stops at 100.
    unit.setLifeAndMana(60.0f, 45.0f);
    EXPECT_TRUE(unit.can_request_change_weapon("potion"));
    const size_t before = sentSoFar();
    ASSERT_TRUE(unit.request_change_weapon("potion"));
    EXPECT_FLOAT_EQ(unit.getLife(), 90.0f);
    EXPECT_FLOAT_EQ(unit.getMana(), 50.0f) << "capped at the core's";
    const std::vector<uint8_t> sent = sentSince(before);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), 20) << "the life message";
    ASSERT_TRUE(unit.request_change_weapon("potion"));
    EXPECT_FLOAT_EQ(unit.getLife(), 100.0f);
    EXPECT_FALSE(unit.can_request_change_weapon("potion")) << "nothing is missing at full life";
    EXPECT_EQ(unit.getStats()->weaponKind, CUnitStats::NO_WEAPON) << "energy is no weapon";
}

TEST_F(ModelledUnitWeaponsTest, PlacingAndRevivingGiveTheCoresInitialSetAndOneBasicController)
{
    CUnitStats defaults = militia.getDefaultStats();
    defaults.shortWeaponSet = "sword,shield";
    defaults.longWeaponSet = "arrow,bow";
    defaults.currentWeaponSet = CCoreUnit::LONG_WEAPON_SET;
    militia.setStats(defaults, game->getPropManager());
    // The core is given again because the unit got its stats from the earlier defaults; this is
    // what brings the new sets and the long initial set to it.
    ASSERT_TRUE(unit.setCore(militia));
    unit.resetWeaponController();
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET);
    ASSERT_NE(unit.getStats()->getHeldProp(CCoreUnit::LHAND), nullptr);
    EXPECT_EQ(unit.getStats()->getHeldProp(CCoreUnit::LHAND)->name, "bow");
    ASSERT_NE(unit.getWeaponController(), nullptr);
    EXPECT_STREQ(unit.getWeaponController()->getTypeName(), "bow");

    unit.toggle_weapon_set();
    // Makes the short set's controller one that does not give way. If reviving merely pushed a
    // controller, this one would remain as its parent and the last check would fail.
    unit.getWeaponController()->setResetFlag(false);
    unit.die(true);
    unit.die(false);
    EXPECT_EQ(unit.getStats()->currentWeaponSet, CCoreUnit::LONG_WEAPON_SET) << "back to the initial set";
    EXPECT_STREQ(unit.getWeaponController()->getTypeName(), "bow");
    EXPECT_EQ(unit.getWeaponController()->getParent(), nullptr) << "nothing of the old chain is left";
}

TEST_F(ModelledUnitWeaponsTest, AUnitOfNoPlayerDropsItsCoresSetInUse)
{
    CUnitStats defaults = militia.getDefaultStats();
    defaults.shortWeaponSet = "sword,shield";
    militia.setStats(defaults, game->getPropManager());
    ASSERT_TRUE(unit.setCore(militia));
    unit.resetWeaponController();
    unit.set_position(TPoint(0, 0, 0));
    unit.set_yaw(1.5707964f);
    // Puts something in the hand that is not in the core's set, so the names dropped show which of
    // the two was used.
    unit.request_change_weapon("axe");
    CRecordingItems items;
    unit.dropWeapons(items);
    // Stops the test before the elements are indexed if fewer weapons were dropped.
    ASSERT_EQ(items.dropped.size(), 2u);
    EXPECT_EQ(items.dropped[0].first, "sword") << "the core's set, not what the hands hold";
    EXPECT_EQ(items.dropped[1].first, "shield");
    // Facing +x, the right-hand line runs along z.
    EXPECT_NEAR(items.dropped[0].second[2], -1.0f, 1e-5f);
    // Compared with a tolerance because the yaw is a rounded quarter turn, whose sine and cosine
    // are not exactly 1 and 0 in floating point.
    EXPECT_NEAR(items.dropped[1].second[2], 0.0f, 1e-5f);
    EXPECT_NEAR(items.dropped[1].second[0], 0.0f, 1e-5f);
}

} // namespace
