// What scripts do to a unit's fighting: hits, damage and kills, its enemies,
// life and mana, revival and removal, and the army manager's searches around
// a unit.
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedAction.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/CameraTracker.h"
#include "models/particles/ParticleInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UnitBindings.h"

namespace {

// The blinding particles stand this far before the player's camera.
constexpr float kBlindingDistance = 2.0f;

void installDirectorEverywhere(CUnitInstance& unit, int directorKind)
{
    CGame* game = CGame::instance();
    if (CNetSession* session = game ? game->getSession() : nullptr)
        session->installDirector(&unit, directorKind);
    else
        unit.installDirector(directorKind);
}

// Life or mana that is not a number reads as no whole number and no kill
// ends it, so a script's amount must be a finite single-precision number.
bool isFiniteAmount(double amount, const char* method)
{
    if (std::isfinite(amount) && std::fabs(amount) <= double(FLT_MAX))
        return true;
    logWarning("LuaUnits: %s with a value that is not finite is refused", method);
    return false;
}

void receiveLife(CUnitInstance& unit, double amount)
{
    if (isFiniteAmount(amount, "receive_life"))
        unit.receive_life(float(amount));
}

void receiveMana(CUnitInstance& unit, double amount)
{
    if (isFiniteAmount(amount, "receive_mana"))
        unit.receive_mana(float(amount));
}

void consumeMana(CUnitInstance& unit, double amount)
{
    if (isFiniteAmount(amount, "consume_mana"))
        unit.consume_mana(float(amount));
}

void kill(CUnitInstance& unit)
{
    unit.receiveDamage(unit.getLife(), unit.get_yaw(), nullptr);
}

void killBy(CUnitInstance& unit, CUnitInstance* attacker)
{
    unit.receiveDamage(unit.getLife(), unit.get_yaw(), attacker);
}

void receiveDamageBy(CUnitInstance& unit, double damage, double hitYaw, CUnitInstance* attacker)
{
    if (isFiniteAmount(damage, "receive_damage_by") && isFiniteAmount(hitYaw, "receive_damage_by"))
        unit.receiveDamage(float(damage), float(hitYaw), attacker);
}

// The blow lands on the bone attacks aim at, at that bone's height.
void receiveHitBy(CUnitInstance& unit, float damage, float hitYaw, CUnitInstance* attacker)
{
    THitRecord hit;
    hit.yaw = hitYaw;
    hit.point = unit.get_position();
    if (const CModelInstance* model = unit.getModel()) {
        hit.volumeIndex = model->getCoreModel().getBoneToAim();
        hit.point.y += model->getBonePosition(hit.volumeIndex).y;
    }
    unit.receiveHit(attacker, hit, damage);
}

// An observer keeps observing its new enemy; any other unit pursues it.
void setEnemy(CUnitInstance& unit, CUnitInstance* enemy)
{
    if (unit.isObserver()) {
        unit.setObserver(false);
        unit.setEnemy(enemy);
        if (enemy)
            unit.setObserver(true);
        return;
    }
    if (enemy)
        installDirectorEverywhere(unit, CUnitDirector::PURSUIT);
    unit.setEnemy(enemy);
}

void clearEnemies(CUnitInstance& unit)
{
    const CArmyManager* army = armies();
    if (!army)
        return;
    std::vector<CUnitInstance*> attackers;
    army->getAttackersOf(unit, attackers, true);
    for (CUnitInstance* attacker : attackers) {
        attacker->setObserver(false);
        attacker->setEnemy(nullptr);
    }
}

void removeUnit(CUnitInstance& unit)
{
    if (unit.is_in_valhalla()) {
        logWarning("Unit '%d' it's already in Valhalla!!!", unit.get_net_id());
        return;
    }
    const CGame* game = CGame::instance();
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr)
        sequencer->removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, unit.get_net_id());
    unit.removeFromGame();
}

// The arrows stuck in the unit go.
void clearAttachedArrows(CUnitInstance& unit)
{
    const CGame* game = CGame::instance();
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr)
        sequencer->removeActionsMatching(CTimedAction::REMOVE_ATTACHED_ARROWS, unit.get_net_id());
}

// The player sees blinding particles before the camera (his unit is not
// blinded); any other unit is stunned: at random against its enemy, else in
// place.
void becomesBlind(CUnitInstance& unit, float duration, const std::string& particles)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    if (game->getPlayerUnit() == &unit) {
        auto blinding = std::make_unique<CTimedParticles>(particles, new CCameraTracker(kBlindingDistance));
        if (CParticleInstance* instance = blinding->get_particle_instance())
            instance->set_scale_time(duration > 0.0f ? 1.0f / duration : 1.0f);
        if (CSequencer* sequencer = game->getSequencer())
            sequencer->addAction(std::move(blinding), 0.0f, 0.0f);
        return;
    }
    if (game->isClient())
        return;
    if (const CUnitInstance* enemy = unit.getEnemy())
        unit.stun(CUnitInstance::STUN_ANY, duration, enemy->get_position());
    else
        unit.stun(CUnitInstance::STUN_IN_PLACE, duration, TPoint());
}

CUnitInstance* getNearestVehicle(const CUnitInstance& unit, float radius)
{
    const CArmyManager* army = armies();
    return army ? army->findNearestVehicle(unit, radius) : nullptr;
}

} // namespace

void bindUnitCombat(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("receive_life"), &receiveLife)
        .def(consoleWord("receive_mana"), &receiveMana)
        .def(consoleWord("consume_mana"), &consumeMana)
        .def(consoleWord("receive_damage_by"), &receiveDamageBy)
        .def(consoleWord("receive_hit_by"), &receiveHitBy)
        .def(consoleWord("respawn"), &CUnitInstance::respawn)
        .def(consoleWord("remove"), &removeUnit)
        .def(consoleWord("kill"), &kill)
        .def(consoleWord("kill_by"), &killBy)
        .def(consoleWord("clear_enemies"), &clearEnemies)
        .def(consoleWord("get_killer_unit"), &CUnitInstance::getKiller)
        .def(consoleWord("clear_attached_arrows"), &clearAttachedArrows)
        .def(consoleWord("becomes_blind"), &becomesBlind)
        .def(consoleWord("set_enemy"), &setEnemy);
}

void registerUnitCombatFunctions(lua_State* L)
{
    defineFunction(L, "get_nearest_vehicle", &getNearestVehicle);
}
