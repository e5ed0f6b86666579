/*
 * Reads a spell's settings and casts it by queueing a Lua statement on this machine. A server with
 * a session then sends the aim, if the spell uses it, and the same statement to the others. Mana
 * is checked before anything happens and paid last.
 */
#include "game/combat/SpellDef.h"

#include <algorithm>
#include <cstdint>

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

namespace {

// Message 51: the caster's target unit and point, so that the other machines
// aim the spell's effect where the server does.
constexpr uint8_t kSpellAimMessage = 0x33;
constexpr int16_t kNoTargetUnit = -1;

void writeShort(CNetSession& session, int value)
{
    // The low byte goes first and negative values keep their bits: 300 is sent as 2C 01, and -1 as
    // FF FF.
    const uint16_t bits = uint16_t(int16_t(value));
    const uint8_t bytes[2] = {uint8_t(bits & 0xFF), uint8_t(bits >> 8)};
    session.write(bytes, sizeof bytes);
}

// int16 caster, int16 target unit (-1 none), float32 x, y, z.
void sendSpellAim(CNetSession& session, CUnitInstance& unit)
{
    const CWeaponController* controller = unit.getWeaponController();
    // The target may be something other than a unit; the cast then gives null and the message
    // carries -1 with the point alone.
    const auto* target = controller ? dynamic_cast<const CUnitInstance*>(controller->getTargetObject()) : nullptr;
    const TPoint point = controller ? controller->getTargetPoint() : TPoint();
    session.beginMessage(kSpellAimMessage);
    writeShort(session, unit.get_net_id());
    writeShort(session, target ? target->get_net_id() : kNoTargetUnit);
    session.writeFloat(point.x);
    session.writeFloat(point.y);
    session.writeFloat(point.z);
}

} // namespace

void CSpellDef::read(const CXMLAttributes& attributes)
{
    setName(attributes.getString("name", ""));
    animation_name = attributes.getString("animation_name", "");
    keys = attributes.getString("keys", "");
    mana_cost = attributes.getFloat("mana_cost", 0.0f);
    keeps_camera_aligned = attributes.getBool("keeps_camera_aligned", false);
    uses_target_point = attributes.getBool("uses_target_point", false);
    level_required = attributes.getInt("level_required", 0);
    type = attributes.getString("type", "");
    bots_recovery_time = attributes.getFloat("bots_recovery_time", 0.0f);
    // A value of 1.5 is kept as 1 and -0.2 as 0.
    invocation_time_multiplier = std::clamp(attributes.getFloat("invocation_time_multiplier", 1.0f), 0.0f, 1.0f);
    // -1 marks a radius that the element does not give.
    min_radius = attributes.getFloat("min_radius", -1.0f);
    max_radius = attributes.getFloat("max_radius", -1.0f);
}

std::string CSpellDef::makeStatement(const CUnitInstance& unit) const
{
    return getName() + "(" + unit.to_net_code() + ")";
}

bool CSpellDef::cast(CUnitInstance& unit, bool checkMana) const
{
    if (checkMana && unit.getMana() < mana_cost)
        return false;
    CGame* game = CGame::instance();
    if (!game)
        return true;
    const std::string statement = makeStatement(unit);
    if (CScripter* scripter = game->getScripter())
        scripter->queueScript(statement);
    // A client stops here: it neither sends the statement nor takes the mana from the caster.
    if (game->isClient())
        return true;
    if (CNetSession* session = game->getSession()) {
        // Aim and statement share one channel, with the aim written first because the effect needs
        // it. The channel selected before is restored for whatever is written next.
        const int previous = session->selectChannel(CNetSession::kStreamChannel);
        if (uses_target_point)
            sendSpellAim(*session, unit);
        session->sendScript(statement, -1);
        session->selectChannel(previous);
    }
    if (checkMana)
        unit.consume_mana(mana_cost);
    return true;
}
