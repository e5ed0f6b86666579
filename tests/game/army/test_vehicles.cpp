/*
 * Puts soldiers and vehicles into a started game and checks seating, leaving, reservations,
 * neutrality, damage, saving and the Lua calls. The fixture loads models, vehicle kinds and unit
 * templates in that order; its helpers then insert units, and the tests drive the vehicles
 * directly or through update(). Rider and seat refer to each other, so many checks look at both
 * ends after a change. The game is reached through a singleton, which is why the fixture empties
 * the army after each test. The two ford tests do without the fixture and use the level's real
 * data.
 */
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "engine/render/TGAImage.h"
#include "engine/support/XMLParser.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"
#include "game/army/VehicleManager.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/WeaponController.h"
#include "game/items/PropManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/trackers/FixedLocTracker.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"
#include "scripting/ScriptHolder.h"

namespace {

// The mounts share the horse's model and differ in their vehicle kind. No definition exists for
// "boat", which is intended. Wagon and tank state a life of 100 so that the damage tests can
// calculate what remains.
const char kVehiclesTemplates[] = R"(<unit_templates>
	<unit_def name="soldier" category="infantry" meshName="militia" short_weapon_set_name="sword" long_weapon_set_name="bow" initial_weapon_set="0"/>
	<unit_def name="horse" category="mounts" meshName="horse" vehicle_def_name="horse"/>
	<unit_def name="cart" category="mounts" meshName="horse" vehicle_def_name="cart"/>
	<unit_def name="boat" category="mounts" meshName="horse" vehicle_def_name="boat"/>
	<unit_def name="wagon" category="mounts" meshName="horse" vehicle_def_name="wagon" life="100"/>
	<unit_def name="tank" category="mounts" meshName="horse" vehicle_def_name="tank" life="100"/>
</unit_templates>)";

// A vehicle on the horse's model whose first seat hangs on a bone the model
// lacks and whose other two both claim the reins.
const char kCart[] = R"(<vehicles><vehicle_def name="cart" class="light_vehicle">
	<link_def bone="Tailgate" is_pilot="true" behaviours_config="riding"/>
	<link_def bone="Passenger 1" is_pilot="true" behaviours_config="riding"/>
	<link_def bone="Passenger 2" is_pilot="true" behaviours_config="riding"/>
</vehicle_def>
<vehicle_def name="wagon" class="light_vehicle" front_impact_angle="120" rear_impact_angle="60">
	<link_def bone="Passenger 1" is_pilot="true" behaviours_config="riding"/>
</vehicle_def>
<vehicle_def name="tank" class="heavy_vehicle">
	<link_def bone="Passenger 1" is_pilot="true" behaviours_config="riding"/>
</vehicle_def></vehicles>)";

// Collects the attributes of the first element of a text.
class CFirstElement : public CXMLParser {
public:
    // Empty attributes double as the sign that nothing has been read yet, so once a set is stored,
    // later elements cannot replace it.
    void startElement(const std::string&, const CXMLAttributes& read) override
    {
        if (attributes.empty())
            attributes = read;
    }
    CXMLAttributes attributes;
};

// Turns one saved line into the form readLinkStatus() takes. The attributes are returned by value
// because the reader ends with this function.
CXMLAttributes attributesOf(const std::string& line)
{
    CFirstElement reader;
    std::istringstream stream(line);
    reader.parse(stream, "line");
    return reader.attributes;
}

// The game's army with the vehicle kinds and a squadron of soldiers and
// horses on a flat 100 x 100 grid.
class VehiclesTest : public ::testing::Test {
protected:
    // The order counts: templates name vehicle kinds and meshes, and units are made from
    // templates, so each step builds on the ones before. A fatal failure here keeps the test body
    // from running.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army = game->getArmyManager();
        ASSERT_TRUE(army->getVehicleManager().load());
        std::istringstream cart(kCart);
        // The second reading adds to the kinds from load(): tests use "horse" and "cart" side by
        // side.
        ASSERT_TRUE(army->getVehicleManager().parse(cart, "cart"));
        std::istringstream templates(kVehiclesTemplates);
        ASSERT_TRUE(army->parse(templates, "templates"));
        // Test positions have to stay within 0 to 100 on both axes.
        army->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        army->createSide("Blue", TSideDef());
        army->createSide("Red", TSideDef());
        // A new squadron becomes the one that inserted units join, so the helpers fill the guard
        // until a test creates or selects another.
        guard = army->createSquadron("guard", 0, false, false);
    }
    // Runs before the fixture's members are destroyed, so the harness is still up while the units
    // go.
    void TearDown() override { army->unload(); }

    // A function with a result cannot use ASSERT, so a failed insertion is recorded and the null
    // pointer still returned.
    CUnitInstance* place(const char* core, float x, float z)
    {
        CUnitInstance* unit = army->insertUnit(TPoint(x, 0, z), core);
        EXPECT_NE(unit, nullptr);
        return unit;
    }
    // Takes the name of a vehicle template, not just the horse's. The cast gives null for a unit
    // of another class and for a null unit alike.
    CVehicleInstance* horse(float x = 50.0f, float z = 50.0f, const char* core = "horse")
    {
        auto* vehicle = dynamic_cast<CVehicleInstance*>(place(core, x, z));
        EXPECT_NE(vehicle, nullptr) << "vehicle cores make vehicles";
        return vehicle;
    }
    // A soldier carrying a sword and a bow, the sword in hand.
    CUnitInstance* soldier(float x = 40.0f, float z = 40.0f)
    {
        // The names go straight into the stats without giving the soldier any props. Tests that
        // look at held props load props.xml and call equip_weapons() themselves.
        CUnitInstance* unit = place("soldier", x, z);
        if (unit) {
            unit->getStats()->shortWeaponSet = "sword";
            unit->getStats()->longWeaponSet = "bow";
            unit->getStats()->currentWeaponSet = 0;
        }
        return unit;
    }
    // The -1 lets a unit without behaviour fail a comparison instead of crashing the test.
    int behaviourOf(const CUnitInstance& unit) const
    {
        return unit.getCurrentBehaviour() ? unit.getCurrentBehaviour()->behaviourId : -1;
    }

    // The value of a Lua expression, as text.
    std::string lua(const std::string& expression)
    {
        // Through tostring, nil, booleans and numbers can all be compared as text, for example
        // "nil", "false" or "2".
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }

    // The pointers below are filled in by SetUp() once the harness has started; the fixture does
    // not own what they point to.
    CAppHarness harness;
    CGame* game = nullptr;
    CArmyManager* army = nullptr;
    CSquadron* guard = nullptr;
};

