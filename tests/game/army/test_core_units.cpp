/*
 * Checks how unit definitions in XML become core units, how weapon sets and bonuses follow the
 * props they name, and that what is written reads back the same. CCoreReader passes each unit_def
 * to readDefinition together with a prop manager and collects the accepted cores. CoreUnitTest
 * loads a small set of props first, because the definitions refer to them by name, and its read()
 * and readOne() wrap fragments into whole documents. Warnings are caught by a recorder set up
 * before the reading it watches. The last test uses the shared data files and creates and destroys
 * the game itself.
 */
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/XMLParser.h"
#include "game/GameFixture.h"
#include "game/army/CoreUnit.h"
#include "game/items/PropManager.h"
#include "game/army/UnitStats.h"

namespace {

// Reads the unit_def elements of a document into cores.
class CCoreReader : public CXMLParser {
public:
    explicit CCoreReader(const CPropManager& props) : props(props) {}
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        // Other elements, the root among them, are passed over without a message.
        if (name != "unit_def")
            return;
        CCoreUnit core;
        // A refused definition leaves no entry, so cores can be shorter than the list of elements;
        // the bad-number test counts on that.
        if (core.readDefinition(attributes, &props))
            cores.push_back(core);
    }

    // A reference, not a copy: the prop manager has to outlive the reader.
    const CPropManager& props;
    std::vector<CCoreUnit> cores;
};

class CoreUnitTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The numbers here are the source of the sums below. The bow has no attack of its own and
        // names the arrow as its projectile, and the claws name their left-hand half.
        std::istringstream document(
            "<props><one_hand name=\"sword\" attack=\"12\" defense=\"2\"/>"
            "<one_hand name=\"axe\" attack=\"20\" defense=\"0\"/>"
            "<shield name=\"shield\" protection_radius=\"0.6\" defense=\"10\"/>"
            "<spear name=\"spear\" attack=\"14\"/>"
            "<twin name=\"claws\" twin=\"claw\" attack=\"5\"/><one_hand name=\"claw\"/>"
            "<projectile name=\"arrow\" attack=\"9\"/>"
            "<long_distance name=\"bow\" projectile=\"arrow\" min_radius=\"5\" max_radius=\"50\"/></props>");
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against
        // half-loaded props.
        ASSERT_TRUE(props.parse(document, "props"));
    }
    std::vector<CCoreUnit> read(const std::string& elements)
    {
        CCoreReader reader(props);
        std::istringstream document("<units>" + elements + "</units>");
        // EXPECT rather than ASSERT, because googletest's ASSERT macros can't be used in a
        // function that returns a value.
        EXPECT_TRUE(reader.parse(document, "units"));
        return reader.cores;
    }
    CCoreUnit readOne(const std::string& attributes)
    {
        std::vector<CCoreUnit> cores = read("<unit_def name=\"u\" " + attributes + "/>");
        // A refused definition gives a default core, so the caller's checks fail on values instead
        // of front() being called on an empty vector.
        return cores.empty() ? CCoreUnit() : cores.front();
    }

    CPropManager props;
};

} // namespace

