// Item definitions and the level's "items" section: reading, writing back,
// and what a broken section may not do.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/items/ItemsFixture.h"
#include "game/items/Prop.h"

TEST_F(ItemsTest, ADefinitionReadsItsDefaultsAndIsWrittenInItsOwnOrder)
{
    // The first definition gives nothing but a name and shows the defaults. The second spells its
    // booleans in three ways: "Yes" and "true" are read as true, "on" as false.
    ASSERT_TRUE(read("<items>"
                     "<item_def name=\"plain\"/>"
                     "<item_def name=\"flag\" category=\"points\" prop_name=\"sword\" mesh_name=\"sword\" type=\"3\""
                     " time_to_reborn=\"30\" time_to_refresh=\"-2\" time_to_take=\"1.5\" is_domination_point=\"Yes\""
                     " automatic_pick=\"on\" use_alpha_test=\"true\" on_pick_function_name=\"taken\"/>"
                     "</items>"));
    ASSERT_EQ(items.getCores().size(), 2u);
    const CCoreItem& plain = *items.findCore("plain");
    EXPECT_EQ(plain.getType(), CCoreItem::DO_NOTHING) << "a missing type reads as 0, not the constructor's DISAPPEAR";
    EXPECT_EQ(plain.getOnPickFunctionName(), "on_pick_item");
    EXPECT_EQ(plain.getCanStartToPickFunctionName(), "can_start_to_pick_item");
    EXPECT_FALSE(plain.hasMesh());

    const CCoreItem& flag = *items.findCore("flag");
    EXPECT_TRUE(flag.isDominationPoint());
    EXPECT_FALSE(flag.isAutomaticPick()) << "only the texts getBool knows are true";
    // A time above zero turns the feature on: 30 allows the rebirth, while -2 rules out the
    // refresh. The negative number is still kept and written back as it was.
    EXPECT_TRUE(flag.canReborn());
    EXPECT_FALSE(flag.canRefresh());
    EXPECT_TRUE(flag.usesAlphaTest());

    std::ostringstream written;
    items.writeXML(written);
    // The attributes come in a fixed order, whatever the order in the source, and booleans as 1 or
    // 0, so "on" ends up as "0". The alpha test is written for the flag, which has a mesh, and
    // left out for the plain definition, which has none.
    const std::string expected =
        "<items>\n"
        "\t<item_def name=\"plain\" category=\"\" prop_name=\"\" mesh_name=\"\" type=\"0\" time_to_reborn=\"0\" "
        "time_to_refresh=\"0\" time_to_take=\"0\" is_domination_point=\"0\" automatic_pick=\"0\" "
        "can_start_to_pick_function_name=\"can_start_to_pick_item\" on_pick_function_name=\"on_pick_item\" />\n"
        "\t<item_def name=\"flag\" category=\"points\" prop_name=\"sword\" mesh_name=\"sword\" type=\"3\" "
        "time_to_reborn=\"30\" time_to_refresh=\"-2\" time_to_take=\"1.5\" is_domination_point=\"1\" "
        "automatic_pick=\"0\" can_start_to_pick_function_name=\"can_start_to_pick_item\" "
        "on_pick_function_name=\"taken\" use_alpha_test=\"1\" />\n"
        "</items>\n";
    EXPECT_EQ(written.str(), expected);

    // Read back, the definitions are the same, the mesh's alpha test included.
    CItemManager again;
    // A second, empty manager is needed: in the first one both names are taken, and the
    // definitions would be refused as duplicates.
    ASSERT_TRUE(read(again, written.str()));
    std::ostringstream rewritten;
    again.writeXML(rewritten);
    // Writing what was read from written text must change nothing, so that repeated saving in the
    // editor does not alter a level.
    EXPECT_EQ(rewritten.str(), expected);
    EXPECT_TRUE(again.findCore("flag")->usesAlphaTest());
}

