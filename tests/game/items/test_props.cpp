/*
 * Reads prop definitions from XML and checks what they turn into: defaults by kind, derived
 * values, warnings about bad elements and lists of names by condition. Documents go through the
 * fixture's own prop manager, which starts empty for each test, and the props are then looked up
 * by name. A warning recorder has to exist before the parse whose reports it should catch. The
 * last tests do without a manager and check index strips, batch sizes and the loft directly on
 * CProp.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/VStrings.h"
#include "game/GameFixture.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"

namespace {

// Props read without an engine: meshes are checked on disk but not loaded.
class PropsTest : public GameFixture {
protected:
    bool read(const std::string& document)
    {
        std::istringstream stream(document);
        return props.parse(stream, "props");
    }
    // Copies the manager's own list type into a standard vector so that it can be compared with a
    // literal list.
    std::vector<std::string> names(int condition) const
    {
        const VStrings found = props.getPropNamesBy(condition);
        return {found.begin(), found.end()};
    }

    CPropManager props;
};

} // namespace

TEST_F(PropsTest, TheArmiesPropsFileReadsEveryWeaponAndTheHerb)
{
    CWarningRecorder warnings;
    ASSERT_TRUE(props.loadFile("data/geometry/items/props.xml"));
    // Warnings are allowed only if they come from the absent engine; one about the file's contents
    // fails the test and is printed.
    for (const std::string& text : warnings.all())
        EXPECT_NE(text.find("CManagedResource"), std::string::npos) << "only the missing engine is noted: " << text;
    const struct {
        const char* name;
        int kind;
        const char* mesh;
    } expected[] = {{"arrow", CProp::PROJECTILE, "arrow"}, {"bow", CProp::LONG_DISTANCE, "bow"},
                    {"shield", CProp::SHIELD, "shield"},   {"spear", CProp::SPEAR, "spear"},
                    {"sword", CProp::ONE_HAND, "sword"},   {"staff", CProp::TWO_HANDS, "staff"},
                    {"healing_herb", CProp::ENERGY, "herb"}};
    // The count is compared as well as the names, so a prop added to the file has to be added to
    // this table.
    ASSERT_EQ(props.getProps().size(), std::size(expected));
    for (const auto& test : expected) {
        const CProp* prop = props.findProp(test.name);
        ASSERT_NE(prop, nullptr) << test.name;
        EXPECT_EQ(prop->kind, test.kind) << test.name;
        EXPECT_EQ(prop->meshName, test.mesh) << "the mesh's file title";
    }
    // The bow refers to its projectile by name, and that name is the arrow's entry in the same
    // file.
    EXPECT_EQ(props.findProp("bow")->longDistance.projectile, "arrow");
    EXPECT_TRUE(props.findProp("shield")->use_emblem);
    // The arrow is the one prop left out, as a projectile is not picked up. The names come sorted
    // and not in the order of the file.
    EXPECT_EQ(names(CPropManager::PICKABLES),
              (std::vector<std::string>{"bow", "healing_herb", "shield", "spear", "staff", "sword"}));
}

TEST_F(PropsTest, DefaultsFollowTheKindAndTheOtherValuesRead)
{
    ASSERT_TRUE(read("<props color0=\"1.2 -0.3 0.5 1\">"
                     "<long_distance name=\"bow\" min_radius=\"4\" max_radius=\"40\" accuracy_error=\"0.5\"/>"
                     "<shield name=\"board\" protection_radius=\"2\"/>"
                     "<one_hand name=\"knife\"/>"
                     "<energy name=\"potion\" life=\"25\" mana=\"5\"/>"
                     "<support name=\"rack\"/>"
                     "</props>"));
    // None of the values checked on the bow is in the document. The moving error and the two loft
    // distances are taken from attributes that are, and the others are fixed defaults.
    const CProp& bow = *props.findProp("bow");
    EXPECT_EQ(bow.longDistance.accuracy_error_moving, 0.5f) << "the accuracy error";
    EXPECT_EQ(bow.longDistance.distance_min_loft, 4.0f) << "the range minimum";
    EXPECT_EQ(bow.longDistance.distance_max_loft, 40.0f) << "the range maximum";
    EXPECT_EQ(bow.longDistance.min_loft, 1.0f);
    EXPECT_EQ(bow.longDistance.max_loft, 10.0f);
    EXPECT_EQ(bow.longDistance.overture_angle, 360.0f);
    EXPECT_EQ(bow.longDistance.speed, 0.0f) << "the file's default, not the constructor's";
    const CProp& board = *props.findProp("board");
    EXPECT_EQ(board.shield.protection_radius, 2.0f);
    // The square is worked out while reading: 2 * 2 = 4. Whoever changes the radius later has to
    // change both fields.
    EXPECT_EQ(board.shield.protection_radius2, 4.0f);
    EXPECT_EQ(board.projectile.life_time_particles_after_hit, 0.7f) << "a field of another kind keeps its start";

    // The default number of slots depends on the kind alone, since no element here names one: a
    // bow needs 1, a one-handed weapon 5 and the other three none.
    const struct {
        const char* name;
        int requiredSlots;
    } slots[] = {{"bow", 1}, {"board", 0}, {"knife", 5}, {"potion", 0}, {"rack", 0}};
    for (const auto& test : slots)
        EXPECT_EQ(props.findProp(test.name)->required_slots, test.requiredSlots) << test.name;
    EXPECT_EQ(props.findProp("potion")->getBonus().life, 25.0f);
    const TPropTrail& trail = props.findProp("knife")->trail;
    // The colour stands on the root element and reaches the knife's trail from there. Its four
    // parts are held between 0 and 1 and packed with alpha on top: FF for alpha, then FF, 00 and
    // 80 for red, green and blue.
    EXPECT_EQ(trail.colours[0], 0xFFFF0080u) << "1.2 gives 255, -0.3 gives 0, 0.5 gives 128";
    EXPECT_EQ(trail.maxSamples, 50);
    EXPECT_FLOAT_EQ(trail.sampleTime, 0.02f);
    EXPECT_FLOAT_EQ(trail.maxSampleLifeTime, 0.5f);
}

TEST_F(PropsTest, BadElementsAreReportedAndSkippedAndTheRestIsRead)
{
    CWarningRecorder warnings;
    // Nearly every element has a fault of its own, and still the parse succeeds: a bad element
    // costs at most itself, never the document.
    ASSERT_TRUE(read("<props>"
                     "<one_hand mesh=\"sword.imesh\"/>"
                     "<one_hand name=\"sword\"/>"
                     "<one_hand name=\"sword\" attack=\"99\"/>"
                     "<laser name=\"ray\"/>"
                     "<spear name=\"pike\" mesh=\"no_such_pike.imesh\"/>"
                     "<spear name=\"lance\" mesh=\"../../../../etc/passwd\"/>"
                     "<two_hands name=\"axe\" attack=\"lots\"/>"
                     "<two_hands name=\"maul\" required_slots=\"99999999999\"/>"
                     "<twin name=\"left\" twin=\"right\"/><twin name=\"right\" twin=\"left\"/>"
                     "<shield name=\"bare\"/>"
                     "<long_distance name=\"bow\" attack=\"3\" defense=\"1\"/>"
                     "</props>"));
    const char* const reported[] = {
        "Attribute 'name' on all props is required!!",
        "Prop 'sword' already defined!!",
        "unknown prop kind 'laser'",
        "'no_such_pike.imesh', which is not there",
        "prop 'axe' has a bad number in 'attack'",
        "prop 'maul' has a bad number in 'required_slots'",
        "Weapon left uses twin weapon right not yet declared",
        "Shield 'bare' has no 'protection_radius' attribute",
        "'Attack' defined in long distance prop 'bow'! It is not used!",
        "'Defense' defined in long distance prop 'bow'! It is not used!",
    };
    for (const char* text : reported)
        EXPECT_TRUE(warnings.any(text)) << text;
    // The order of the elements decides this: left is read while right is still unknown, but when
    // right is read left is already there.
    EXPECT_FALSE(warnings.any("Weapon right uses twin weapon left")) << "left was declared before";
    // A mesh path that climbs out of the game folder costs the lance its place, while a file that
    // is merely missing only earns the pike a warning.
    EXPECT_TRUE(warnings.any("outside the game folder")) << "the lance's mesh";
    EXPECT_TRUE(warnings.any("prop 'lance' skipped"));
    // Six of the twelve elements are left. The nameless one, the second sword, the ray, the lance,
    // the axe and the maul are dropped.
    EXPECT_EQ(names(CPropManager::ALL), (std::vector<std::string>{"bare", "bow", "left", "pike", "right", "sword"}))
        << "the pike's mesh is only missing";
    // The second sword sets attack to 99, so a 0 here shows that nothing of it was merged into the
    // first.
    EXPECT_EQ(props.findProp("sword")->attack, 0.0f) << "the first definition stays";
    EXPECT_EQ(props.findProp("left")->twin, "right") << "stored though declared later";
    EXPECT_EQ(props.findProp("bow")->attack, 3.0f) << "kept as read";
}

TEST_F(PropsTest, NamesByConditionInNameOrder)
{
    // One prop of each kind, named by a single letter and listed out of order, so that the
    // expected lists also prove the sorting.
    ASSERT_TRUE(read("<props><shield name=\"s\" protection_radius=\"1\"/><one_hand name=\"o\"/>"
                     "<two_hands name=\"t\"/><spear name=\"p\"/><twin name=\"w\"/><long_distance name=\"b\"/>"
                     "<projectile name=\"a\"/><energy name=\"e\"/><trigger name=\"g\"/></props>"));
    const struct {
        int condition;
        std::vector<std::string> names;
    } cases[] = {
        {CPropManager::ONE_HAND, {"o"}},
        {CPropManager::BOWS, {"b"}},
        {CPropManager::PROJECTILES, {"a"}},
        {CPropManager::SHORT_WEAPONS, {"o", "p", "s", "t", "w"}},
        {CPropManager::PICKABLES, {}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(names(test.condition), test.names) << test.condition;
    CWarningRecorder warnings;
    // No condition has the number 10, so no prop matches and the result is an empty list.
    EXPECT_TRUE(names(10).empty());
    // Each prop refuses the condition with the same text: reported once, its
    // repeats within the second counted.
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"Invalid prop condition 10"});
    // The random choice returns null when there is nothing to choose from, so callers have to
    // check for it.
    EXPECT_EQ(props.getRandomProp(), nullptr) << "nothing has a mesh, so nothing is pickable";
}

TEST(PropGeometry, CopiesOfTheStripHaveAnEvenLengthAndJoinWithoutTurning)
{
    // The two strips differ in length, one odd and one even, because the padding at the end
    // depends on it.
    const uint16_t odd[] = {3, 4, 5, 6, 7};
    const uint16_t even[] = {3, 4, 5, 6, 7, 8};
    // Two extra 3s lead in, and the last index is repeated once after an odd strip or twice after
    // an even one, giving 8 and 10. Repeated indices make triangles without area that join the
    // copies. The triangles of a strip alternate in winding, so an odd length would turn the next
    // copy inside out.
    EXPECT_EQ(CProp::copyStrip(odd, 5), (std::vector<uint16_t>{3, 3, 3, 4, 5, 6, 7, 7}));
    EXPECT_EQ(CProp::copyStrip(even, 6), (std::vector<uint16_t>{3, 3, 3, 4, 5, 6, 7, 8, 8, 8}));
    const struct {
        // The number of copies does not grow in proportion to the registers: 80 give 13, and more
        // than three times as many give just 20. With 5 there is no room for even one copy, so the
        // result can be 0.
        int registers, copies;
    } budgets[] = {{256, 20}, {80, 13}, {12, 2}, {5, 0}};
    for (const auto& test : budgets)
        EXPECT_EQ(CProp::instancesPerDraw(test.registers), test.copies) << test.registers;
}

TEST(PropGeometry, TheLoftGrowsWithTheDistanceBetweenItsTwoDistances)
{
    CProp bow;
    bow.longDistance.min_loft = 1.0f;
    bow.longDistance.max_loft = 9.0f;
    bow.longDistance.distance_min_loft = 10.0f;
    bow.longDistance.distance_max_loft = 50.0f;
    const struct {
        // Between the two distances the loft rises in a straight line: 30 is halfway from 10 to
        // 50, so it is 1 + 0.5 * 8 = 5. Outside them it stays at the nearer end, 1 or 9.
        float distance, loft;
    } cases[] = {{0.0f, 1.0f}, {10.0f, 1.0f}, {30.0f, 5.0f}, {50.0f, 9.0f}, {80.0f, 9.0f}};
    for (const auto& test : cases)
        EXPECT_FLOAT_EQ(bow.getLoft(test.distance), test.loft) << test.distance;
    // With both distances at 10 the share of the way would be 20 divided by 0, so this case has to
    // be caught before the division.
    bow.longDistance.distance_max_loft = 10.0f;
    EXPECT_FLOAT_EQ(bow.getLoft(30.0f), 1.0f) << "no span between the distances: the lower loft";
}
