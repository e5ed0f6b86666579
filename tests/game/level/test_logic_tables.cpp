// The data tables a level's logic includes, read from text: magic, combo
// tables, impact reactions, shortcuts, and the level objects' sections.

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/XMLSectionCopy.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ComboTestModel.h"
#include "game/combat/ImpactTable.h"
#include "game/combat/MagicManager.h"
#include "game/waypoints/PolygonShape.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// Any reader with a parse(stream, name) method fits. The reader comes in by reference and is not
// reset here, so a test that calls this twice on one object sees how the second text combines with
// what the first one left.
template <typename TReader>
bool read(TReader& reader, const std::string& text)
{
    std::istringstream stream(text);
    return reader.parse(stream, "test");
}

// Returns the writer's whole output as one string, so a test can compare a section character by
// character, whitespace and attribute order included.
template <typename TWriter>
std::string written(const TWriter& writer)
{
    std::ostringstream stream;
    writer.write(stream);
    return stream.str();
}

} // namespace

// Radii pass down three layers: the magic_table element, then the model's spells element, then the
// single spell. Each layer overrides only the attributes it names.
TEST(MagicTables, RadiiFlowFromTableToSpellsAndSpellsAddUp)
{
    CMagicManager magic;
    // For druid, min_orbit_radius 2 and max_radius 9 come from the magic_table, while min_radius 1
    // comes from the spells element. No layer gives max_orbit_radius, so it must come out as the
    // built-in 5. The stray spell stands after the closing spells tag, to show that the druid's
    // model name does not carry over to it.
    ASSERT_TRUE(read(magic, "<magic><magic_table min_orbit_radius=\"2\" max_radius=\"9\"/>"
                            "<spells model=\"druid\" min_radius=\"1\" invocation_particles=\"glow\">"
                            "<spell name=\"b\" keys=\"up-down\" mana_cost=\"12.5\" invocation_time_multiplier=\"3\"/>"
                            "<spell name=\"a\" max_radius=\"4\" level_required=\"2\" uses_target_point=\"yes\"/>"
                            "</spells><spell name=\"stray\"/></magic>"));
    const TMagicTable* druid = magic.findTable("druid");
    // The ASSERT form ends the test here on failure, which matters because the following lines
    // dereference the pointer.
    ASSERT_NE(druid, nullptr);
    EXPECT_FLOAT_EQ(druid->radii.min_orbit_radius, 2.0f);
    EXPECT_FLOAT_EQ(druid->radii.max_orbit_radius, 5.0f) << "the table's default";
    EXPECT_FLOAT_EQ(druid->radii.min_radius, 1.0f);
    EXPECT_FLOAT_EQ(druid->radii.max_radius, 9.0f);
    EXPECT_EQ(druid->invocation_particles, "glow");
    ASSERT_EQ(druid->spells.size(), 2u) << "a spell outside any model's element is not the druid's";
    ASSERT_NE(magic.findTable(""), nullptr) << "it goes to the table of no model";
    EXPECT_EQ(magic.findTable("")->spells.count("stray"), 1u);
    const CSpellDef& b = druid->spells.at("b");
    EXPECT_EQ(b.keys, "up-down");
    EXPECT_FLOAT_EQ(b.mana_cost, 12.5f);
    // The text gives 3, which is read without failing the parse and limited to the upper bound of
    // 1.
    EXPECT_FLOAT_EQ(b.invocation_time_multiplier, 1.0f) << "clamped into 0..1";
    EXPECT_FLOAT_EQ(b.min_radius, 1.0f) << "the model's radii when the spell has none";
    const CSpellDef& a = druid->spells.at("a");
    EXPECT_FLOAT_EQ(a.max_radius, 4.0f);
    EXPECT_EQ(a.level_required, 2);
    EXPECT_TRUE(a.uses_target_point);

    // The same manager is read into again without a clear, so druid holds b, a and the new c.
    ASSERT_TRUE(read(magic, "<magic><spells model=\"druid\"><spell name=\"c\"/></spells></magic>"));
    EXPECT_EQ(magic.findTable("druid")->spells.size(), 3u) << "reading adds to what is loaded";
    magic.clear();
    EXPECT_EQ(magic.findTable("druid"), nullptr);
}

