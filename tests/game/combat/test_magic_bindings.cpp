// The Lua side of magic: the spells a unit's model offers by type, and the
// magic shield.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/army/CombatFixture.h"
#include "game/combat/MagicManager.h"
#include "models/particles/ParticleManager.h"

namespace {

// Runs short Lua scripts against units on the combat field and checks what the magic bindings
// answer. Setup gives the game's magic manager one spell table for the wizard's model, and each
// test places units that scripts then reach by id. Results come back as strings, so the checks
// compare text. Time matters only for the shield, which is followed by running the game forward
// between scripts.
class MagicBindingsTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        ASSERT_TRUE(CEngine::instance()->getParticles()->load("data/effects/particle_systems.xml"));
        std::istringstream magic("<magic><spells model=\"wizard\">"
                                 "<spell name=\"bolt\" animation_name=\"cast_low\" type=\"attack\"/>"
                                 "<spell name=\"storm\" animation_name=\"cast_high\" type=\"attack\" level_required=\"3\"/>"
                                 "<spell name=\"ward\" animation_name=\"cast_high\" type=\"defence\"/>"
                                 "</spells></magic>");
        ASSERT_TRUE(game->getMagicManager()->parse(magic, "magic"));
        wizard = makeCore("wizard", 1);
        // Matches the `model` attribute of the spells read above.
        wizard.meshName = "wizard";
    }
    void TearDown() override
    {
        // The manager belongs to the game, not to this fixture. Left filled, it would report a
        // redefinition when the next test reads the same table.
        game->getMagicManager()->clear();
        CombatFixture::TearDown();
    }
    std::string lua(const std::string& expression)
    {
        // `tostring` turns a Lua boolean into "true" or "false", so that it can be returned as
        // text.
        return scripter().evaluate("return tostring(" + expression + ")", "test");
    }
    std::string spellsOf(int unitId, const std::string& type)
    {
        // Walks the list with its Lua iterator and joins the names with commas in the order they
        // come. A unit without matching spells gives an empty string.
        return scripter().evaluate("local names = {} for name in get_available_spells_by_type(get_unit_by_id(" +
                                       std::to_string(unitId) + "), '" + type +
                                       "'):get_strings() do names[#names + 1] = name end "
                                       "return table.concat(names, ',')",
                                   "spells");
    }

    CCoreUnit wizard;
};

} // namespace

TEST_F(MagicBindingsTest, SpellsByTypeAreThoseTheLevelReaches)
{
    // Ids follow the order of placing: the wizard is 0 and the red unit below is 1.
    CUnitInstance& caster = place(blue, wizard, 10, 10);
    place(red, 20, 10);
    EXPECT_EQ(spellsOf(0, "attack"), "bolt");
    // "storm" requires level 3 and appears exactly when that is reached; "bolt" states no
    // requirement.
    caster.getStats()->level = 3;
    EXPECT_EQ(spellsOf(0, "attack"), "bolt,storm");
    EXPECT_EQ(spellsOf(0, "defence"), "ward");
    CWarningRecorder warnings;
    EXPECT_EQ(spellsOf(1, "attack"), "");
    EXPECT_TRUE(warnings.any("No magic definition found for model 'militia'"));
}

TEST_F(MagicBindingsTest, AShieldLastsItsTimeAndANewOneReplacesIt)
{
    place(blue, wizard, 10, 10);
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):set_magic_shield(1, 2, 'magic_burst')", "test"));
    run(0.5f);
    EXPECT_EQ(lua("get_unit_by_id(0):has_magic_shield()"), "true");
    ASSERT_TRUE(scripter().runString("get_unit_by_id(0):set_magic_shield(1, 2, 'magic_burst')", "test"));
    EXPECT_EQ(lua("get_unit_by_id(0):has_magic_shield()"), "false") << "the old sphere ended, the new one starts from nothing";
    // 0.5 + 1.9 = 2.4 seconds have passed since the first shield was set, more than its two
    // seconds, so a shield still standing must be the second.
    run(1.9f);
    EXPECT_EQ(lua("get_unit_by_id(0):has_magic_shield()"), "true") << "the new one runs its own two seconds";
    // The second shield is now at 1.9 + 0.5 = 2.4 seconds, past its end.
    run(0.5f);
    EXPECT_EQ(lua("get_unit_by_id(0):has_magic_shield()"), "false");
}