TEST_F(VehiclesTest, AVehicleCoreMakesAVehicleWithASeatForEveryLink)
{
    CVehicleInstance* mount = horse();
    ASSERT_NE(mount, nullptr);
    EXPECT_TRUE(mount->isVehicle());
    EXPECT_TRUE(mount->isLightVehicle());
    EXPECT_FALSE(mount->is_heavy_vehicle());
    ASSERT_EQ(mount->get_links_count(), 2);
    EXPECT_TRUE(mount->getLink(0)->isPilotLink());
    EXPECT_FALSE(mount->getLink(1)->isPilotLink());
    EXPECT_GE(mount->getLink(0)->bone, 0);
    EXPECT_GE(mount->getLink(1)->bone, 0);
    // A link knows its vehicle and its own index, so a caller holding a rider's link needs nothing
    // else to find the seat.
    EXPECT_EQ(mount->getLink(1)->vehicle, mount);
    EXPECT_EQ(mount->getLink(1)->id, 1);
    EXPECT_TRUE(mount->is_neutral()) << "nobody rides it";
    EXPECT_FALSE(soldier()->isVehicle());
}

TEST_F(VehiclesTest, LinksOfMissingBonesKeepTheirNumberAndOnlyTheFirstPilotLinkSteers)
{
    CWarningRecorder warnings;
    // The links are resolved against the model while the unit is inserted, so the recorder must
    // exist before this call.
    CVehicleInstance* cart = horse(50, 50, "cart");
    ASSERT_EQ(cart->get_links_count(), 3);
    EXPECT_TRUE(warnings.any("Model 'horse' has no bone with name 'Tailgate' while reading links for vehicle 'cart'"));
    // A missing bone is stored as -1 and the link stays in place. Dropping it would shift the
    // numbers of the seats behind it, and scripts and saved games name seats by number.
    EXPECT_EQ(cart->getLink(0)->bone, -1);
    EXPECT_TRUE(cart->getLink(0)->isPilotLink()) << "the first claim wins, bone or not";
    EXPECT_FALSE(cart->getLink(1)->isPilotLink());
    EXPECT_FALSE(cart->getLink(2)->isPilotLink());
    // Both later claims refused with the same text: reported once, the
    // repeat within the second counted.
    EXPECT_EQ(std::count(warnings.warnings().begin(), warnings.warnings().end(),
                         "Pilot link already assiged in vehicle 'cart'"),
              1);
    CUnitInstance* rider = soldier(50, 52);
    EXPECT_EQ(cart->attachAt(*rider, 0), nullptr) << "a seat without bone takes nobody";
    // Both searches pass over seat 0 for its missing bone and arrive at 1, the first seat that can
    // hold somebody.
    EXPECT_EQ(cart->findLinkFor(*rider), 1);
    EXPECT_EQ(cart->findFreeLink(), 1);
}

TEST_F(VehiclesTest, AVehicleOfAnUnknownKindHasNoSeatsAndStaysUsable)
{
    CWarningRecorder warnings;
    CVehicleInstance* boat = horse(50, 50, "boat");
    ASSERT_NE(boat, nullptr);
    EXPECT_TRUE(warnings.any("Vehicle def 'boat' is not declared"));
    EXPECT_EQ(boat->get_links_count(), 0);
    CUnitInstance* rider = soldier(50, 52);
    EXPECT_EQ(boat->attach(*rider), nullptr);
    EXPECT_EQ(boat->getFreeSeatCount(), 0);
    // These calls deal with seats or riders and have to cope with an empty list of links.
    boat->attachNearbyRiders();
    boat->update(0.1f);
    boat->change_to_behaviour(CBehaviour::IMPACT);
    EXPECT_EQ(rider->get_vehicle(), nullptr);
    EXPECT_FALSE(boat->is_my_enemy(*rider));
}

TEST_F(VehiclesTest, TheFirstRiderTakesTheReinsAndTheVehicleFollowsItsRiders)
{
    CVehicleInstance* mount = horse();
    CUnitInstance* first = soldier();
    CUnitInstance* second = soldier(41, 40);
    CUnitInstance* third = soldier(42, 40);
    // The director shows who is in charge: IDLE_VEHICLE without a pilot, SLAVE as soon as one sits
    // in the pilot's seat.
    EXPECT_EQ(mount->getDirectorType(), CUnitDirector::IDLE_VEHICLE);

    // attach() chooses the seat itself and returns its link, or null when there is none to give.
    ASSERT_EQ(mount->attach(*first), mount->getLink(0));
    EXPECT_EQ(mount->get_rider(), first);
    EXPECT_EQ(first->get_vehicle(), mount);
    EXPECT_TRUE(first->isDriving());
    EXPECT_EQ(mount->getDirectorType(), CUnitDirector::SLAVE) << "the pilot steers";
    EXPECT_FALSE(mount->is_neutral());
    EXPECT_EQ(behaviourOf(*first), CBehaviour::ON_DESTINATION);
    // The addresses are compared: the rider uses the very table its model holds for "riding", not
    // one with equal contents.
    EXPECT_EQ(first->getBehavioursTable(), &first->getModel()->getCoreModel().getBehavioursTable("riding"))
        << "the seat's configuration";

    ASSERT_EQ(mount->attach(*second), mount->getLink(1));
    EXPECT_FALSE(second->isDriving());
    EXPECT_EQ(mount->getFirstRider(), first);
    EXPECT_EQ(mount->getFreeSeatCount(), 0);
    EXPECT_EQ(mount->attach(*third), nullptr) << "full";
    // Three refusals: a taken seat, one past the last (2 with seats 0 and 1) and a negative
    // number. The passenger stays in seat 1 each time, as the move further down shows.
    EXPECT_FALSE(mount->changeSeat(*mount->getLink(1), 0)) << "the pilot's seat is taken";
    EXPECT_FALSE(mount->changeSeat(*mount->getLink(1), 2));
    EXPECT_FALSE(mount->changeSeat(*mount->getLink(1), -1));

    mount->detach(*mount->getLink(0));
    EXPECT_EQ(mount->get_rider(), nullptr);
    EXPECT_EQ(mount->getDirectorType(), CUnitDirector::IDLE_VEHICLE) << "nobody steers";
    EXPECT_EQ(first->get_vehicle(), nullptr);
    // A passenger is not promoted when the pilot leaves. The vehicle stays without a rider at the
    // reins until somebody is moved to seat 0, and that move frees seat 1.
    ASSERT_TRUE(mount->changeSeat(*mount->getLink(1), 0));
    EXPECT_EQ(mount->get_rider(), second);
    EXPECT_EQ(second->getVehicleLink(), mount->getLink(0));
    EXPECT_EQ(mount->get_unit_in_link(1), nullptr);
    EXPECT_EQ(mount->getOccupiedLinkCount(), 1);
}

TEST_F(VehiclesTest, ThePilotIsBusyWhileTheVehicleActsAndAPassengerIsNot)
{
    CVehicleInstance* mount = horse();
    CUnitInstance* pilot = soldier();
    CUnitInstance* passenger = soldier(41, 40);
    ASSERT_EQ(mount->attach(*pilot), mount->getLink(0));
    ASSERT_EQ(mount->attach(*passenger), mount->getLink(1));
    ASSERT_NE(mount->getWeaponController(), nullptr);
    EXPECT_FALSE(pilot->isBusy());

    // The flag is set on the vehicle's controller alone. The pilot reports busy because the answer
    // takes in the vehicle it steers, whereas a passenger's does not.
    mount->getWeaponController()->setActionFlag(true);
    EXPECT_TRUE(pilot->isBusy()) << "the vehicle's weapon is the pilot's";
    EXPECT_FALSE(passenger->isBusy());
}