TEST(ComboTables, ChainsByModelAndWeaponWithTheirReports)
{
    // The model supplies the animation names the table may refer to, and its id() gives the
    // numbers that the parsed steps are compared with below.
    const CComboTestModel militia("militia", {"cut", "hop", "x", "y"});
    CComboManager combos = militia.makeReader();
    CWarningRecorder warnings;
    // The first change_to_attack sits outside any model and must not end up among militia's steps.
    // The two idle elements and the two attacks named cut are deliberate duplicates: idle steps
    // accumulate, whereas a repeated attack starts afresh, and both cases raise a warning.
    ASSERT_TRUE(read(combos, "<combo_table><change_to_attack button=\"fire1\"/>"
                             "<model name=\"militia\" weapon_config=\"sword\">"
                             "<idle><change_to_attack button=\"fire1\" new_attack=\"cut\"/></idle>"
                             "<idle><change_to_attack button=\"dbl-back\" new_attack=\"hop\"/></idle>"
                             "<attack name=\"cut\" can_move_after=\"0.6\">"
                             "<change_to_attack start=\"0.2\" end=\"0.5\" button=\"front\" new_attack=\"x\" "
                             "new_attack_facing=\"y\"/></attack>"
                             "<attack name=\"cut\"/>"
                             "</model></combo_table>"));
    EXPECT_TRUE(warnings.any("attacks for idle already defined"));
    EXPECT_TRUE(warnings.any("attacks for animation 'cut' already defined"));
    // The lookup key is the model name and the weapon config joined by a hyphen.
    const TComboTable* table = combos.findTable("militia-sword");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->hasIdle);
    ASSERT_EQ(table->idle.steps.size(), 2u) << "a second idle adds to the first";
    EXPECT_EQ(table->idle.steps[0].button, COMBO_FIRE1);
    EXPECT_EQ(table->idle.steps[0].new_attack, militia.id("cut"));
    EXPECT_EQ(table->idle.steps[0].new_attack_facing, militia.id("cut")) << "facing falls back on the attack";
    EXPECT_EQ(table->idle.steps[1].button, COMBO_DBL_BACK);
    // Both cut elements share one animation id and therefore one entry. The targets x and y get no
    // entries of their own.
    ASSERT_EQ(table->attacks.size(), 1u);
    EXPECT_TRUE(table->attacks.at(militia.id("cut")).steps.empty())
        << "the later attack replaces the earlier, steps included";
    // The second cut has no can_move_after, so the value falls back to -1 and the earlier 0.6 does
    // not survive.
    EXPECT_FLOAT_EQ(table->attacks.at(militia.id("cut")).can_move_after, -1.0f);

    // Emptying the recorder makes sure the next check can only be met by a warning from the second
    // read.
    warnings.clear();
    ASSERT_TRUE(read(combos, "<combo_table><model name=\"militia\" weapon_config=\"sword\"/></combo_table>"));
    EXPECT_TRUE(warnings.any("Combo table for model 'militia' and weapon config 'sword' has already been defined"));
    EXPECT_FALSE(combos.findTable("militia-sword")->hasIdle) << "the table of the same key is replaced";
    EXPECT_EQ(CComboManager::modelTablePath("ogre"), "data/geometry/characters/ogre/combo_table.xml");
}

