// How the demo's casters choose between a spell and the staff. A spell at an
// enemy makes the caster walk to the middle of the spell's range before it
// casts: with the enemy already inside the least range and running after it,
// the caster would lead it off across the map for good; an enemy that is not
// after it stays where it is.
#include <string>

#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WizardBehaviour.h"
#include "scripting/DemoLevelSuite.h"

namespace {

CWizardBehaviour* wizardBehaviourOf(int netId)
{
    for (CUnitInstance* unit : CGame::instance()->getArmyManager()->getUnits())
        if (unit && unit->get_net_id() == netId)
            return dynamic_cast<CWizardBehaviour*>(unit->getWeaponController());
    return nullptr;
}

} // namespace

class DemoCasters : public DemoLevelSuite {
};

TEST_F(DemoCasters, ACasterHoundedFromInsideItsSpellsLeastRangeTakesUpItsStaff)
{
    const struct {
        int caster;  // a raider wizard (bolt from 6) or a garrison druid (embers from 2)
        int enemy;
        const char* hook;
        float distance;
        bool hounds;  // the enemy comes after the caster
        int action;
        const char* spell;  // when it casts
    } cases[] = {
        {47, 20, "on_wizard_wizard_thinks", 4.0f, true, CWizardBehaviour::CLOSE_COMBAT, ""},
        {47, 20, "on_wizard_wizard_thinks", 5.9f, true, CWizardBehaviour::CLOSE_COMBAT, ""},
        {47, 20, "on_wizard_wizard_thinks", 4.0f, false, CWizardBehaviour::LAUNCH_SPELL, "fire_bolt"},
        {47, 20, "on_wizard_wizard_thinks", 6.5f, true, CWizardBehaviour::LAUNCH_SPELL, "fire_bolt"},
        {47, 20, "on_wizard_wizard_thinks", 15.0f, true, CWizardBehaviour::LAUNCH_SPELL, "fire_bolt"},
        {8, 57, "on_wizard_druid_thinks", 1.5f, true, CWizardBehaviour::CLOSE_COMBAT, ""},
        {8, 57, "on_wizard_druid_thinks", 4.0f, true, CWizardBehaviour::LAUNCH_SPELL, "ember_rain"},
    };
    for (const auto& row : cases) {
        const std::string caster = "get_unit_by_id(" + std::to_string(row.caster) + ")";
        const std::string enemy = "get_unit_by_id(" + std::to_string(row.enemy) + ")";
        SCOPED_TRACE(caster + " at " + std::to_string(row.distance) + (row.hounds ? ", hounded" : ""));
        // Mana for one attack spell, too little for the wizard's ward.
        run("local c, e = " + caster + ", " + enemy + "\n"
            "c:consume_mana(c:get_mana() - 40)\n"
            "local p = c:get_position()\n"
            "e:set_position(TPoint(p.x + " + std::to_string(row.distance) + ", p.y, p.z))\n"
            "c:set_enemy(e)\n" +
            (row.hounds ? "e:set_enemy(c)\n" : "e:set_enemy(nil)\n") + row.hook + "(c)");
        const CWizardBehaviour* wizard = wizardBehaviourOf(row.caster);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->getCurrentAction(), row.action);
        if (row.action == CWizardBehaviour::LAUNCH_SPELL) {
            EXPECT_EQ(wizard->getSpellName(), row.spell);
        }
    }
}
