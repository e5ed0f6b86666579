#include "game/combat/MagicManager.h"

#include <algorithm>

#include "engine/support/XMLAttributes.h"

void CMagicManager::clear()
{
    tables.clear();
    currentModel.clear();
}

const TMagicTable* CMagicManager::findTable(const std::string& model) const
{
    const auto found = tables.find(model);
    return found == tables.end() ? nullptr : &found->second;
}

void CMagicManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "magic_table") {
        defaultRadii.min_orbit_radius = attributes.getFloat("min_orbit_radius", 3.0f);
        defaultRadii.max_orbit_radius = attributes.getFloat("max_orbit_radius", 5.0f);
        defaultRadii.min_radius = attributes.getFloat("min_radius", 0.0f);
        defaultRadii.max_radius = attributes.getFloat("max_radius", 5.0f);
    } else if (name == "spells") {
        currentModel = attributes.getString("model", "");
        TMagicTable& table = tables[currentModel];
        table.radii.min_orbit_radius = attributes.getFloat("min_orbit_radius", defaultRadii.min_orbit_radius);
        table.radii.max_orbit_radius = attributes.getFloat("max_orbit_radius", defaultRadii.max_orbit_radius);
        table.radii.min_radius = attributes.getFloat("min_radius", defaultRadii.min_radius);
        table.radii.max_radius = attributes.getFloat("max_radius", defaultRadii.max_radius);
        table.invocation_particles = attributes.getString("invocation_particles", "");
    } else if (name == "spell") {
        // A spell outside any "spells" element belongs to no model.
        const auto table = tables.find(currentModel);
        if (currentModel.empty() || table == tables.end())
            return;
        TSpellDef spell;
        spell.name = attributes.getString("name", "");
        spell.animation_name = attributes.getString("animation_name", "");
        spell.keys = attributes.getString("keys", "");
        spell.mana_cost = attributes.getFloat("mana_cost", 0.0f);
        spell.keeps_camera_aligned = attributes.getBool("keeps_camera_aligned", false);
        spell.uses_target_point = attributes.getBool("uses_target_point", false);
        spell.level_required = attributes.getInt("level_required", 0);
        spell.type = attributes.getString("type", "");
        spell.bots_recovery_time = attributes.getFloat("bots_recovery_time", 0.0f);
        spell.invocation_time_multiplier =
            std::clamp(attributes.getFloat("invocation_time_multiplier", 1.0f), 0.0f, 1.0f);
        spell.min_radius = attributes.getFloat("min_radius", table->second.radii.min_radius);
        spell.max_radius = attributes.getFloat("max_radius", table->second.radii.max_radius);
        table->second.spells[spell.name] = spell;
    }
}

void CMagicManager::endElement(const std::string& name)
{
    if (name == "spells")
        currentModel.clear();
}