TEST(ImpactReactions, CellsLevelsAndBadReactions)
{
    CImpactTable impacts;
    CWarningRecorder warnings;
    // With levels="2" the valid levels are 0 and 1. The input mixes one good cell, one with an
    // unknown word and a missing attribute, a receiver level out of range and an attacker level
    // out of range. The parse still returns true, as these faults are reported as warnings.
    ASSERT_TRUE(read(impacts, "<impacts levels=\"2\"><attacker level=\"1\">"
                              "<receiver level=\"0\" attacking=\"heavy\" defending=\"light\" idle=\"medium\"/>"
                              "<receiver level=\"1\" attacking=\"huge\" idle=\"light\"/>"
                              "<receiver level=\"2\" attacking=\"light\" defending=\"light\" idle=\"light\"/>"
                              "</attacker><attacker level=\"5\"><receiver level=\"0\" attacking=\"light\" "
                              "defending=\"light\" idle=\"light\"/></attacker></impacts>"));
    // The attacker level comes first and the receiver level second.
    const TImpactCell* cell = impacts.getCell(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->attacking, IMPACT_HEAVY);
    EXPECT_EQ(cell->defending, IMPACT_LIGHT);
    EXPECT_EQ(cell->idle, IMPACT_MEDIUM);
    // A bad word costs only its own reaction: "huge" leaves attacking at nothing, while idle in
    // the same cell is still read as light.
    EXPECT_EQ(impacts.getCell(1, 1)->attacking, IMPACT_NOTHING);
    EXPECT_EQ(impacts.getCell(1, 1)->idle, IMPACT_LIGHT);
    EXPECT_TRUE(warnings.any("Attribute 'attacking' must be one of 'nothing', 'light', 'medium' or 'heavy'"));
    EXPECT_TRUE(warnings.any("Attribute 'defending' is mandatory when defining impact reactions"));
    EXPECT_TRUE(warnings.any("level 2 is outside the valid range: 0..1"));
    EXPECT_TRUE(warnings.any("level 5 is outside the valid range: 0..1"));
    // The receiver under attacker level 5 has a valid level 0 and says light, so a reader that
    // fell back to attacker 0 would show up here.
    EXPECT_EQ(impacts.getCell(0, 0)->attacking, IMPACT_NOTHING) << "a receiver without its attacker changes nothing";
    EXPECT_EQ(impacts.getCell(2, 0), nullptr);

    ASSERT_TRUE(read(impacts, "<impacts levels=\"3\"/>"));
    EXPECT_EQ(impacts.getCell(1, 0)->attacking, IMPACT_HEAVY) << "growing keeps the cells read";
    EXPECT_NE(impacts.getCell(2, 2), nullptr);
    warnings.clear();
    // The number still fits a signed 32-bit integer, so it is the table's own limit that is tested
    // and not a failed conversion. The read succeeds, and the size stays at the 3 set before.
    ASSERT_TRUE(read(impacts, "<impacts levels=\"2000000000\"/>"));
    EXPECT_TRUE(warnings.any("levels are more than"));
    EXPECT_EQ(impacts.getLevels(), 3) << "a table too large for any game is refused";
}

TEST(Volumes, SectionReadWrittenExactlyAndLookedUp)
{
    CVolumeManager volumes;
    CWarningRecorder warnings;
    // The gate definition omits its color and the last volume names a core that has no definition.
    // The first must be written back with a default color, the second must be dropped with a
    // warning.
    ASSERT_TRUE(read(volumes, "<volumes><volume_def name=\"gate\" category=\"zones\"/>"
                              "<volume_def name=\"ford\" category=\"\" color=\"4294901760\"/>"
                              "<volume core=\"gate\" position=\"1 2 3\" vmin=\"-1 0 -1\" vmax=\"1 5 1\"/>"
                              "<volume core=\"gate\" position=\"10 0 0\" vmin=\"-1 0 -1\" vmax=\"1 5 1\"/>"
                              "<volume core=\"moat\" position=\"0 0 0\"/></volumes>"));
    EXPECT_TRUE(warnings.any("The core volume 'moat' is not defined."));
    // Definitions come before instances, each in the order read, and whole numbers are written
    // without decimals.
    EXPECT_EQ(written(volumes), "<volumes>\n"
                                "  <volume_def name=\"gate\" category=\"zones\" color=\"2130739200\"/>\n"
                                "  <volume_def name=\"ford\" category=\"\" color=\"4294901760\"/>\n"
                                "  <volume core=\"gate\" position=\"1 2 3\" vmin=\"-1 0 -1\" vmax=\"1 5 1\"/>\n"
                                "  <volume core=\"gate\" position=\"10 0 0\" vmin=\"-1 0 -1\" vmax=\"1 5 1\"/>\n"
                                "</volumes>\n");
    CVolumeInstance* second = volumes.getVolume("gate", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->getPosition().x, 10.0f);
    // Indices count from zero within one core name, so gate's two instances are 0 and 1, and 2
    // gives null.
    EXPECT_EQ(volumes.getVolume("gate", 2), nullptr);
    // A negative index is not treated as out of range: it still yields an instance as long as the
    // core has some.
    EXPECT_NE(volumes.getVolume("gate", -1), nullptr);
    // Here the definition exists but nothing was placed from it, which also gives null.
    EXPECT_EQ(volumes.getVolume("ford", 0), nullptr);
    const CVolumeInstance* first = volumes.getVolume("gate", 0);
    // The bounds are relative to the position: at 1 2 3 with extents -1 to 1, the volume covers x
    // 0 to 2 and z 2 to 4. The point lies exactly on both upper limits, and its height of 500 is
    // far above the top at 2 + 5 = 7.
    EXPECT_TRUE(first->containsPoint(TPoint(2.0f, 500.0f, 4.0f), 0.0f)) << "a face counts, height does not";
    // Only x is outside, by 0.1; y and z are well within.
    EXPECT_FALSE(first->containsPoint(TPoint(2.1f, 2.0f, 3.0f), 0.0f));
    EXPECT_FALSE(first->isBlocking());
    EXPECT_EQ(first->getShapeKind(), COLLISION_SHAPE_VOLUME);
}

