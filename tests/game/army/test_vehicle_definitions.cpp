/*
 * Parses small vehicle texts with CVehicleManager and checks what is stored: angle units,
 * defaults, limits and what survives a bad element. The cases on texts build them with vehicles(),
 * hand them to read() and look the result up with cart(), so the definition under test has to be
 * named "cart". Manager and warning recorder are members of the fixture and therefore fresh for
 * each test. One case reads the game's own vehicles through load() instead of a text.
 */
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/army/VehicleManager.h"

namespace {

// Single precision, so angles computed from it carry rounding errors and are compared within a
// tolerance.
constexpr float kPi = 3.14159265358979f;

// A vehicles file of one definition with the attributes and link elements given.
std::string vehicles(const std::string& definition, const std::string& links = "")
{
    // The definition is pasted into the start tag as it is, so its attributes must come quoted.
    // Without links the result is a definition with no seats.
    return "<vehicles><vehicle_def " + definition + ">" + links + "</vehicle_def></vehicles>";
}

class VehicleDefinitionsTest : public ::testing::Test {
protected:
    // Bad definitions pass through here too: parse() has to return true for them. A failed
    // assertion leaves this helper but not the test that called it.
    void read(const std::string& text)
    {
        std::istringstream stream(text);
        ASSERT_TRUE(manager.parse(stream, "vehicles.xml"));
    }
    // Looks the definition up anew at each call. If it is missing, the test is marked as failed
    // and gets a default-made definition, a static one so that the reference stays valid, instead
    // of a null pointer to trip over.
    const TVehicleDefinition& cart()
    {
        const TVehicleDefinition* found = manager.getDefinition("cart");
        EXPECT_NE(found, nullptr);
        static const TVehicleDefinition none;
        return found ? *found : none;
    }

    // Declared before the manager, so it is constructed first and destroyed last.
    CWarningRecorder warnings;
    CVehicleManager manager;
};

TEST_F(VehicleDefinitionsTest, AnglesAreReadInDegreesAndKeptAsHalvesInRadians)
{
    read(vehicles("name=\"cart\" class=\"heavy_vehicle\" front_impact_angle=\"90\" rear_impact_angle=\"40\"",
                  "<link_def bone=\"Seat\" behaviours_config=\"rider\" shoot_yaw=\"180\" shoot_aperture=\"60\"/>"));
    // 90 degrees are pi / 2, kept as pi / 4 to either side; the 40 degrees behind become 20, which
    // is pi / 9. The shooting yaw is halved like the widths: 180 degrees end up as pi / 2.
    EXPECT_NEAR(cart().frontImpactAngle, kPi / 4, 1e-6f);
    EXPECT_NEAR(cart().rearImpactAngle, kPi / 9, 1e-6f);
    ASSERT_EQ(cart().links.size(), 1u);
    EXPECT_NEAR(cart().links[0].shootYaw, kPi / 2, 1e-6f);
    EXPECT_NEAR(cart().links[0].shootAperture, kPi / 6, 1e-6f);
    EXPECT_FALSE(cart().isLight());
    EXPECT_TRUE(warnings.warnings().empty());
}

TEST_F(VehicleDefinitionsTest, AbsentAttributesTakeTheirDefaults)
{
    read(vehicles("name=\"cart\" class=\"light_vehicle\"", "<link_def bone=\"Seat\" behaviours_config=\"rider\"/>"));
    EXPECT_NEAR(cart().frontImpactAngle, kPi / 3, 1e-6f) << "120 degrees, halved";
    // Half of -1 degree. An angular distance is never below zero, so none can lie within a
    // negative half width.
    EXPECT_NEAR(cart().rearImpactAngle, -kPi / 360, 1e-7f) << "no hit counts as a rear impact";
    EXPECT_FLOAT_EQ(cart().heavyImpactThreshold, 20.0f);
    EXPECT_FLOAT_EQ(cart().heavyImpactDamage, 20.0f);
    ASSERT_EQ(cart().links.size(), 1u);
    const TLinkDefinition& seat = cart().links[0];
    EXPECT_TRUE(seat.showPassengerWeapons);
    EXPECT_FALSE(seat.isPilot);
    EXPECT_FLOAT_EQ(seat.shootYaw, 0.0f);
    EXPECT_NEAR(seat.shootAperture, kPi, 1e-6f) << "all round";
    EXPECT_TRUE(cart().isLight());
}

TEST_F(VehicleDefinitionsTest, AThresholdAboveTheDamageIsLoweredToIt)
{
    read(vehicles("name=\"cart\" class=\"light_vehicle\" heavy_impact_threshold=\"30\" heavy_impact_damage=\"25\""));
    // The damage is the upper limit: 30 against 25 gives 25 for both, and the damage itself stays
    // as written.
    EXPECT_FLOAT_EQ(cart().heavyImpactThreshold, 25.0f);
    EXPECT_FLOAT_EQ(cart().heavyImpactDamage, 25.0f);
    EXPECT_TRUE(warnings.any("heavy_impact_threshold of vehicle_def 'cart' is greater than his heavy_impact_damage"));
}

// What a bad element reports and what is kept of it.
struct TBadDefinitionCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::string text;
    // May be a piece of the message, as the bare "front_impact_angle" is.
    const char* warning;
    size_t linksKept;
};

class VehicleBadDefinitions : public VehicleDefinitionsTest,
                              public ::testing::WithParamInterface<TBadDefinitionCase> {};

// Even the cases with a wrong class need the definition to survive, as cart() fails the test when
// it finds none.
TEST_P(VehicleBadDefinitions, AreReportedAndLoadingGoesOn)
{
    read(GetParam().text);
    EXPECT_TRUE(warnings.any(GetParam().warning)) << GetParam().warning;
    EXPECT_EQ(cart().links.size(), GetParam().linksKept);
}

