// What tuning screens and scripts change while the game runs: the animation
// records, shadow, bounding radius and camera of the player's model (its
// vehicle's while it rides), the combo timings of the player's director, and
// the statistics of the core units placed in the level. Every change acts on
// the shared definition, so every unit made from it sees it. Without a
// player, unknown names and field numbers give 0 (the radius 1) or change
// nothing, silently; a number that is not finite is refused with a warning,
// since it would spread to every unit of the definition.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitStats.h"
#include "game/behaviour/HumanDirector.h"
#include "game/combat/ComboManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

constexpr float kNoValue = 0.0f;
constexpr float kRadiusWithoutModel = 1.0f;

// Animation record fields by number; the duration is read only.
float TAnimationInfo::*const kAnimationFields[] = {
    &TAnimationInfo::velocityX,  &TAnimationInfo::velocityY, &TAnimationInfo::velocityZ,
    &TAnimationInfo::startRange, &TAnimationInfo::endRange,  &TAnimationInfo::timeFactor,
};
constexpr int kAnimationDurationField = 6;

float TCameraParams::*const kCameraFields[] = {
    &TCameraParams::minDistance,
    &TCameraParams::maxDistance,
    &TCameraParams::optimalDistance,
    &TCameraParams::heightRatio,
};

// A combo exit's window by field number; the first animation's duration is
// the field after them.
float TChangeToAttack::*const kComboFields[] = {&TChangeToAttack::start, &TChangeToAttack::end};
constexpr int kComboDurationField = 2;

// Core unit statistics by field number: the floats, then the ratios.
float CUnitStats::*const kFloatStats[] = {&CUnitStats::attack, &CUnitStats::defense, &CUnitStats::life};
int CUnitStats::*const kRatioStats[] = {
    &CUnitStats::attackRatio, &CUnitStats::defenseRatio, &CUnitStats::idleRatio,
    &CUnitStats::orbitRatio,  &CUnitStats::strafeRatio,
};
constexpr int kFloatStatCount = int(std::size(kFloatStats));
constexpr int kStatCount = kFloatStatCount + int(std::size(kRatioStats));

template <class Fields>
bool isField(int field, const Fields& fields)
{
    return field >= 0 && field < int(std::size(fields));
}

bool isFiniteValue(float value, const char* function)
{
    if (std::isfinite(value))
        return true;
    logWarning("LuaPlayerModels: %s with a value that is not finite is refused", function);
    return false;
}

CUnitInstance* playerUnit()
{
    const CGame* game = CGame::instance();
    return game ? game->getPlayerUnit() : nullptr;
}

// The player's unit, or the vehicle it is linked to.
CUnitInstance* playerBody()
{
    CUnitInstance* unit = playerUnit();
    CUnitInstance* vehicle = unit ? unit->get_vehicle() : nullptr;
    return vehicle ? vehicle : unit;
}

CCoreModel* coreModelOf(const CUnitInstance* unit)
{
    const CModelInstance* model = unit ? unit->getModel() : nullptr;
    return model ? &model->getCoreModel() : nullptr;
}

CCoreModel* playerModel()
{
    return coreModelOf(playerBody());
}

// The id of the model's animation of that name; -1 for none.
int animationId(const CCoreModel* model, const std::string& name)
{
    if (!model || name.empty())
        return -1;
    const int id = model->getAnimationId(name);
    return id < model->getAnimationCount() ? id : -1;
}

void setPlayerAnimationInfo(const std::string& name, float value, int field)
{
    if (!isFiniteValue(value, "set_player_animation_info"))
        return;
    CCoreModel* model = playerModel();
    const int id = animationId(model, name);
    if (id >= 0 && isField(field, kAnimationFields))
        model->getAnimationInfo(id).*kAnimationFields[field] = value;
}

float getPlayerAnimationInfo(const std::string& name, int field)
{
    const CCoreModel* model = playerModel();
    const int id = animationId(model, name);
    if (id < 0)
        return kNoValue;
    if (field == kAnimationDurationField)
        return model->getDuration(id);
    return isField(field, kAnimationFields) ? model->getAnimationInfo(id).*kAnimationFields[field] : kNoValue;
}

VStrings getPlayerAnimNames()
{
    const CCoreModel* model = playerModel();
    if (!model)
        return VStrings();
    VStrings names = model->getAnimationNames();
    std::sort(names.begin(), names.end());
    return names;
}

// The combo table the player's director holds, with the model its
// animations are named in: the rider's own, even while it rides.
struct TPlayerCombos {
    const CCoreModel* model = nullptr;
    TComboTable* table = nullptr;

