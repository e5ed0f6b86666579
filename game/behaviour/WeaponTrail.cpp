/*
 * Finds the blade line of a held weapon and hangs a fading ribbon on it. Each update compares the
 * held prop with the remembered one, rebuilds the ribbon if they differ, refreshes the hand's
 * matrix and then ages the samples. The ribbon reads that matrix through a pointer into the unit's
 * stats, so the stats must outlive its use.
 */
#include "game/behaviour/WeaponTrail.h"

#include <vector>

#include "engine/StaticMeshes/MeshInstance.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/items/Prop.h"

namespace {

// A prop's trail data may leave its weapon without a ribbon.
bool drawsRibbons(const TPropTrail& trail)
{
    return trail.maxSamples >= 2 && trail.maxSamples <= CTrailLines::kMaxSamples && trail.maxSampleLifeTime > 0.0f &&
           trail.sampleTime >= 0.0f;
}

} // namespace

bool CWeaponTrail::localBlade(const TUnitHandSlot& hand, TPoint& base, TPoint& tip)
{
    if (!hand.mesh)
        return false;
    if (hand.trailPoints.size() >= 2) {
        base = hand.trailPoints.back().transformed(hand.meshLocalMatrix);
        tip = hand.trailPoints.front().transformed(hand.meshLocalMatrix);
        return true;
    }
    // Equal sides favour x, then y. A box of 0.1 by 1.2 by 0.2 runs along y, from min.y to max.y,
    // through the middle of x and z.
    const CVolAABBox& box = hand.mesh->getLocalBox();
    const TPoint size = box.max - box.min;
    base = tip = (box.min + box.max) * 0.5f;
    if (size.x >= size.y && size.x >= size.z) {
        base.x = box.min.x;
        tip.x = box.max.x;
    } else if (size.y >= size.z) {
        base.y = box.min.y;
        tip.y = box.max.y;
    } else {
        base.z = box.min.z;
        tip.z = box.max.z;
    }
    base = base.transformed(hand.meshLocalMatrix);
    tip = tip.transformed(hand.meshLocalMatrix);
    return true;
}

void CWeaponTrail::follow(CUnitInstance& unit, int slot)
{
    CUnitStats& stats = *unit.getStats();
    const CProp* held = stats.getHeldProp(slot);
    // The prop is remembered before the checks below, so they run once per change and not every
    // frame.
    if (held == prop)
        return;
    prop = held;
    const TUnitHandSlot* hand = unit.getHandSlot(slot);
    TPoint base, tip;
    // Cleared first, so that a prop without a ribbon does not leave the lines on the former prop's
    // matrix.
    lines.setSource(nullptr);
    if (!prop || !hand || !localBlade(*hand, base, tip) || !drawsRibbons(prop->trail))
        return;
    const TPropTrail& trail = prop->trail;
    definition.life = trail.maxSampleLifeTime;
    definition.period = trail.sampleTime;
    definition.samples = trail.maxSamples;
    definition.colours.assign(std::begin(trail.colours), std::end(trail.colours));
    definition.texture = trail.edge;
    lines.setDefinition(&definition);
    lines.setSource(&stats.handSlots[slot].matrix);
    lines.build({{base, tip}});
}

void CWeaponTrail::update(CUnitInstance& unit, int slot, float dt, int colourIndex)
{
    follow(unit, slot);
    // The lines read the hand's matrix through their source.
    unit.getHandMatrix(slot);
    lines.update(dt, colourIndex);
}

void CWeaponTrail::render(TRenderContext& context)
{
    lines.render(context);
}
