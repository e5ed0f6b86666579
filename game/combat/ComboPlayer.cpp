/*
 * Turns a player's button presses into chained attacks by walking a combo table. Each frame, step
 * works out how long the running attack has played, lets movement cancel it, then compares the
 * newly pressed buttons with the steps of the current attack. fire starts the chosen attack on the
 * unit and may also command its vehicle. Once the fight is over, the table's idle entry becomes
 * current again. Table and unit are borrowed pointers, so both must outlive the binding.
 */
#include "game/combat/ComboPlayer.h"

#include "engine/IOManager/InputActions.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/PlayedBehaviour.h"
#include "game/behaviour/WeaponController.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

constexpr int kDirections = COMBO_LEFT | COMBO_RIGHT | COMBO_FRONT | COMBO_BACK;
// A direction's double tap is its button shifted by this many bits.
constexpr int kDoubleTapShift = 4;
constexpr char kDefaultVehicleAttack[] = "default";

bool playsAction(const CUnitInstance& unit)
{
    const CModelInstance* model = unit.getModel();
    return model && model->isActionPlaying();
}

// The unit's attack of the mode: 1 plays the preferred action set before,
// 0 is the weapon's own attack.
void startAttack(CUnitInstance& unit, bool namedAnimation)
{
    if (CWeaponController* controller = unit.getWeaponController())
        controller->startAttack(namedAnimation ? 1 : 0);
}

} // namespace

void CComboPlayer::reset()
{
    table = nullptr;
    // The empty defaultAttack keeps current non-null while no table is bound.
    current = &defaultAttack;
    unit = nullptr;
    attacking = false;
    previousButtons = 0;
    currentButtons = 0;
    lastTapTime = 0.0f;
    lastTapSet = 0;
}

void CComboPlayer::bind(const TComboTable& comboTable, CUnitInstance& player)
{
    table = &comboTable;
    current = &comboTable.idle;
    unit = &player;
    attacking = false;
}

int CComboPlayer::heldButtons(const TInputActions& input)
{
    int buttons = 0;
    if (input.buttons[SLOT_ATTACK1].down)
        buttons |= COMBO_FIRE1;
    if (input.buttons[SLOT_ATTACK3].down)
        buttons |= COMBO_FIRE3;
    if (input.moveX < 0.0f)
        buttons |= COMBO_LEFT;
    else if (input.moveX > 0.0f)
        buttons |= COMBO_RIGHT;
    if (input.moveY > 0.0f)
        buttons |= COMBO_FRONT;
    else if (input.moveY < 0.0f)
        buttons |= COMBO_BACK;
    return buttons;
}

// Finds presses by comparing with the previous call, so a held button counts once. A frame that
// skips this call delays a press: the next call finds it if the button is still down.
int CComboPlayer::readButtons(const TInputActions& input)
{
    previousButtons = currentButtons;
    currentButtons = heldButtons(input);
    int pressed = currentButtons & ~previousButtons;
    if (pressed & kDirections) {
        const float now = engineGameTime();
        // Left pressed at 1.00, 1.15 and 1.30 seconds gives 16, then 256, then 16 again: the
        // second tap stores 256 in lastTapSet, so the third does not match it and starts a new
        // pair.
        if (now - lastTapTime < kDoubleTapSeconds && pressed == lastTapSet)
            pressed <<= kDoubleTapShift;
        lastTapTime = now;
        lastTapSet = pressed;
    }
    return pressed;
}

float CComboPlayer::getTimeUntilCanMove() const
{
    const CModelInstance* model = unit ? unit->getModel() : nullptr;
    if (!table || !model || !model->isActionPlaying())
        return 1.0f;
    // With can_move_after 1.2 and 0.7 seconds played the result is 0.5. Once that moment has
    // passed, or with the default of -1, left is negative and the result is 1.
    const float left = current->can_move_after - model->getActionTime();
    return left > 0.0f && left < 1.0f ? left : 1.0f;
}

void CComboPlayer::returnToIdle()
{
    current = &table->idle;
    attacking = false;
}

// Besides reading the time, this resets the chain when no fight with a playing action is found on
// unit or body. The unit's own action takes precedence over the vehicle's.
float CComboPlayer::attackTime(CUnitInstance& body)
{
    const bool fighting = isPlayingBehaviour(*unit, CBehaviour::FIGHT) || isPlayingBehaviour(body, CBehaviour::FIGHT);
    if (fighting && (playsAction(*unit) || playsAction(body)))
        return (playsAction(*unit) ? unit->getModel() : body.getModel())->getActionTime();
    returnToIdle();
    return 0.0f;
}