TEST_F(VehiclesTest, AVehicleIsNeutralWhileEveryRiderIs)
{
    // Creating the squadron also selects it, so the villager joins it; the guard has to be
    // selected again before the guardsman is placed.
    CSquadron* villagers = army->createSquadron("villagers", 0, true, false);
    CUnitInstance* villager = soldier();
    villager->setNeutral(true);
    army->selectSquadron("guard");
    CUnitInstance* guardsman = soldier(41, 40);
    CVehicleInstance* mount = horse();
    ASSERT_NE(villagers, nullptr);
    mount->attach(*villager);
    EXPECT_TRUE(mount->is_neutral());
    // Setting the flag by hand has no lasting effect, because the answer depends on who is seated.
    // One rider who is not neutral is enough to turn it, and his leaving turns it back.
    mount->setNeutral(false);
    EXPECT_TRUE(mount->is_neutral()) << "the flag follows the riders";
    mount->attach(*guardsman);
    EXPECT_FALSE(mount->is_neutral());
    mount->detach(*guardsman->getVehicleLink());
    EXPECT_TRUE(mount->is_neutral());
}

TEST_F(VehiclesTest, ALeavingRiderStandsBesideTheVehicle)
{
    CVehicleInstance* mount = horse(50, 50);
    mount->set_yaw(0.3f);
    CUnitInstance* rider = soldier();
    ASSERT_NE(mount->attach(*rider), nullptr);
    mount->detach(*mount->getLink(0));
    // The two radii added keep the bodies just touching. The direction is a quarter turn from the
    // facing, with sine for x and cosine for z: at yaw 0.3 that is about 0.955 and -0.296, so the
    // rider stands at x = 50 + 0.955 * apart and z = 50 - 0.296 * apart.
    const float apart = rider->getRadius() + mount->getRadius();
    EXPECT_NEAR(rider->get_position().x, 50.0f + std::sin(0.3f + PI_F / 2) * apart, 1e-4f);
    EXPECT_NEAR(rider->get_position().z, 50.0f + std::cos(0.3f + PI_F / 2) * apart, 1e-4f);
    EXPECT_EQ(mount->getOccupiedLinkCount(), 0);
}

// The horse's saddle hands its rider a sword and the seat behind it a bow.
TEST_F(VehiclesTest, ALeavingRiderGivesTheSeatsWeaponBackAndTakesUpItsOwnSets)
{
    // Must precede equip_weapons(), since the checks below look for actual props in the hands.
    ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
    // Both seats are tried because they hand out different weapons, and each has to be taken back
    // without a trace.
    for (const int seat : {0, 1}) {
        CVehicleInstance* mount = horse(50, 50);
        CUnitInstance* rider = soldier();
        rider->equip_weapons("sword,shield");
        // A reference to the live stats, so the later checks see what mounting and leaving did to
        // them.
        const CUnitStats& stats = *rider->getStats();
        ASSERT_EQ(stats.shortWeaponSet, "sword,shield");
        ASSERT_NE(mount->attachAt(*rider, seat), nullptr) << seat;
        // While the rider sits, the link keeps his own sets and which of them was active; leaving
        // restores them from there.
        EXPECT_EQ(mount->getLink(seat)->previousShortWeaponSet, "sword,shield");
        EXPECT_EQ(mount->getLink(seat)->previousLongWeaponSet, "bow");
        EXPECT_EQ(mount->getLink(seat)->previousActiveWeaponSet, CCoreUnit::SHORT_WEAPON_SET);

        mount->detach(*mount->getLink(seat));
        const CProp* right = stats.getHeldProp(CCoreUnit::RHAND);
        const CProp* shield = stats.getHeldProp(CCoreUnit::SHIELD);
        EXPECT_EQ(right ? right->name : "", "sword") << seat;
        EXPECT_EQ(shield ? shield->name : "", "shield") << seat;
        // Sword and shield are back and the left hand is empty, so nothing from the seat is still
        // being held.
        EXPECT_EQ(stats.getHeldProp(CCoreUnit::LHAND), nullptr) << seat;
        EXPECT_EQ(stats.weaponKind, CUnitStats::SMALL_WEAPON_AND_SHIELD) << seat;
        EXPECT_EQ(stats.shortWeaponSet, "sword,shield") << seat;
        EXPECT_EQ(stats.longWeaponSet, "bow") << seat;
        EXPECT_EQ(stats.currentWeaponSet, CCoreUnit::SHORT_WEAPON_SET) << seat;
        // What was kept is wiped on leaving, so it cannot be given to the next rider of this seat.
        EXPECT_TRUE(mount->getLink(seat)->previousShortWeaponSet.empty());
        EXPECT_TRUE(mount->getLink(seat)->previousLongWeaponSet.empty());

        // Checks that the set's name was restored in a usable form: switching to it has to produce
        // the bow itself, and switching back the sword and shield.
        rider->equip_weapon_set(CCoreUnit::LONG_WEAPON_SET);
        EXPECT_EQ(stats.weaponKind, CUnitStats::BOW_AND_PROJECTILES) << "the own bow is there to take up";
        rider->equip_weapon_set(CCoreUnit::SHORT_WEAPON_SET);
        EXPECT_EQ(stats.weaponKind, CUnitStats::SMALL_WEAPON_AND_SHIELD);
    }
}

TEST_F(VehiclesTest, RidersSitOnTheirBonesAndAreDrawnThroughTheirSeat)
{
    CVehicleInstance* mount = horse(50, 50);
    mount->set_yaw(1.0f);
    CUnitInstance* rider = soldier();
    CVehicleLink* seat = mount->attach(*rider);
    ASSERT_NE(seat, nullptr);
    // The seat's own turn is added to the vehicle's yaw: 1 + 3 = 4, which is beyond pi and becomes
    // 4 - 2 pi, about -2.28.
    seat->deltaYaw = 3.0f;
    // Riders take the bone where the last frame left it.
    TMatrix turn;
    turn.setRotationY(1.0f);
    // The bone's position is relative to the model, so it is turned by the vehicle's yaw and then
    // moved to where the vehicle stands. It is taken before update(), which may pose the skeleton
    // anew.
    const TPoint expected = mount->get_position() + turn.transformNormal(mount->getModel()->getBonePosition(seat->bone));
    // No time passes; the call just lets the vehicle place its riders.
    mount->update(0.0f);
    EXPECT_NEAR(rider->get_position().x, expected.x, 1e-4f);
    EXPECT_NEAR(rider->get_position().y, expected.y, 1e-4f);
    EXPECT_NEAR(rider->get_position().z, expected.z, 1e-4f);
    EXPECT_NEAR(rider->get_yaw(), wrap_angle(4.0f), 1e-5f) << "wrapped into -pi .. pi";
    const TMatrix drawn = rider->getWorldMatrix();
    // The order of the factors matters: the seat's matrix stands to the left of the vehicle's.
    // Swapped, the product would be a different placement.
    const TMatrix throughSeat = mount->getLinkMatrix(*seat) * mount->getWorldMatrix();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(drawn.m[row][column], throughSeat.m[row][column], 1e-5f);
}