// A plain array: two of these or a literal cannot be joined with +, hence the std::string around
// one operand in the cases.
const char kSeat[] = "<link_def bone=\"Seat\" behaviours_config=\"rider\"/>";

// The counts tell what was dropped. A link without bone goes while its good neighbour stays, so
// two links give 1; a link without behaviours is reported but kept. The repeated definition has
// two seats against the first one's single seat, so 1 proves that the first was neither replaced
// nor extended.
INSTANTIATE_TEST_SUITE_P(
    Cases, VehicleBadDefinitions,
    ::testing::Values(
        TBadDefinitionCase{"UnknownClass", vehicles("name=\"cart\" class=\"boat\"", kSeat),
                           "Attribute class on vehicle_def must be 'light_vehicle' or 'heavy_vehicle'", 1},
        TBadDefinitionCase{"NoClass", vehicles("name=\"cart\"", kSeat),
                           "Attribute class on vehicle_def must be 'light_vehicle' or 'heavy_vehicle'", 1},
        TBadDefinitionCase{"LinkWithoutBone",
                           vehicles("name=\"cart\" class=\"light_vehicle\"",
                                    std::string("<link_def behaviours_config=\"rider\"/>") + kSeat),
                           "link_def defined without name in vehicle_def 'cart'!! Ignoring definition...", 1},
        TBadDefinitionCase{"LinkWithoutBehaviours",
                           vehicles("name=\"cart\" class=\"light_vehicle\"", "<link_def bone=\"Seat\"/>"),
                           "link_def of vehicle_def has not defined attribute 'behaviours_config'", 1},
        TBadDefinitionCase{"SecondDefinitionOfTheName",
                           "<vehicles><vehicle_def name=\"cart\" class=\"light_vehicle\">" + std::string(kSeat) +
                               "</vehicle_def><vehicle_def name=\"cart\" class=\"heavy_vehicle\">" + kSeat + kSeat +
                               "</vehicle_def></vehicles>",
                           "vehicle_def 'cart' already defined!! Ignoring definition...", 1},
        TBadDefinitionCase{"AngleNotANumber",
                           vehicles("name=\"cart\" class=\"light_vehicle\" front_impact_angle=\"wide\"", kSeat),
                           "front_impact_angle", 1},
        TBadDefinitionCase{"InfiniteAngle",
                           vehicles("name=\"cart\" class=\"light_vehicle\" rear_impact_angle=\"inf\"", kSeat),
                           "attribute 'rear_impact_angle' of vehicle_def 'cart' is not a finite number", 1},
        TBadDefinitionCase{"ShootAngleNotANumber",
                           vehicles("name=\"cart\" class=\"light_vehicle\"",
                                    "<link_def bone=\"Seat\" behaviours_config=\"rider\" shoot_aperture=\"nan\"/>"),
                           "attribute 'shoot_aperture' of vehicle_def 'cart' is not a finite number", 1}),
    [](const ::testing::TestParamInfo<TBadDefinitionCase>& info) { return info.param.name; });

TEST_F(VehicleDefinitionsTest, NonFiniteValuesFallBackToTheirDefaults)
{
    // The words inf and nan can be read as floats, so being readable is not enough. A NaN also
    // compares false with everything, which means that a check such as threshold above damage
    // would let it pass.
    read(vehicles("name=\"cart\" class=\"light_vehicle\" front_impact_angle=\"inf\" rear_impact_angle=\"nan\" "
                  "heavy_impact_threshold=\"-inf\" heavy_impact_damage=\"nan\"",
                  "<link_def bone=\"Seat\" behaviours_config=\"rider\" shoot_yaw=\"inf\"/>"));
    EXPECT_NEAR(cart().frontImpactAngle, kPi / 3, 1e-6f);
    EXPECT_NEAR(cart().rearImpactAngle, -kPi / 360, 1e-7f);
    EXPECT_FLOAT_EQ(cart().heavyImpactThreshold, 20.0f);
    EXPECT_FLOAT_EQ(cart().heavyImpactDamage, 20.0f);
    // at() throws if the link was dropped, which fails the test instead of reading past the end.
    EXPECT_FLOAT_EQ(cart().links.at(0).shootYaw, 0.0f);
}

TEST_F(VehicleDefinitionsTest, LinksOutsideADefinitionAreIgnoredAndUnknownNamesReported)
{
    // One stray link comes before the definition and one after it. The second would land in cart
    // if the definition stayed open after its end tag.
    read("<vehicles><link_def bone=\"Loose\" behaviours_config=\"rider\"/>"
         "<vehicle_def name=\"cart\" class=\"light_vehicle\"/><link_def bone=\"After\" behaviours_config=\"rider\"/>"
         "</vehicles>");
    EXPECT_TRUE(cart().links.empty());
    // The lookup itself issues the warning, so it has to come before the check for it.
    EXPECT_EQ(manager.getDefinition("boat"), nullptr);
    EXPECT_TRUE(warnings.any("Vehicle def 'boat' is not declared"));
}

TEST_F(VehicleDefinitionsTest, TheGamesHorseHasAPilotSaddleAndAPassengerSeat)
{
    ASSERT_TRUE(manager.load());
    const TVehicleDefinition* horse = manager.getDefinition("horse");
    ASSERT_NE(horse, nullptr);
    EXPECT_TRUE(horse->isLight());
    ASSERT_EQ(horse->links.size(), 2u);
    // Links keep the order of the file, which makes seat 0 the saddle.
    EXPECT_TRUE(horse->links[0].isPilot);
    EXPECT_FALSE(horse->links[1].isPilot);
    EXPECT_TRUE(warnings.warnings().empty());
}

} // namespace