TEST_F(ItemsTest, BaseDefinitionsAreUsedButNeverWrittenNorListed)
{
    ASSERT_TRUE(read("<items is_base=\"1\"><item_def name=\"shared\" category=\"c\"/></items>"));
    // The second section adds to what the first one brought in instead of replacing it, which is
    // why its item can use the shared definition.
    ASSERT_TRUE(read("<items><item_def name=\"own\" category=\"c\"/><item core=\"shared\" position=\"1 2 3\"/></items>"));
    EXPECT_TRUE(items.findCore("shared")->isBase());
    EXPECT_FALSE(items.findCore("own")->isBase()) << "the flag belongs to the section it came in";
    EXPECT_EQ(items.getCoreNames(), std::vector<std::string>{"own"});
    EXPECT_EQ(items.getCoreFiles().size(), 1u);
    std::ostringstream written;
    items.writeXML(written);
    // The search text runs on into the category attribute because the name alone also stands in
    // the item's line, as its core; there it is followed by the position.
    EXPECT_EQ(written.str().find("shared\" category"), std::string::npos);
    // An item of the level is written even if its definition is a base one. It had no side
    // attribute and gets -1.
    EXPECT_NE(written.str().find("\t<item core=\"shared\" position=\"1 2 3\" side=\"-1\" />\n"), std::string::npos);
    EXPECT_EQ(written.str().find("is_base"), std::string::npos);
}