void CComboPlayer::cancelAttack()
{
    unit->stopAttack();
    // returnToIdle must come after this line, because it changes current and with it the blend
    // time read here.
    unit->getBody()->stopAction(current->blend_time_action_to_move);
    returnToIdle();
}

void CComboPlayer::step(const TInputActions& input, bool moving)
{
    if (!table)
        return;
    CUnitInstance* vehicle = unit->isDriving() ? unit->get_vehicle() : nullptr;
    CUnitInstance& body = vehicle ? *vehicle : *unit;
    const auto shooting = [](const CUnitInstance& shooter) {
        return isPlayingBehaviour(shooter, CBehaviour::LOADING_SHOOT) ||
               isPlayingBehaviour(shooter, CBehaviour::AFTER_SHOOT);
    };
    if (shooting(*unit) || shooting(body) || isPlayingBehaviour(*unit, CBehaviour::DEFEND_ACTION)) {
        // Presses made while shooting or parrying are spent.
        readButtons(input);
        if (playsAction(*unit) || playsAction(body))
            return;
    }
    const float t = attackTime(body);
    // Returns before the buttons are read, so a press made during the impact and still held
    // afterwards counts then.
    if (isPlayingBehaviour(*unit, CBehaviour::IMPACT) && !unit->getModel()->isActionInRange())
        return;
    if (playsAction(*unit) && moving && current->can_move_after > 0.0f && t > current->can_move_after) {
        cancelAttack();
        return;
    }
    const int pressed = readButtons(input);
    if (!pressed)
        return;
    // The first match in file order wins. With windows of 0 to 0.5 and 0.5 to 1, a time of 0.5
    // belongs to the second. The whole pressed set must equal the button: fire1 and left in one
    // frame, 1 + 16 = 17, match no step.
    for (const TChangeToAttack& change : current->steps) {
        if (change.button == pressed && change.start <= t && t < change.end) {
            fire(change);
            return;
        }
    }
}

// An animation id of 0 or above moves the chain on. COMBO_DEFAULT_ATTACK starts the weapon's own
// attack but leaves current and attacking as they were, and COMBO_NO_ATTACK goes straight to the
// vehicle.
void CComboPlayer::fire(const TChangeToAttack& change)
{
    const int animation = unit->getEnemy() ? change.new_attack_facing : change.new_attack;
    if (animation >= 0) {
        const auto attack = table->attacks.find(animation);
        // An animation without an entry in the table is still started, but defaultAttack has no
        // steps, so the chain ends there.
        current = attack != table->attacks.end() ? &attack->second : &defaultAttack;
        attacking = true;
        unit->setPreferredActionId(animation);
    }
    if (animation != COMBO_NO_ATTACK)
        startAttack(*unit, animation >= 0);
    if (!change.new_vehicle_attack.empty())
        commandVehicle(change.new_vehicle_attack);
}

void CComboPlayer::commandVehicle(const std::string& vehicleAttack)
{
    CUnitInstance* vehicle = unit->get_vehicle();
    if (!vehicle || vehicle->get_rider() != unit || !vehicle->getModel())
        return;
    if (playsAction(*vehicle) && !isPlayingBehaviour(*vehicle, CBehaviour::ON_DESTINATION))
        return;
    bool animationSet = false;
    if (vehicleAttack != kDefaultVehicleAttack) {
        const CCoreModel& vehicleModel = vehicle->getModel()->getCoreModel();
        const int type = vehicleModel.getAnimationTypeId(vehicleAttack);
        if (type < 0) {
            logWarning("While playing combos for vehicle model '%s-%s', changing to undefined animation class "
                       "new_vehicle_attack '%s'",
                       unit->getModel()->getCoreModel().getName().c_str(), vehicleModel.getName().c_str(),
                       vehicleAttack.c_str());
        } else if (const int animation = vehicleModel.getRandomAnimation(type); animation >= 0) {
            vehicle->setPreferredActionId(animation);
            animationSet = true;
        }
    }
    // An unknown animation type, or one that yields no animation, still ends in an attack:
    // animationSet stays false and mode 0 is used.
    startAttack(*vehicle, animationSet);
}