TEST_F(CoreUnitTest, DefaultsAndTheInitialWeaponSetFollowTheSetsNamed)
{
    const CCoreUnit plain = readOne("attack=\"7\"");
    const CUnitStats& stats = plain.getDefaultStats();
    EXPECT_EQ(stats.longDistanceAttack, 7.0f) << "the attack when not given";
    EXPECT_EQ(stats.life, 100.0f);
    EXPECT_EQ(stats.mana, 100.0f);
    EXPECT_EQ(stats.defenseRatio, 50);
    EXPECT_EQ(stats.maxAttackerSlots, 10);
    EXPECT_EQ(plain.maxObserverSlots, 10);
    EXPECT_EQ(plain.timeToSetInValhalla, 90.0f);

    // The set asked for gives way to the other when it names no weapons and the other does: asking
    // for 1 with just a sword in the short set gives 0. With both sets named, or neither, the
    // number is kept as given.
    const struct {
        const char* attributes;
        int initialSet;
    } cases[] = {
        {"short_weapon_set_name=\"sword\" initial_weapon_set=\"1\"", 0},
        {"long_weapon_set_name=\"bow\" initial_weapon_set=\"0\"", 1},
        {"short_weapon_set_name=\"sword\" long_weapon_set_name=\"bow\" initial_weapon_set=\"1\"", 1},
        {"initial_weapon_set=\"3\"", 3},
    };
    for (const auto& test : cases)
        EXPECT_EQ(readOne(test.attributes).getDefaultStats().currentWeaponSet, test.initialSet) << test.attributes;
    EXPECT_EQ(readOne("").makeUnitStats().currentWeaponSet, 3) << "a unit equips its set itself";
    // The core's 10 attacker slots are not carried into the stats a new unit starts with.
    EXPECT_EQ(readOne("").makeUnitStats().maxAttackerSlots, 0);
}

TEST_F(CoreUnitTest, InvalidRatiosAreReportedOnceAndTheDefinitionStillLoads)
{
    const char* const ratios[] = {"attack_ratio=\"0\" idle_ratio=\"0\" strafe_ratio=\"0\"", "defense_ratio=\"101\"",
                                  "orbit_ratio=\"-1\""};
    for (const char* attributes : ratios) {
        // A new recorder for each case, and the whole list is compared, so a second warning for
        // the same definition would fail the test as surely as none.
        CWarningRecorder warnings;
        EXPECT_EQ(read(std::string("<unit_def name=\"odd\" ") + attributes + "/>").size(), 1u) << attributes;
        EXPECT_EQ(warnings.all(), std::vector<std::string>{"CoreUnit 'odd' has all ratios to zero!!"}) << attributes;
    }
}

TEST_F(CoreUnitTest, WeaponSetsKeepWhatAFreshUnitCanTakeInTheOrderOfItsHands)
{
    // refused lists the exact warnings expected. The spear's shield is dropped without one, while
    // the mace, which is not among the props, is reported.
    const struct {
        const char* shortSet;
        const char* longSet;
        const char* expectedShort;
        const char* expectedLong;
        std::vector<std::string> refused;
    } cases[] = {
        {"sword,shield", "", "sword,shield", "", {}},
        {"shield,sword", "", "sword,shield", "", {}},
        {"spear,shield", "", "spear", "", {}},
        {"sword,mace", "", "sword", "", {"Can't equip prop 'mace'"}},
        {"claws", "", "claws", "", {}},
        {"", "bow,arrow", "", "arrow,bow", {}},
        {"", "arrow,bow", "", "arrow,bow", {}},
    };
    for (const auto& test : cases) {
        CWarningRecorder warnings;
        const CCoreUnit core = readOne(std::string("short_weapon_set_name=\"") + test.shortSet +
                                       "\" long_weapon_set_name=\"" + test.longSet + "\"");
        EXPECT_EQ(core.getDefaultStats().shortWeaponSet, test.expectedShort) << test.shortSet;
        EXPECT_EQ(core.getDefaultStats().longWeaponSet, test.expectedLong) << test.longSet;
        EXPECT_EQ(warnings.all(), test.refused) << test.shortSet << test.longSet;
    }
}