TEST_F(VehiclesTest, TheVehiclesBehaviourReachesThePilotAndAnImpactReachesEveryRider)
{
    CVehicleInstance* mount = horse();
    CUnitInstance* pilot = soldier();
    CUnitInstance* passenger = soldier(41, 40);
    mount->attach(*pilot);
    mount->attach(*passenger);
    // An ordinary behaviour is handed to the pilot alone, so the passenger keeps the one he got on
    // mounting.
    mount->change_to_behaviour(CBehaviour::LONG_DISTANCE);
    EXPECT_EQ(behaviourOf(*pilot), CBehaviour::LONG_DISTANCE);
    EXPECT_EQ(behaviourOf(*passenger), CBehaviour::ON_DESTINATION);
    mount->change_to_behaviour(CBehaviour::LOADING_SHOOT);
    EXPECT_EQ(behaviourOf(*pilot), CBehaviour::LONG_DISTANCE) << "a loading shot is the vehicle's own";
    // An impact shakes the whole vehicle, so it is passed to the passenger as well.
    mount->change_to_behaviour(CBehaviour::IMPACT);
    EXPECT_EQ(behaviourOf(*pilot), CBehaviour::IMPACT);
    EXPECT_EQ(behaviourOf(*passenger), CBehaviour::IMPACT);
}

TEST_F(VehiclesTest, NearbyRidersAreGatheredAtTheStartOfTheGame)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* near = soldier(52, 50);
    CUnitInstance* nearToo = soldier(50, 53);
    CUnitInstance* far = soldier(57, 50);
    CVehicleInstance* otherMount = horse(53, 53);
    // The soldiers stand 2, 3 and 7 away. The other horse is about 4.2 away, so distance alone
    // would not keep it out.
    mount->attachNearbyRiders();
    EXPECT_EQ(near->get_vehicle(), mount);
    EXPECT_EQ(nearToo->get_vehicle(), mount);
    EXPECT_EQ(far->get_vehicle(), nullptr) << "beyond 5.0";
    EXPECT_EQ(otherMount->get_vehicle(), nullptr) << "vehicles ride nothing";
}

TEST_F(VehiclesTest, TheRiderSearchReservesIdleUnitsAndWalksThemUp)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* walker = soldier(60, 50);
    CUnitInstance* farAway = soldier(80, 50);
    // The search for riders runs when the thinking time is used up. Setting it to zero makes the
    // next update() search at once instead of some time later.
    mount->setRemainingTimeToThink(0.0f);
    mount->update(0.01f);
    EXPECT_EQ(mount->get_reserved_unit_in_link(0), walker);
    EXPECT_EQ(mount->get_reserved_unit_in_link(1), nullptr) << "beyond l_distance_to_search_riders";
    // A reservation puts the unit under the vehicle's orders. The soldier 10 away is taken, the
    // one 30 away is left alone.
    EXPECT_EQ(walker->getDirectorType(), CUnitDirector::SLAVE);
    EXPECT_EQ(farAway->getDirectorType(), CUnitDirector::IDLE);
    const TDestination& approach = walker->getDestination();
    EXPECT_TRUE(approach.enabled);
    EXPECT_EQ(approach.yaw_type, TDestination::FACE_DEST_LOC);
    // The goal lies on the walker's side of the horse, at the sum of the radii plus a gap of 0.5,
    // so he is not sent into its body. He comes along the x axis, so z stays 50.
    EXPECT_NEAR(approach.loc.x, 50.0f + walker->getRadius() + mount->getRadius() + 0.5f, 1e-4f);
    EXPECT_NEAR(approach.loc.z, 50.0f, 1e-4f);

    // Moved to 3 from the horse in place of walking. The next search finds him close enough, seats
    // him and clears the reservation.
    walker->set_position(TPoint(53, 0, 50));
    mount->setRemainingTimeToThink(0.0f);
    mount->update(0.01f);
    EXPECT_EQ(walker->get_vehicle(), mount);
    EXPECT_EQ(mount->get_rider(), walker);
    EXPECT_EQ(mount->get_reserved_unit_in_link(0), nullptr);
}

TEST_F(VehiclesTest, TheRiderSearchPassesOverUnitsBusyElsewhere)
{
    // The three stand 5, 6 and 7 away, nearer than the walker of the test before, so distance is
    // not what excludes them. One has a second weapon controller on top of his own, one has a
    // tracker and one rides another horse.
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* armed = soldier(55, 50);
    CUnitInstance* tracked = soldier(56, 50);
    CUnitInstance* seated = soldier(57, 50);
    CVehicleInstance* otherMount = horse(80, 80);
    otherMount->attach(*seated);
    armed->getWeaponController()->setResetFlag(false);
    armed->pushWeaponController(std::make_unique<CSwordController>());
    // A parent proves that the new controller was stacked on the old one, without which this
    // candidate would test nothing.
    ASSERT_NE(armed->getWeaponController()->getParent(), nullptr);
    tracked->set_tracker(std::make_unique<CFixedLocTracker>(tracked->get_position()));
    mount->setRemainingTimeToThink(0.0f);
    mount->update(0.01f);
    EXPECT_EQ(mount->get_reserved_unit_in_link(0), nullptr);
    EXPECT_EQ(mount->get_reserved_unit_in_link(1), nullptr);
}

TEST_F(VehiclesTest, AReservedUnitWhoseDirectorChangedLosesItsReservation)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* walker = soldier(60, 50);
    mount->reserve_unit_in_slot(*walker, 1);
    ASSERT_EQ(mount->get_reserved_unit_in_link(1), walker);
    // Somebody else takes charge of the walker, which cancels the vehicle's claim. The next search
    // has to notice this by the director and drop the reservation.
    walker->set_director(CUnitDirector::IDLE);
    mount->setRemainingTimeToThink(0.0f);
    mount->update(0.01f);
    EXPECT_EQ(mount->get_reserved_unit_in_link(1), nullptr);
    // The walker is idle again and within range, so the same search could pick him up for either
    // seat at once.
    EXPECT_EQ(mount->get_reserved_unit_in_link(0), nullptr) << "not reserved a second time in the same search";
    EXPECT_EQ(walker->getDirectorType(), CUnitDirector::IDLE);
    EXPECT_TRUE(walker->getDestination().enabled);
    // His old goal beside the horse is replaced by the spot he stands on, still enabled, and he no
    // longer turns to face it.
    EXPECT_EQ(walker->getDestination().yaw_type, TDestination::USE_DEST_YAW);
    EXPECT_FLOAT_EQ(walker->getDestination().loc.x, 60.0f) << "it stops where it stands";
}