TEST_F(ItemsTest, BrokenDefinitionsAndItemsAreSkippedWithAWarningEach)
{
    // The positions fail in different ways: nan is no number, 1e39 is beyond the largest float,
    // about 3.4e38, and 1e30 fits into a float but is still refused, so a check for finite values
    // would not be enough.
    const struct {
        const char* element;
        const char* warning;
    } cases[] = {
        {"<item_def category=\"x\"/>", "A CoreItem has an empty name! Ignoring definition..."},
        {"<item_def name=\"ok\"/>", "CoreItem with name < ok > already exists"},
        {"<item_def name=\"away\" mesh_name=\"../../../etc/passwd\"/>", "outside the game folder"},
        {"<item core=\"nothing\"/>", "CItemManager: Item with CoreName < nothing > not found!"},
        {"<item core=\"ok\" position=\"nan 0 0\"/>", "a position outside the world is refused"},
        {"<item core=\"ok\" position=\"1e39 0 0\"/>", "a position outside the world is refused"},
        {"<item core=\"ok\" position=\"0 0 1e30\"/>", "a position outside the world is refused"},
    };
    // This definition makes the second case a duplicate and gives the position cases a core that
    // exists, so that they fail for their position and not for an unknown name.
    ASSERT_TRUE(read("<items><item_def name=\"ok\"/></items>"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // A new recorder for each case, so a warning from an earlier element cannot pass for this
        // one's.
        CWarningRecorder warnings;
        // The read itself still succeeds: a bad element costs that element and not the section.
        ASSERT_TRUE(read(std::string("<items>") + c.element + "</items>"));
        EXPECT_TRUE(warnings.any(c.warning)) << (warnings.all().empty() ? "" : warnings.all().front());
        // The one definition is "ok" from before the loop; no case may add a second or place an
        // item.
        EXPECT_EQ(items.getCores().size(), 1u);
        EXPECT_EQ(items.getItemCount(), 0);
    }
}

// A definition or a prop whose mesh file is missing stays without geometry:
// its items are placed and offer the prop. Each is reported once, when read.
TEST_F(ItemsTest, AMissingMeshCostsOnlyTheLook)
{
    CWarningRecorder warnings;
    std::istringstream file("<props><spear name=\"pike\" mesh=\"no_such_pike.imesh\"/></props>");
    // The props are read first because the item definition below names the pike. That also fixes
    // the order of the two warnings expected.
    ASSERT_TRUE(game->getPropManager()->parse(file, "props"));
    ASSERT_TRUE(read("<items><item_def name=\"ghost\" mesh_name=\"no_such_mesh\" prop_name=\"pike\"/>"
                     "<item core=\"ghost\" position=\"1 0 2\"/><item core=\"ghost\" position=\"5 0 2\"/></items>"));
    // Keeps the warnings that speak of meshes, so others do not disturb the comparison. Two items
    // use the ghost definition, yet it is reported once.
    std::vector<std::string> aboutMeshes;
    std::copy_if(warnings.all().begin(), warnings.all().end(), std::back_inserter(aboutMeshes),
                 [](const std::string& text) { return text.find("mesh") != std::string::npos; });
    EXPECT_EQ(aboutMeshes,
              (std::vector<std::string>{"CPropManager: prop 'pike' names the mesh 'no_such_pike.imesh', which is not "
                                        "there; the prop shows none",
                                        "CCoreItem: item definition 'ghost' names the mesh 'no_such_mesh', which is "
                                        "not there; its items show none"}));
    const CProp* pike = game->getPropManager()->findProp("pike");
    ASSERT_NE(pike, nullptr);
    // Whether a prop may be picked depends on its having a mesh name, not on the file being found.
    EXPECT_TRUE(pike->isPickable()) << "it keeps its mesh name";
    ASSERT_NE(items.findCore("ghost"), nullptr);
    EXPECT_EQ(items.findCore("ghost")->getMeshName(), "no_such_mesh");
    ASSERT_EQ(items.getItemCount(), 2);
    const CItemInstance& ghost = *items.getItem(1);
    EXPECT_EQ(ghost.get_prop_name(), "pike");
    // The item stands at x = 5 but its box runs from -0.5 to 0.5: it is given around the item's
    // own origin, not in the world.
    EXPECT_EQ(ghost.getBoundingBox().min.x, -0.5f) << "the box of an item without a mesh";
    EXPECT_EQ(ghost.getBoundingBox().max.x, 0.5f);
}

// A section of thousands of items: the counts are capped and a warning that
// many items share comes once with its count, not once for each.
TEST_F(ItemsTest, ThousandsOfItemsAreCappedAndTheirWarningsComeOnceWithTheirCount)
{
    // Refused elements use up no room. Of the 300 points 256 are placed and 44 refused; that
    // leaves 4096 - 256 = 3840 places, so 5000 - 3840 = 1160 of the plain items are refused. The
    // three items without a definition count towards neither limit.
    std::string section = "<items><item_def name=\"ok\"/><item_def name=\"point\" is_domination_point=\"1\"/>";
    for (int index = 0; index < 3; ++index)
        section += "<item core=\"nothing\"/>";
    for (int index = 0; index < 300; ++index)
        section += "<item core=\"point\"/>";
    for (int index = 0; index < 5000; ++index)
        section += "<item core=\"ok\"/>";
    CWarningRecorder warnings;
    ASSERT_TRUE(read(section + "</items>"));
    EXPECT_EQ(items.getDominationPoints().size(), 256u);
    EXPECT_EQ(items.getItemCount(), 4096);
    // The whole list is compared, so there may be no further warning; the three stand in the order
    // in which their causes first came up.
    EXPECT_EQ(warnings.all(),
              (std::vector<std::string>{
                  "CItemManager: Item with CoreName < nothing > not found! (3 times)",
                  "CItemManager: more than 256 domination points in the level; the rest are refused (44 times)",
                  "CItemManager: more than 4096 items in the level; the rest are refused (1160 times)",
              }));
}

TEST_F(ItemsTest, ItemsOfTheSectionTakeTheirDefinitionsPropTypeAndSide)
{
    // The second item gives neither position nor side: it is placed all the same, with -1 for its
    // side.
    ASSERT_TRUE(read("<items><item_def name=\"rack\" prop_name=\"spear\" mesh_name=\"Sword\" type=\"4\"/>"
                     "<item_def name=\"point\" is_domination_point=\"1\"/>"
                     "<item core=\"rack\" position=\"4 0 -2\" side=\"1\"/><item core=\"point\"/></items>"));
    ASSERT_EQ(items.getItemCount(), 2);
    const CItemInstance& rack = *items.getItem(0);
    EXPECT_EQ(rack.get_prop_name(), "spear");
    EXPECT_EQ(rack.getRegenerationType(), CCoreItem::ANY_TYPE);
    EXPECT_EQ(rack.get_side(), 1);
    EXPECT_TRUE(rack.isEnabled()) << "a server's item is present at once";
    EXPECT_EQ(rack.get_position().x, 4.0f);
    // The list of domination points refers to the same objects as the item list and holds no
    // copies.
    EXPECT_EQ(items.getDominationPoints(), CItemManager::VItems{items.getItem(1)});
    EXPECT_EQ(items.getItem(1)->get_side(), -1);
}

TEST_F(ItemsTest, TheEditorSelectsPicksAndDeletesItemsAndDefinitions)
{
    ASSERT_TRUE(read("<items><item_def name=\"a\" category=\"weapons\"/><item_def name=\"b\" category=\"weapons\"/>"
                     "<item_def name=\"flag\" category=\"points\" is_domination_point=\"1\"/>"
                     "<item_def name=\"spare\" category=\"misc\"/>"
                     "<item core=\"a\" position=\"0 0 0\"/><item core=\"b\" position=\"10 5 0\"/>"
                     "<item core=\"flag\" position=\"20 0 0\"/></items>"));
    // The items are held by pointer because their ids shift as others are removed and added below.
    CItemInstance* a = items.getItem(0);
    CItemInstance* b = items.getItem(1);
    CItemInstance* flag = items.getItem(2);
    // The region lies at heights -50 to -40, far below b at 5 and the flag at 0; both are found by
    // x and z alone.
    EXPECT_EQ(items.instancesInRegion(CVolAABBox(TPoint(9, -50, -1), TPoint(21, -40, 1))),
              (CEditableManager::VInstances{b, flag}))
        << "height is not looked at";
    EXPECT_EQ(items.pick(TPoint(-5, 0, 0), TPoint(30, 0, 0)), a) << "the first in list order";
    // The second argument is the way to go from the first, not an end point: from (10, 20, 0)
    // straight down through b at height 5. A line to the point (0, -30, 0) would pass that height
    // at x = 7, beside b.
    EXPECT_EQ(items.pick(TPoint(10, 20, 0), TPoint(0, -30, 0)), b);
    EXPECT_EQ(items.instancesOfCore("flag"), CEditableManager::VInstances{flag});

    // With its new definition the item becomes a domination point and joins the end of that list,
    // behind the flag, although it comes first among the items.
    items.setCoreOfInstances("flag", {a});
    EXPECT_EQ(items.getDominationPoints(), (CItemManager::VItems{flag, a}));
    // Removing takes the item out of both lists but does not destroy it, so the same pointer can
    // be added again below.
    items.removeInstances({a});
    EXPECT_EQ(items.getItemCount(), 2);
    EXPECT_EQ(items.getDominationPoints(), CItemManager::VItems{flag});
    EXPECT_TRUE(items.addInstance(a)) << "the taken item comes back at the end";
    EXPECT_EQ(items.getItemId(a), 2);

    // Definition a counts as unused because its one item was given the flag's definition above.
    items.removeUnusedCores();
    EXPECT_EQ(items.getCoreNames(), (std::vector<std::string>{"b", "flag"})) << "a and spare were unused";
    // The file name here is the definitions' category. Two items go with the flag definition: the
    // flag and the first item, which has used it since the change above.
    items.removeCoresOfFile("points");
    EXPECT_EQ(items.getCoreNames(), std::vector<std::string>{"b"});
    EXPECT_EQ(items.getInstances(), CEditableManager::VInstances{b}) << "a definition's items go with it";
    EXPECT_TRUE(items.getDominationPoints().empty());
}