    bool found() const { return model && table; }
    bool names(int id) const { return id >= 0 && id < model->getAnimationCount(); }
    const std::string& nameOf(int id) const { return model->getAnimationNames()[size_t(id)]; }
};

TPlayerCombos playerCombos()
{
    CUnitInstance* unit = playerUnit();
    CHumanDirector* director = unit ? unit->getHumanDirector() : nullptr;
    const CGame* game = CGame::instance();
    CComboManager* manager = game ? game->getComboManager() : nullptr;
    if (!director || !manager)
        return TPlayerCombos();
    return TPlayerCombos{coreModelOf(unit), manager->findHeldTable(director->getComboPlayer().getTable())};
}

VStrings getPlayerComboNames()
{
    VStrings names;
    const TPlayerCombos combos = playerCombos();
    if (!combos.found())
        return names;
    for (const auto& [id, attack] : combos.table->attacks)
        if (combos.names(id))
            names.push_back(combos.nameOf(id));
    return names;
}

// The entry of the named attack; null when the table has none.
TComboAttack* findComboAttack(const TPlayerCombos& combos, const std::string& name)
{
    const auto found = combos.table->attacks.find(animationId(combos.model, name));
    return found == combos.table->attacks.end() ? nullptr : &found->second;
}

VStrings getPlayerComboExits(const std::string& name)
{
    VStrings names;
    const TPlayerCombos combos = playerCombos();
    const TComboAttack* attack = combos.found() ? findComboAttack(combos, name) : nullptr;
    if (!attack)
        return names;
    for (const TChangeToAttack& step : attack->steps)
        if (combos.names(step.new_attack))
            names.push_back(combos.nameOf(step.new_attack));
    return names;
}

// The first exit from one attack into the other; null when there is none.
TChangeToAttack* findComboExit(const TPlayerCombos& combos, const std::string& from, const std::string& to)
{
    TComboAttack* attack = findComboAttack(combos, from);
    const int toId = animationId(combos.model, to);
    if (!attack || toId < 0)
        return nullptr;
    const auto step = std::find_if(attack->steps.begin(), attack->steps.end(),
                                   [toId](const TChangeToAttack& change) { return change.new_attack == toId; });
    return step == attack->steps.end() ? nullptr : &*step;
}

float getPlayerComboInfo(const std::string& from, const std::string& to, int field)
{
    const TPlayerCombos combos = playerCombos();
    if (!combos.found() || to.empty())
        return kNoValue;
    const int fromId = animationId(combos.model, from);
    if (fromId < 0)
        return kNoValue;
    if (field == kComboDurationField)
        return combos.model->getDuration(fromId);
    const TChangeToAttack* exit = isField(field, kComboFields) ? findComboExit(combos, from, to) : nullptr;
    return exit ? exit->*kComboFields[field] : kNoValue;
}

void setPlayerComboInfo(const std::string& from, const std::string& to, float value, int field)
{
    if (!isFiniteValue(value, "set_player_combo_info"))
        return;
    const TPlayerCombos combos = playerCombos();
    TChangeToAttack* exit = combos.found() && isField(field, kComboFields) ? findComboExit(combos, from, to) : nullptr;
    if (exit)
        exit->*kComboFields[field] = value;
}

float getPlayerShadowScale()
{
    const CCoreModel* model = playerModel();
    return model ? model->getShadowSizeX() : kNoValue;
}

void setPlayerShadowScale(float size)
{
    if (!isFiniteValue(size, "set_player_shadow_scale"))
        return;
    if (CCoreModel* model = playerModel())
        model->setShadowSizeX(size);
}

float getPlayerCameraParam(int field)
{
    const CCoreModel* model = playerModel();
    return model && isField(field, kCameraFields) ? model->getCameraParams().*kCameraFields[field] : kNoValue;
}

void setPlayerCameraParam(int field, float value)
{
    if (!isFiniteValue(value, "set_player_camera_param"))
        return;
    CCoreModel* model = playerModel();
    if (!model || !isField(field, kCameraFields))
        return;
    TCameraParams params = model->getCameraParams();
    params.*kCameraFields[field] = value;
    model->setCameraParams(params);
}

// A body without a model answers as if there were no player.
float getPlayerRadiusBoundingVolume()
{
    const CCoreModel* model = playerModel();
    return model ? model->getRadius() : kRadiusWithoutModel;
}