TEST_F(VehiclesTest, TheFirstToReachAPilotlessVehicleTakesThePilotSeat)
{
    guard->searchRaiders = false;
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* slow = soldier(70, 50);
    CUnitInstance* quick = soldier(60, 50);
    // The one farther away holds the pilot's seat at first, so the quick one can reach the reins
    // only by an exchange.
    mount->reserve_unit_in_slot(*slow, 0);
    mount->reserve_unit_in_slot(*quick, 1);
    // Measured from the contact centre, from which 4.9 is close enough to mount; the slow one is
    // still 20 from the horse.
    quick->set_position(mount->getContactCentre() + TPoint(4.9f, 0.0f, 0.0f));
    mount->setRemainingTimeToThink(0.0f);
    mount->update(0.01f);
    EXPECT_EQ(mount->get_rider(), quick);
    // The slow one is not sent away: he keeps walking under the vehicle's orders, now towards seat
    // 1.
    EXPECT_EQ(mount->get_reserved_unit_in_link(1), slow) << "the two seats exchanged their reservations";
    EXPECT_EQ(slow->getDirectorType(), CUnitDirector::SLAVE);
}

TEST_F(VehiclesTest, APlayersUnitTakesTheSeatOfTheFirstRiderNoPlayerControls)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* first = soldier();
    CUnitInstance* second = soldier(41, 40);
    CUnitInstance* player = soldier(42, 40);
    mount->attach(*first);
    mount->attach(*second);
    // A unit counts as a player's when a player of the session carries its net id, so no change to
    // the unit is needed.
    TNetPlayer me;
    me.userId = 1;
    me.unitId = player->get_net_id();
    game->getSession()->addPlayer(me);
    // The same full vehicle answers differently depending on who asks: -1 for an ordinary unit, a
    // seat for the player's.
    EXPECT_EQ(mount->findLinkFor(*first), -1) << "no seat for anybody else";
    ASSERT_EQ(mount->attach(*player), mount->getLink(0));
    EXPECT_EQ(mount->get_rider(), player);
    EXPECT_EQ(first->get_vehicle(), nullptr) << "it left first";
    EXPECT_EQ(second->get_vehicle(), mount);
    // One got off and one got on, so the count remains at two.
    EXPECT_EQ(mount->getOccupiedLinkCount(), 2);
    game->getSession()->removePlayer(1);
}

TEST_F(VehiclesTest, AVehicleIsThePlayersWhileThePlayersUnitRidesIt)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* player = soldier();
    CUnitInstance* other = soldier(41, 40);
    TNetPlayer me;
    me.userId = 1;
    me.unitId = player->get_net_id();
    game->getSession()->addPlayer(me);
    // The text is fixed but evaluated anew each time, so the same expression follows the riders as
    // they change.
    const std::string isPlayer = "is_player(get_unit_by_id(" + std::to_string(mount->get_net_id()) + "))";
    EXPECT_EQ(lua(isPlayer), "false") << "nobody rides it";
    mount->attach(*other);
    EXPECT_EQ(lua(isPlayer), "false") << "a rider no player controls";
    // Frees seat 0, so that the player's unit becomes the rider at the reins.
    mount->detach(*other->getVehicleLink());
    mount->attach(*player);
    ASSERT_EQ(mount->get_rider(), player);
    EXPECT_EQ(lua(isPlayer), "true") << "the player's unit rides it";
    EXPECT_EQ(lua("is_player(get_unit_by_id(" + std::to_string(player->get_net_id()) + "))"), "true");
    mount->detach(*player->getVehicleLink());
    EXPECT_EQ(lua(isPlayer), "false") << "he got off";
    game->getSession()->removePlayer(1);
}

TEST_F(VehiclesTest, LinkStatusIsWrittenAndReadBack)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* pilot = soldier();
    CUnitInstance* passenger = soldier(41, 40);
    mount->attach(*pilot);
    mount->attach(*passenger);
    mount->getLink(1)->deltaYaw = 0.5f;
    std::ostringstream written;
    mount->writeLinkStatus(written);
    // The text is compared as a whole, so order of attributes, spacing and number format count: a
    // zero yaw is written as 0, not 0.0. The lines come in the order of the seats.
    const std::string pilotLine = "<vehicle_link id=\"0\" unit_id=\"" + std::to_string(pilot->get_net_id()) +
                                  "\" delta_yaw=\"0\" previous_short_weapon_set=\"sword\" "
                                  "previous_long_weapon_set=\"bow\" previous_active_weapon_set=\"0\" />\n";
    const std::string passengerLine = "<vehicle_link id=\"1\" unit_id=\"" +
                                      std::to_string(passenger->get_net_id()) +
                                      "\" delta_yaw=\"0.5\" previous_short_weapon_set=\"sword\" "
                                      "previous_long_weapon_set=\"bow\" previous_active_weapon_set=\"0\" />\n";
    EXPECT_EQ(written.str(), pilotLine + passengerLine);

    mount->detachAll();
    ASSERT_EQ(mount->getOccupiedLinkCount(), 0);
    // The passenger is read first on purpose. Into an empty vehicle attach() would give him the
    // reins, so his landing in seat 1 shows that the saved id decides and the order of the lines
    // does not matter.
    mount->readLinkStatus(*passenger, attributesOf(passengerLine));
    mount->readLinkStatus(*pilot, attributesOf(pilotLine));
    EXPECT_EQ(mount->get_rider(), pilot);
    EXPECT_EQ(pilot->getVehicleLink(), mount->getLink(0));
    EXPECT_EQ(passenger->get_vehicle(), mount);
    EXPECT_FLOAT_EQ(mount->getLink(1)->deltaYaw, 0.5f);
    EXPECT_EQ(mount->getLink(1)->previousShortWeaponSet, "sword");
    EXPECT_EQ(mount->getLink(1)->previousLongWeaponSet, "bow");
    EXPECT_EQ(mount->getLink(1)->previousActiveWeaponSet, 0);
    EXPECT_EQ(mount->getOccupiedLinkCount(), 2);
    // Writing once more catches whatever was lost on the way and not checked one by one above.
    std::ostringstream again;
    mount->writeLinkStatus(again);
    EXPECT_EQ(again.str(), written.str());
}

