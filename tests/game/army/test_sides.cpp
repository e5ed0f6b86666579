/*
 * Checks how the army manager creates sides, gives them ids, colours and emblem textures, and
 * finds them again by index or name. Every test starts the application harness, empties the
 * manager and loads the emblems first, because creating a side looks up its texture at once. Sides
 * are numbered from 0 in creation order, and the tests rely on that when they ask for a side by
 * id. The manager belongs to the running game, so it is cleared after each test as well.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/Texture.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "harness/AppHarness.h"

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sides over the real engine's textures, with the armies' pictures loaded as
// an armies element loads them.
class SidesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        army = CGame::instance()->getArmyManager();
        // Clearing makes ids and palette colours start from the first again, whatever the started
        // game had created.
        army->clear();
        army->loadEmblems();
    }
    void TearDown() override
    {
        // The pointer is still null when the harness did not start: SetUp stops at its first
        // assertion, but TearDown runs all the same.
        if (army)
            army->clear();
    }

    CAppHarness harness;
    CArmyManager* army = nullptr;
};

} // namespace

TEST_F(SidesTest, UnchosenColoursComeFromThePaletteInCreationOrder)
{
    // The palette has nine colours and then starts over, so side 9 gets the colour of side 0.
    const uint32_t expected[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF00FFu, 0xFF00FFFFu,
                                 0xFFFFFF00u, 0xFF8080FFu, 0xFF80FF80u, 0xFFFF8080u, 0xFF0000FFu};
    for (int i = 0; i < 10; ++i)
        army->createSide("side " + std::to_string(i), TSideDef());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(army->getSideColor(i), expected[i]) << "side " << i;
        EXPECT_EQ(army->getSide(i).id, i);
    }
    army->createSide("chosen", TSideDef{"", 0xFF123456u, "", 0.0f});
    EXPECT_EQ(army->getSideColor(10), 0xFF123456u) << "a colour of its own is kept";
}

TEST_F(SidesTest, ANameTakenOnlyMakesThatSideCurrent)
{
    army->createSide("Angeles", TSideDef());
    army->createSide("Demonios", TSideDef());
    ASSERT_EQ(army->getCurrentSide(), 1);
    // Colour, emblem and noise all differ from the first definition, yet no third side appears;
    // only the current side moves from 1 back to 0.
    army->createSide("Angeles", TSideDef{"", 0xFF00FF00u, "raiders", 2.0f});
    EXPECT_EQ(army->getSides().size(), 2u);
    EXPECT_EQ(army->getCurrentSide(), 0);
    EXPECT_EQ(army->getSideColor(0), 0xFF0000FFu) << "the first definition stays";
}

TEST_F(SidesTest, EmblemsAreLoadedTexturesOrTheNeutralOneOrNone)
{
    EXPECT_TRUE(holds(army->getEmblemNames(), "SideNeutral"));
    EXPECT_TRUE(holds(army->getEmblemNames(), "tarnwick"));
    CWarningRecorder warnings;
    army->createSide("Tarnwick", TSideDef{"", 0xFF2040C0u, "tarnwick", 0.5f});
    army->createSide("Plain", TSideDef());
    EXPECT_TRUE(warnings.all().empty());
    // A missing emblem is reported but does not stop the side from being created; it simply has no
    // texture.
    army->createSide("Lost", TSideDef{"", 0, "no_such_emblem", 0.0f});
    EXPECT_TRUE(warnings.any("Texture side 'no_such_emblem' is not defined"));

    const TArmySide& tarnwick = army->findSide("Tarnwick");
    ASSERT_NE(tarnwick.emblemTexture, nullptr);
    EXPECT_EQ(tarnwick.definition.formationNoise, 0.5f);
    const TArmySide& plain = army->findSide("Plain");
    // The empty emblem name was replaced in the stored definition, not just when the texture was
    // looked up.
    EXPECT_EQ(plain.definition.emblem, "SideNeutral");
    EXPECT_NE(plain.emblemTexture, nullptr);
    EXPECT_EQ(army->findSide("Lost").emblemTexture, nullptr);
    EXPECT_EQ(CGame::instance()->getSideById(0), tarnwick.emblemTexture) << "items find the emblem by side id";
}

TEST_F(SidesTest, IndicesAndNamesOutsideTheListGiveTheDefaultSide)
{
    army->createSide("Angeles", TSideDef());
    // One below the list, one just past its single side, and one far outside.
    for (int index : {-1, 1, 7}) {
        const TArmySide& side = army->getSide(index);
        EXPECT_EQ(side.name, "<No side>") << index;
        EXPECT_EQ(side.id, -1) << index;
        EXPECT_EQ(side.emblemTexture, nullptr) << index;
        EXPECT_EQ(army->getSideColor(index), 0xFF000000u) << index;
    }
    EXPECT_EQ(army->findSide("Muertos").name, "<No side>");
    EXPECT_EQ(army->findSide("Angeles").id, 0);
}

TEST_F(SidesTest, ASecondSideDefinitionOfANameIsRefused)
{
    CWarningRecorder warnings;
    army->addSideDef("blue", TSideDef{"blue", 0xFF0000FFu, "tarnwick", 1.0f});
    army->addSideDef("blue", TSideDef{"blue", 0xFFFF0000u, "raiders", 3.0f});
    EXPECT_TRUE(warnings.any("The side_def 'blue' already exists. Ignoring definition"));
    // The first definition wins: its colour stays.
    ASSERT_NE(army->findSideDef("blue"), nullptr);
    EXPECT_EQ(army->findSideDef("blue")->colour, 0xFF0000FFu);
    EXPECT_EQ(army->findSideDef("red"), nullptr);
}

TEST_F(SidesTest, TheSquadronPicturesAreLoadedAsTheirCategories)
{
    // SetUp loads only the emblems, so the squadron and weapon pictures are loaded here.
    army->loadSquadronPictures();
    EXPECT_TRUE(holds(army->getSquadronIconNames(), "soldiers"));
    EXPECT_TRUE(holds(army->getSquadronIconNames(), "archers"));
    EXPECT_TRUE(holds(army->getWeaponPictureNames(), "sword"));
    EXPECT_TRUE(holds(army->getWeaponPictureNames(), "bow"));
}