TEST_F(CoreUnitTest, EquippingASlotMovesTheBonusesOfItsProps)
{
    CUnitStats stats;
    // The current set has to be chosen before equipping, since it decides which list records the
    // props: the short one here, the long one for the archer below.
    stats.currentWeaponSet = CCoreUnit::SHORT_WEAPON_SET;
    stats.equipInSlot(CCoreUnit::RHAND, "sword", &props);
    // The axe takes the sword's place, so the sword's 12 attack and 2 defense come off before the
    // axe's 20 and 0 go on. Without that the attack would be 32.
    stats.equipInSlot(CCoreUnit::RHAND, "axe", &props);
    EXPECT_EQ(stats.attack, 20.0f) << "only the new prop's bonus";
    EXPECT_EQ(stats.defense, 0.0f);
    stats.equipInSlot(CCoreUnit::SHIELD, "shield", &props);
    EXPECT_EQ(stats.defense, 0.0f) << "a shield gives no bonus";
    EXPECT_EQ(stats.shortWeaponSet, "axe,shield");
    // The claws replace the axe, and the shield disappears from the list too, although no call
    // here removes it.
    stats.equipInSlot(CCoreUnit::RHAND, "claws", &props);
    stats.equipInSlot(CCoreUnit::LHAND, "claw", &props);
    EXPECT_EQ(stats.shortWeaponSet, "claws") << "twins list the right hand only";

    CUnitStats archer;
    archer.currentWeaponSet = CCoreUnit::LONG_WEAPON_SET;
    // The 9 is the arrow's attack. It goes to longDistanceAttack, so the plain attack stays at 0.
    archer.equipInSlot(CCoreUnit::LHAND, "bow", &props);
    EXPECT_EQ(archer.longDistanceAttack, 9.0f) << "a bow gives what it shoots";
    EXPECT_EQ(archer.attack, 0.0f);
    archer.unequipAll(&props);
    EXPECT_EQ(archer.longDistanceAttack, 0.0f);
    EXPECT_EQ(archer.weaponKind, CUnitStats::NO_WEAPON);
    EXPECT_EQ(archer.longWeaponSet, "");

    // The level is held between 0 and 2.
    const struct {
        int asked, kept;
    } levels[] = {{5, 2}, {-1, 0}, {1, 1}};
    for (const auto& test : levels) {
        stats.setExtraDamageLevel(test.asked);
        EXPECT_EQ(stats.extraDamageLevel, test.kept) << test.asked;
    }
}

TEST_F(CoreUnitTest, WrittenAndReadBackUnchangedWithItsNamesEscaped)
{
    // The tab and line break are given as character references because XML turns raw ones in an
    // attribute into spaces. The writer has to emit references too, or the category would come
    // back changed.
    const std::vector<CCoreUnit> cores =
        read("<unit_def name=\"a &quot;quoted&quot; &lt;name&gt; &amp; co\" category=\"tab&#9;line&#10;\" "
             "meshName=\"militia\" attack=\"12.5\" defense=\"3\" short_weapon_set_name=\"sword,shield\" "
             "morale_points=\"4\" answer_to_friendly_fire=\"1\" mass=\"2.25\" impact_level=\"1\"/>"
             "<unit_def name=\"hidden\" read_only=\"true\"/>");
    ASSERT_EQ(cores.size(), 2u);
    EXPECT_EQ(cores[0].name, "a \"quoted\" <name> & co");
    std::ostringstream written;
    for (const CCoreUnit& core : cores)
        core.write(written);
    EXPECT_EQ(written.str().find("hidden"), std::string::npos) << "a read-only core is not written";
    // The flag was read as "1" and is written as "true", so the output can't be compared with the
    // source text; the end of the test compares the first writing with the second.
    EXPECT_NE(written.str().find("answer_to_friendly_fire=\"true\""), std::string::npos) << written.str();

    // write() puts out bare unit_def elements, and read() supplies the root they need. One core
    // comes back, as the read-only one was left out.
    const std::vector<CCoreUnit> again = read(written.str());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, cores[0].name);
    EXPECT_EQ(again[0].category, "tab\tline\n");
    std::ostringstream rewritten;
    again[0].write(rewritten);
    EXPECT_EQ(rewritten.str(), written.str());
}