// Seat numbers from scripts, saves and peers that name no seat.
TEST_F(VehiclesTest, LinkIndicesOutsideTheLinksNameNoSeat)
{
    CWarningRecorder warnings;
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* rider = soldier();
    // Just below the first seat, just past the last one (seats are 0 and 1) and far outside.
    for (int index : {-1, 2, 1000}) {
        EXPECT_EQ(mount->attachAt(*rider, index), nullptr) << index;
        mount->reserve_unit_in_slot(*rider, index);
        EXPECT_EQ(mount->get_unit_in_link(index), nullptr);
        EXPECT_EQ(mount->get_reserved_unit_in_link(index), nullptr);
        EXPECT_EQ(mount->getLink(index), nullptr);
    }
    // An idle director shows that the refused reservations left the unit untouched as well, not
    // just the seats.
    EXPECT_EQ(rider->getDirectorType(), CUnitDirector::IDLE) << "no reservation was made";
    // A missing id, one too high and a negative one. The missing id must not be taken for 0, which
    // would put the unit in the saddle.
    for (const char* line : {"<vehicle_link unit_id=\"1\"/>", "<vehicle_link id=\"7\"/>", "<vehicle_link id=\"-3\"/>"}) {
        warnings.clear();
        mount->readLinkStatus(*rider, attributesOf(line));
        EXPECT_EQ(rider->get_vehicle(), nullptr) << line;
        EXPECT_TRUE(warnings.any("has no link")) << line;
    }
    EXPECT_EQ(mount->getOccupiedLinkCount(), 0);
}

// A saved game seating a vehicle on itself, or on one that rides it, would
// make placing either recurse for ever.
TEST_F(VehiclesTest, SavedLinksThatMakeAVehicleCarryItselfAreRefused)
{
    CVehicleInstance* first = horse(50, 50);
    CVehicleInstance* second = horse(60, 50);
    CVehicleInstance* third = horse(70, 50);
    const auto line = [](const CUnitInstance* rider, int link) {
        return "<vehicle_link id=\"" + std::to_string(link) + "\" unit_id=\"" + std::to_string(rider->get_net_id()) +
               "\"/>";
    };
    // Builds a chain: the first horse rides the second, which rides the third. This much is
    // allowed, since it closes no ring.
    second->readLinkStatus(*first, attributesOf(line(first, 0)));
    third->readLinkStatus(*second, attributesOf(line(second, 0)));
    ASSERT_EQ(first->get_vehicle(), second) << "a vehicle may ride another";
    ASSERT_EQ(second->get_vehicle(), third);
    // Each case would close a ring: a vehicle on itself, the second on the first that already sits
    // on it, and the third on the first at the bottom of the chain. The last one is found only by
    // following the chain beyond one step.
    const struct {
        const char* what;
        CVehicleInstance* vehicle;
        CUnitInstance* rider;
    } cases[] = {
        {"on itself", first, first},
        {"on the vehicle it rides", first, second},
        {"round a chain of three", first, third},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWarningRecorder warnings;
        // Remembered because a refusal must leave the present ride alone: the first horse stays on
        // the second, the second on the third, and the third on none.
        const CUnitInstance* ridden = c.rider->get_vehicle();
        // Seat 1 of the first horse is free, so the refusal cannot come from a taken seat.
        c.vehicle->readLinkStatus(*c.rider, attributesOf(line(c.rider, 1)));
        EXPECT_EQ(c.rider->get_vehicle(), ridden);
        EXPECT_EQ(c.vehicle->get_unit_in_link(1), nullptr);
        EXPECT_TRUE(warnings.any("carries vehicle")) << (warnings.all().empty() ? "" : warnings.all().front());
        EXPECT_EQ(c.vehicle->attachAt(*c.rider, 1), nullptr) << "nor may a script seat it there";
    }
}

TEST_F(VehiclesTest, TheRiderSearchReservesNoSeatWithoutBone)
{
    CVehicleInstance* cart = horse(50, 50, "cart");
    CUnitInstance* first = soldier(50, 53);
    CUnitInstance* second = soldier(51, 53);
    // Seat 0 has no bone, so these two fill seats 1 and 2.
    cart->attach(*first);
    cart->attach(*second);
    // The free count includes the seat without bone, so a count above zero does not mean that
    // somebody can still mount.
    ASSERT_EQ(cart->getFreeSeatCount(), 1) << "the seat without bone";
    CUnitInstance* walker = soldier(60, 50);
    walker->setSquadron(first->getSquadron());
    // The walker is idle and 10 away, a distance at which a horse with usable seats reserves a
    // unit. What is missing here is a seat to give him.
    cart->setRemainingTimeToThink(0.0f);
    cart->update(0.01f);
    EXPECT_EQ(walker->getDirectorType(), CUnitDirector::IDLE);
    EXPECT_EQ(cart->get_reserved_unit_in_link(0), nullptr);
}

// A blow of the damage travelling along the yaw, and the behaviour the
// vehicle (facing yaw 0) plays for it.
struct TImpactCase {
    const char* core;
    // The wagon states no threshold, so the default of 20 applies: 20 already counts as a hard
    // blow, 19 does not.
    float damage;
    // The direction the blow moves in, not where it comes from: pi runs against a vehicle facing 0
    // and strikes its front, 0 strikes it from behind.
    float hitYaw;
    // Plain IMPACT stands for blows below the threshold and for heavy vehicles, however hard these
    // are hit.
    int behaviour;
};

TEST_F(VehiclesTest, HardBlowsMakeLightVehiclesPlayTheImpactOfTheSideTheyCameFrom)
{
    // The wagon's 120 degrees in front are 1.047 to either side of pi, the 60 behind 0.524 to
    // either side of 0. So -2.2, which is 0.94 from pi, is a front hit and 0.1 a rear hit; -0.6
    // just misses the rear and goes by its sign to the left, 1.5 to the right. The horse shows no
    // rear hit: 0 counts as right and -0.01 as left.
    const TImpactCase cases[] = {
        {"wagon", 25.0f, PI_F, CBehaviour::VEHICLE_IMPACT_FRONT},
        {"wagon", 25.0f, -2.2f, CBehaviour::VEHICLE_IMPACT_FRONT},
        {"wagon", 20.0f, 0.1f, CBehaviour::VEHICLE_IMPACT_REAR},
        {"wagon", 25.0f, -0.6f, CBehaviour::VEHICLE_IMPACT_LEFT},
        {"wagon", 25.0f, 1.5f, CBehaviour::VEHICLE_IMPACT_RIGHT},
        {"horse", 25.0f, 0.0f, CBehaviour::VEHICLE_IMPACT_RIGHT},
        {"horse", 25.0f, -0.01f, CBehaviour::VEHICLE_IMPACT_LEFT},
        {"wagon", 19.0f, PI_F, CBehaviour::IMPACT},
        {"tank", 80.0f, PI_F, CBehaviour::IMPACT},
        {"tank", 80.0f, 0.0f, CBehaviour::IMPACT},
    };
    float x = 10.0f;
    for (const TImpactCase& hit : cases) {
        // Each blow gets a fresh vehicle, so life and behaviour start anew. In steps of 8 the ten
        // stand from x = 18 to 90, within the grid.
        CVehicleInstance* vehicle = horse(x += 8.0f, 50.0f, hit.core);
        ASSERT_NE(vehicle, nullptr);
        vehicle->set_yaw(0.0f);
        vehicle->receiveDamage(hit.damage, hit.hitYaw, nullptr);
        EXPECT_EQ(behaviourOf(*vehicle), hit.behaviour) << hit.core << " " << hit.damage << " " << hit.hitYaw;
        // The kind of impact does not alter the damage: the tank plays a plain one at 80 and still
        // keeps just 20.
        EXPECT_FLOAT_EQ(vehicle->getLife(), 100.0f - hit.damage);
    }
}