TEST(Waypoints, SectionRoundTripOrderAndPolygons)
{
    CWaypointManager waypoints;
    CWarningRecorder warnings;
    // Beta's yaw of 4 and id of 9 are chosen to be changed on reading or writing, and the ghost
    // flag has no definition to belong to.
    ASSERT_TRUE(read(waypoints,
                     "<waypoints><waypoint_def name=\"Beta\" category=\"c\" color=\"4294901760\" closed=\"1\"/>"
                     "<waypoint_def name=\"alpha2\" is_wall=\"1\" damages=\"1\"/>"
                     "<waypoint name=\"Beta\" position=\"0 7 0\" yaw=\"4\" id=\"9\" offset=\"1.5\"/>"
                     "<waypoint name=\"alpha2\" position=\"0 0 0\"/>"
                     "<waypoint name=\"alpha2\" position=\"10 0 0\"/>"
                     "<waypoint name=\"alpha2\" position=\"10 0 10\"/>"
                     "<waypoint name=\"ghost\" position=\"1 1 1\"/></waypoints>"));
    EXPECT_TRUE(warnings.any("Waypoint named 'ghost' not found!"));
    const std::string text = written(waypoints);
    // The yaw is brought into the range around zero: 4 - 2π = -2.28319. Ids are renumbered from 1
    // within each name, so Beta's 9 becomes 1. Flags are sorted by name, alpha2 before Beta,
    // although the definitions keep Beta first as in the input.
    EXPECT_EQ(text, "<waypoints>\n"
                    "\t<waypoint_def name=\"Beta\" category=\"c\" color=\"4294901760\" closed=\"1\" is_wall=\"0\" "
                    "damages=\"0\" bot_limiter=\"0\" />\n"
                    "\t<waypoint_def name=\"alpha2\" category=\"\" color=\"4294901760\" closed=\"0\" is_wall=\"1\" "
                    "damages=\"1\" bot_limiter=\"0\" />\n"
                    "\t<waypoint name=\"alpha2\" position=\"0 0 0\" yaw=\"0\" id=\"1\" offset=\"0\" />\n"
                    "\t<waypoint name=\"alpha2\" position=\"10 0 0\" yaw=\"0\" id=\"2\" offset=\"0\" />\n"
                    "\t<waypoint name=\"alpha2\" position=\"10 0 10\" yaw=\"0\" id=\"3\" offset=\"0\" />\n"
                    "\t<waypoint name=\"Beta\" position=\"0 7 0\" yaw=\"-2.28319\" id=\"1\" offset=\"1.5\" />\n"
                    "</waypoints>\n")
        << "letters ordered without case; without an engine's terrain to stand on a flag keeps its height";
    // The written text is already in normal form, so reading it into a fresh manager and writing
    // it again must change nothing.
    CWaypointManager again;
    ASSERT_TRUE(read(again, text));
    EXPECT_EQ(written(again), text);

    CWaypoint* beta = waypoints.getWaypoint("Beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(beta->getPoints().size(), 1u);
    // The flag's height 7 plus its offset 1.5 gives 8.5.
    EXPECT_FLOAT_EQ(beta->getPoints()[0].y, 8.5f) << "the point stands offset above its flag";
    EXPECT_FLOAT_EQ(beta->getLength(), 0.0f);
    // Two legs of 10 make 20. The path is not closed, so the diagonal back to the start is not
    // counted.
    EXPECT_FLOAT_EQ(waypoints.getWaypoint("alpha2")->getLength(), 20.0f);

    CPolygonShape polygon;
    waypoints.fillPolygon("alpha2", polygon);
    // Three points give three edges: the outline is closed for the polygon even though the
    // definition has closed="0".
    EXPECT_EQ(polygon.getEdges().size(), 3u);
    EXPECT_EQ(polygon.getName(), "alpha2");
    EXPECT_TRUE(polygon.isBlocking());
    // The polygon still holds alpha2's three edges, so this also checks that filling discards the
    // old outline when the new one has too few points.
    waypoints.fillPolygon("Beta", polygon);
    EXPECT_TRUE(polygon.getEdges().empty()) << "fewer than three points outline nothing";
}