void setPlayerRadiusBoundingVolume(float radius)
{
    if (!isFiniteValue(radius, "set_player_radius_bounding_volume"))
        return;
    CUnitInstance* body = playerBody();
    CCoreModel* model = coreModelOf(body);
    if (!model)
        return;
    model->setRadius(radius);
    body->updateModelMetrics();
}

bool hasUnitsOf(const CArmyManager& army, const CCoreUnit* core)
{
    const std::vector<CUnitInstance*>& units = army.getUnits();
    return std::any_of(units.begin(), units.end(),
                       [core](const CUnitInstance* unit) { return unit && unit->getCore() == core; });
}

VStrings getCoreUnitNames()
{
    VStrings names;
    const CArmyManager* army = armies();
    if (!army)
        return names;
    for (const std::string& name : army->getCoreNames())
        if (std::find(names.begin(), names.end(), name) == names.end() && hasUnitsOf(*army, army->findCoreUnit(name)))
            names.push_back(name);
    return names;
}

const CCoreUnit* findCoreUnit(const std::string& name)
{
    const CArmyManager* army = armies();
    return army ? army->findCoreUnit(name) : nullptr;
}

float getCoreUnitInfo(const std::string& name, int field)
{
    const CCoreUnit* core = findCoreUnit(name);
    if (!core || field < 0 || field >= kStatCount)
        return kNoValue;
    const CUnitStats& stats = core->getDefaultStats();
    if (field < kFloatStatCount)
        return stats.*kFloatStats[field];
    return float(stats.*kRatioStats[field - kFloatStatCount]);
}

// The statistics with the one field changed, a ratio truncated toward zero;
// false for a value that fits no integer.
bool changeStat(CUnitStats& stats, int field, float value)
{
    if (field < kFloatStatCount) {
        stats.*kFloatStats[field] = value;
        return true;
    }
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        logWarning("LuaPlayerModels: set_core_unit_info with a ratio beyond the integers is refused");
        return false;
    }
    stats.*kRatioStats[field - kFloatStatCount] = int(value);
    return true;
}

// The core takes the statistics as its defaults, and every unit made from
// it its fighting values, life and ratios: a change of any field resets
// their life.
void setCoreUnitInfo(const std::string& name, int field, float value)
{
    if (!isFiniteValue(value, "set_core_unit_info"))
        return;
    CArmyManager* army = armies();
    CCoreUnit* core = army ? army->findCoreUnit(name) : nullptr;
    if (!core || field < 0 || field >= kStatCount)
        return;
    CUnitStats stats = core->getDefaultStats();
    if (!changeStat(stats, field, value) || !CCoreUnit::hasValidRatios(stats))
        return;
    core->setStats(stats, CGame::instance()->getPropManager());
    for (CUnitInstance* unit : army->getUnits()) {
        CUnitStats* unitStats = unit && unit->getCore() == core ? unit->getStats() : nullptr;
        if (!unitStats)
            continue;
        for (float CUnitStats::*stat : kFloatStats)
            unitStats->*stat = stats.*stat;
        for (int CUnitStats::*ratio : kRatioStats)
            unitStats->*ratio = stats.*ratio;
    }
}

} // namespace

void register_player_model_bindings(lua_State* L)
{
    defineFunction(L, "set_player_animation_info", &setPlayerAnimationInfo);
    defineFunction(L, "get_player_animation_info", &getPlayerAnimationInfo);
    defineFunction(L, "get_player_anim_names", &getPlayerAnimNames);
    defineFunction(L, "get_player_combo_names", &getPlayerComboNames);
    defineFunction(L, "get_player_combo_exits", &getPlayerComboExits);
    defineFunction(L, "get_player_combo_info", &getPlayerComboInfo);
    defineFunction(L, "set_player_combo_info", &setPlayerComboInfo);
    defineFunction(L, "get_player_shadow_scale", &getPlayerShadowScale);
    defineFunction(L, "set_player_shadow_scale", &setPlayerShadowScale);
    defineFunction(L, "get_player_camera_param", &getPlayerCameraParam);
    defineFunction(L, "set_player_camera_param", &setPlayerCameraParam);
    defineFunction(L, "get_player_radius_bounding_volume", &getPlayerRadiusBoundingVolume);
    defineFunction(L, "set_player_radius_bounding_volume", &setPlayerRadiusBoundingVolume);
    defineFunction(L, "get_core_unit_names", &getCoreUnitNames);
    defineFunction(L, "get_core_unit_info", &getCoreUnitInfo);
    defineFunction(L, "set_core_unit_info", &setCoreUnitInfo);
}