TEST_F(CoreUnitTest, ADefinitionWithABadNumberIsSkipped)
{
    CWarningRecorder warnings;
    // A word for life and a fraction for level each cost their own definition, not the document:
    // parsing still succeeds and c is kept.
    EXPECT_TRUE(read("<unit_def name=\"a\" life=\"lots\"/><unit_def name=\"b\" level=\"1.5\"/>"
                     "<unit_def name=\"c\" lhand=\"sword\"/>")
                    .size() == 1);
    EXPECT_TRUE(warnings.any("unit_def 'a' has a bad number in 'life'"));
    EXPECT_TRUE(warnings.any("unit_def 'b' has a bad number in 'level'"));
}

TEST_F(CoreUnitTest, TheStatisticsStatusIsWrittenAndReadBack)
{
    CUnitStats stats;
    // Values such as 42.5 and 1.5 are exact in binary, so the checks below can compare floats for
    // equality after a trip through text.
    stats.life = 42.5f;
    stats.mana = 7.0f;
    stats.shortWeaponSet = "sword,\"shield\"";
    stats.longWeaponSet = "bow";
    stats.level = 3;
    stats.magicShieldRadius = 1.5f;
    std::ostringstream written;
    stats.writeStatus(written);

    // Reads whatever element arrives, without looking at its name. The stats used inside are the
    // struct's own member, since a local class can't use the variables of the function around it.
    struct CStatusReader : CXMLParser {
        void startElement(const std::string&, const CXMLAttributes& attributes) override { stats.readStatus(attributes); }
        CUnitStats stats;
    } reader;
    std::istringstream document(written.str());
    ASSERT_TRUE(reader.parse(document, "status")) << written.str();
    EXPECT_EQ(reader.stats.life, 42.5f);
    EXPECT_EQ(reader.stats.shortWeaponSet, "sword,\"shield\"");
    EXPECT_EQ(reader.stats.level, 3);
    EXPECT_TRUE(reader.stats.hasMagicShield());
}

// The unit templates the levels share, against the armies' props file.
TEST(UnitTemplates, EveryCoreUnitOfTheTemplatesReadsAndCarriesItsWeapons)
{
    CGame::createInstance();
    CGame::instance()->init(nullptr);
    CPropManager props;
    ASSERT_TRUE(props.loadFile("data/geometry/items/props.xml"));
    // Set up after the props are loaded, so just the warnings from reading the templates count.
    CWarningRecorder warnings;
    CCoreReader reader(props);
    ASSERT_TRUE(reader.parseFile("data/units/templates.xml"));
    // googletest evaluates the streamed message on failure alone, so front() is not reached while
    // the list is empty.
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
    const struct {
        const char* name;
        const char* shortSet;
        const char* longSet;
        int initialSet;
    } expected[] = {{"soldier", "sword,shield", "", 0},
                    {"hero", "sword,shield", "", 0},
                    {"spearman", "spear", "", 0},
                    {"archer", "sword", "arrow,bow", 1},
                    {"druid", "staff", "", 0},
                    {"hedge_witch", "staff", "", 0},
                    {"wizard", "staff", "", 0},
                    {"horse", "", "", 0}};
    // The loop pairs cores and rows by index, so the counts must agree first. A unit added to the
    // templates needs its row here at the same position.
    ASSERT_EQ(reader.cores.size(), std::size(expected));
    for (size_t i = 0; i < reader.cores.size(); ++i) {
        const CCoreUnit& core = reader.cores[i];
        EXPECT_EQ(core.name, expected[i].name);
        // A template must be read-only, which keeps write() from putting it out with the other
        // cores.
        EXPECT_TRUE(core.readOnly) << core.name;
        EXPECT_EQ(core.getDefaultStats().shortWeaponSet, expected[i].shortSet) << core.name;
        EXPECT_EQ(core.getDefaultStats().longWeaponSet, expected[i].longSet) << core.name;
        EXPECT_EQ(core.getDefaultStats().currentWeaponSet, expected[i].initialSet) << core.name;
    }
    CGame::destroyInstance();
}