// A horse is long and narrow: at its flank its body lies well inside its
// collision circle. A swordsman who comes up to the flank of a ridden horse
// standing a little higher on a slope stands where the middle of his reach
// band puts him, and his swings there land on the horse's body.
TEST_F(VehiclesTest, ASwordsmanAtAHorsesFlankReachesItsBody)
{
    // The swings drawn do not depend on what the cases before drew.
    seedRandom(1);
    ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
    CVehicleInstance* mount = horse(50, 50);
    mount->set_yaw(0.0f);
    mount->set_position(TPoint(50, 0.3f, 50));
    CUnitInstance* rider = soldier(45, 45);
    ASSERT_NE(mount->attach(*rider), nullptr);
    army->createSquadron("raiders", 1, false, false);
    CUnitInstance* swordsman = soldier(56, 50);
    swordsman->equip_weapons("sword,shield");
    // Under SLAVE none of the three picks its own orders, so the swordsman stays where the test
    // puts him and swings when told.
    for (CUnitInstance* unit : {swordsman, rider, static_cast<CUnitInstance*>(mount)})
        unit->set_director(CUnitDirector::SLAVE);
    // The enemy given is the rider, but the one kept is the horse. The checks on life below
    // therefore look at the horse.
    swordsman->setEnemy(rider);
    ASSERT_EQ(swordsman->getEnemy(), mount) << "a sword cannot reach a rider: it strikes at the horse";
    CWeaponController& sword = *swordsman->getWeaponController();
    ASSERT_STREQ(sword.getTypeName(), "sword");
    // The weapon itself says where it wants to stand. Putting the swordsman straight there leaves
    // out the walk and tests exactly that spot and facing.
    const TDestination approach = sword.getPursuitDestination();
    swordsman->set_position(approach.loc);
    swordsman->set_yaw(approach.yaw);
    swordsman->stopAtCurrentPosition(10.0f);
    ASSERT_TRUE(sword.canAttack()) << "in the middle of his reach band";
    const float fullLife = mount->getLife();
    // Up to four swings, ended by the first that costs life. A swing gets at most 50 frames of
    // 0.1, or 5 seconds, so one that never finishes cannot hang the test.
    for (int swing = 0; swing < 4 && mount->getLife() >= fullLife; ++swing) {
        sword.startAttack(0);
        ASSERT_TRUE(swordsman->isAttacking());
        for (int frame = 0; frame < 50 && swordsman->isAttacking(); ++frame) {
            for (CUnitInstance* unit : {swordsman, static_cast<CUnitInstance*>(mount)})
                unit->update(0.1f);
            // Advanced together with the units, by the same step, so that whatever a swing has
            // queued there can take place.
            if (CSequencer* sequencer = game->getSequencer())
                sequencer->update(0.1f);
        }
    }
    const float apart = swordsman->getContactCentre().distancexz(mount->getContactCentre());
    EXPECT_LT(mount->getLife(), fullLife) << "standing " << apart << " from the horse's centre";
}

TEST_F(VehiclesTest, AVehicleKilledByABlowNamesItsKillerAndImmortalOnesTakeNone)
{
    CVehicleInstance* mount = horse(50, 50, "wagon");
    CUnitInstance* attacker = soldier(60, 60);
    // 150 against a life of 100 leaves 0, not -50.
    mount->receiveDamage(150.0f, 0.0f, attacker);
    EXPECT_FLOAT_EQ(mount->getLife(), 0.0f);
    EXPECT_TRUE(mount->has_died());
    EXPECT_EQ(mount->getKiller(), attacker);

    // Immortality belongs to the squadron, and the next horse joins the guard, so it is covered
    // without a flag of its own.
    guard->isImmortal = true;
    CVehicleInstance* immortal = horse(30, 30, "wagon");
    immortal->receiveDamage(150.0f, 0.0f, attacker);
    EXPECT_FLOAT_EQ(immortal->getLife(), 100.0f);
}

TEST_F(VehiclesTest, AVehicleLeavingTheFightLetsItsRidersAndReservationsGo)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* rider = soldier();
    CUnitInstance* walker = soldier(60, 50);
    mount->attach(*rider);
    mount->reserve_unit_in_slot(*walker, 1);
    // Seated and reserved units are both let go. The walker must get his idle director back, or he
    // would go on waiting for orders from a vehicle that has left.
    mount->releaseCombatState();
    EXPECT_EQ(rider->get_vehicle(), nullptr);
    EXPECT_EQ(mount->get_reserved_unit_in_link(1), nullptr);
    EXPECT_EQ(walker->getDirectorType(), CUnitDirector::IDLE);
    EXPECT_TRUE(mount->is_neutral());
}

TEST_F(VehiclesTest, ALeavingRiderCallsTheLevelsHookWithTheVehicleAndTheUnit)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* rider = soldier();
    // The hook is an ordinary global function found by its name. It leaves both ids in a global
    // variable, where the test can read them afterwards.
    ASSERT_TRUE(run("function on_unit_detached_from_vehicle( vehicle, unit ) "
                    "detached = vehicle:get_net_id() .. ' ' .. unit:get_net_id() end"));
    mount->attach(*rider);
    mount->detach(*rider->getVehicleLink());
    // The seat is already empty, but the script has not run: detach() merely queues the call.
    // Running the queue by hand stands in for the next frame.
    EXPECT_EQ(lua("detached"), "nil") << "queued for the next frame";
    game->getScripter()->runQueuedScripts();
    EXPECT_EQ(lua("detached"), std::to_string(mount->get_net_id()) + " " + std::to_string(rider->get_net_id()));
}

TEST_F(VehiclesTest, ScriptsSeatUnitsChangeTheirSeatsAndTakeThemOff)
{
    CVehicleInstance* mount = horse(50, 50);
    CUnitInstance* rider = soldier();
    CUnitInstance* other = soldier(41, 40);
    // Scripts reach units by net id. The text is put in front of each call, so the unit is looked
    // up again every time.
    const std::string vehicle = "get_unit_by_id(" + std::to_string(mount->get_net_id()) + ")";
    const std::string unit = "get_unit_by_id(" + std::to_string(rider->get_net_id()) + ")";
    const std::string second = "get_unit_by_id(" + std::to_string(other->get_net_id()) + ")";
    ASSERT_TRUE(run(unit + ":attach_to_vehicle(" + vehicle + ")"));
    EXPECT_EQ(lua(unit + ":get_vehicle():get_links_count()"), "2");
    EXPECT_EQ(lua(unit + ":get_vehicle_link_id()"), "0");
    // The two sides come from different calls, so this also checks that Lua treats them as the
    // same unit.
    EXPECT_EQ(lua(vehicle + ":get_rider() == " + unit), "true");
    EXPECT_EQ(lua(vehicle + ":is_heavy_vehicle()"), "false");
    ASSERT_TRUE(run(unit + ":change_to_vehicle_slot(1)"));
    EXPECT_EQ(lua(unit + ":get_vehicle_link_id()"), "1");
    // A seat number that does not exist is no script error: the code runs through and the unit
    // stays where it was.
    ASSERT_TRUE(run(unit + ":change_to_vehicle_slot(-1)"));
    ASSERT_TRUE(run(unit + ":change_to_vehicle_slot(9)"));
    EXPECT_EQ(lua(unit + ":get_vehicle_link_id()"), "1") << "no such seat";
    EXPECT_EQ(lua(vehicle + ":get_unit_in_link(5)"), "nil");
    EXPECT_EQ(lua(vehicle + ":get_unit_in_link(1) == " + unit), "true");
    // To scripts attach() returns the number of the seat. It is 0 here because the first unit
    // moved to seat 1 before.
    EXPECT_EQ(lua(vehicle + ":attach(" + second + ")"), "0");
    ASSERT_TRUE(run(unit + ":detach_from_vehicle()"));
    EXPECT_EQ(lua(unit + ":get_vehicle()"), "nil");
    EXPECT_EQ(lua(unit + ":get_vehicle_link_id()"), "-1");
    ASSERT_TRUE(run(vehicle + ":reserve_unit_in_slot(" + unit + ", 1)"));
    EXPECT_EQ(lua(vehicle + ":get_reserved_unit_in_link(1) == " + unit), "true");
    // Seat 0 is occupied, and the reservation on seat 1 does not shut out the unit it was made
    // for. Mounting uses it up, so the seat has no reservation afterwards.
    EXPECT_EQ(lua(vehicle + ":attach(" + unit + ")"), "1") << "the unit takes the seat reserved for it";
    EXPECT_EQ(lua(vehicle + ":get_reserved_unit_in_link(1)"), "nil");
}

} // namespace

namespace {

// The ford's armies as the level reads them: each of the garrison's horses
// has its two riders at its side, and both mount as the level starts.
TEST(FordOfAshesRiders, EveryHorseAtTheFordIsMountedWhenTheLevelStarts)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
    CArmyManager& army = *CGame::instance()->getArmyManager();
    // The level has negative coordinates, so the grid reaches to both sides of the origin, unlike
    // the fixture's.
    army.getUnitGrid().init(TPoint(-200, 0, -200), TPoint(200, 0, 200), 40);
    // Templates come first, as the level's units are made from them.
    ASSERT_TRUE(army.parseFile("data/units/templates.xml"));
    ASSERT_TRUE(army.parseFile("data/Levels/ford_of_ashes/units.xml"));
    ASSERT_EQ(army.getLivingVehicles().size(), 2u);
    // Reading the level merely places the units. This call starts them, and with it the horses
    // gather the riders standing near them.
    army.launchUnits();
    // The list holds plain units, so each is cast before its seats can be asked for.
    for (CUnitInstance* unit : army.getLivingVehicles()) {
        auto* horse = dynamic_cast<CVehicleInstance*>(unit);
        ASSERT_NE(horse, nullptr);
        EXPECT_EQ(horse->getOccupiedLinkCount(), 2) << horse->get_net_id();
        ASSERT_NE(horse->get_rider(), nullptr);
        // The squadron's name shows that the horse took its intended riders and not just whoever
        // stood closest.
        EXPECT_EQ(horse->get_rider()->getSquadron()->get_name(), "ford_riders");
    }
    army.unload();
}

} // namespace

namespace {

bool vehiclesIsPlaying()
{
    // The top may be null while no state is on the stack, which counts as not playing.
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

// The ford in the real program: its horses stand behind the garrison with
// their riders in the saddle, drawn there (screenshots/ford_riders.tga).
TEST(FordOfAshesRiders, TheHorsesCarryTheirRidersInThePlayingLevel)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    CGame& game = *CGame::instance();
    // Started by script, so the level passes through the program's own loading and starting states
    // instead of being read by hand.
    ASSERT_TRUE(game.getScripter()->runString("net_start_server( \"data/Levels/ford_of_ashes/\", 1, \"skirmish\" )",
                                              "test"));
    // Runs frame by frame and stops as soon as the level plays; after 600 frames the check below
    // reports the state it is stuck in.
    for (int frame = 0; frame < 600 && !vehiclesIsPlaying(); ++frame) {
        harness.runFrames(1);
        // A campaign level waits for a key before it starts.
        const CGameState* top = game.getStateStack().top();
        // Tried at the end of every 60 frames (59, 119 and so on), but not while loading. The key
        // is held for two frames so that the program gets to see it pressed, then released for a
        // later try.
        if (frame % 60 == 59 && top && std::string(top->getName()) != "loading") {
            harness.pushKey(SDL_SCANCODE_SPACE, true);
            harness.runFrames(2);
            harness.pushKey(SDL_SCANCODE_SPACE, false);
        }
    }
    ASSERT_TRUE(vehiclesIsPlaying()) << game.getStateStack().top()->getName();
    // Points the camera at the spot behind the garrison, so that the picture taken at the end
    // shows the horses.
    ASSERT_TRUE(game.getScripter()->runString(
        "get_camera():look_at( TPoint( 60, 19, -100 ), TPoint( 60, 12, -88 ), 0 )", "test"));
    harness.runFrames(240);
    CArmyManager& army = *game.getArmyManager();
    ASSERT_EQ(army.getLivingVehicles().size(), 2u);
    for (CUnitInstance* unit : army.getLivingVehicles()) {
        auto* horse = dynamic_cast<CVehicleInstance*>(unit);
        ASSERT_NE(horse, nullptr);
        EXPECT_EQ(horse->getOccupiedLinkCount(), 2);
        for (int seat = 0; seat < horse->get_links_count(); ++seat) {
            const CUnitInstance* rider = horse->get_unit_in_link(seat);
            ASSERT_NE(rider, nullptr);
            // Height and distance are checked together: a rider left beside the horse fails the
            // first, one left hanging in the air elsewhere fails the second.
            EXPECT_GT(rider->get_position().y, horse->get_position().y + 0.5f) << "in the saddle, not on the ground";
            EXPECT_LT(std::hypot(rider->get_position().x - horse->get_position().x,
                                 rider->get_position().z - horse->get_position().z),
                      2.0f);
        }
    }
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    ASSERT_TRUE(harness.readFrame(pixels, width, height));
    // Does nothing if the folder is already there.
    std::filesystem::create_directories("screenshots");
    // The picture is for looking at and is not compared with anything. A pixel has 32 bits, so a
    // row takes width * 4 bytes.
    writeTGA("screenshots/ford_riders.tga", int(width), int(height), pixels.data(), 32, int(width * 4));
}

} // namespace
