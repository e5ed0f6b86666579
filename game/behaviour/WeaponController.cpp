#include "game/behaviour/WeaponController.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Angles.h"
#include "engine/render/DebugDraw.h"
#include "engine/math/Random.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/LightVehicleController.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponTrail.h"
#include "game/level/MissionManager.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedMeshTransition.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// Orbit steps are drawn from -5, -3, -1, 1, 3; each turns the unit around its
// enemy by 20 to 45 degrees.
constexpr int kOrbitStepChoices = 5;
constexpr float kOrbitBaseDegrees = 20.0f;
constexpr float kOrbitExtraDegrees = 25.0f;
// Seconds the unit waits at the last orbit step and on coming back into its band.
constexpr float kOrbitPause = 1.0f;
// A unit this close to its place may wait there for an enemy that comes on.
constexpr float kWaitForApproachStep = 9.0f;
constexpr float kWaitForApproachDistance = 3.0f;
// How far round its enemy a unit steps when another stands on its spot of
// the band, in degrees: the nearest free turn either way is taken.
constexpr float kSidestepTurns[] = {60.0f, -60.0f, 120.0f, -120.0f};
// Below this speed a mount stands: a unit closing on it makes for its flank.
constexpr float kMountAtRestSpeed = 0.5f;
// An enemy's last step longer than this was no walk (it was set down
// somewhere): the approach does not lead it.
constexpr float kLongestLedStep = 1.0f;
// Beyond its reach and twice its size, the gathering of a swing covers the
// ground a unit crosses in a long swing; it gathers again a step before the edge.
constexpr float kGatherMargin = 5.0f;
constexpr float kRegatherMargin = 1.0f;
// The mesh transition kind that freezes the unit's time and lets it run up again.
constexpr int kHitFrictionTransition = 8;
constexpr int kHands = 2;
// Debug circles lie flat, a little above the ground.
constexpr float kDebugCircleHeight = 1.0f;
constexpr int kHorizontalPlane = 1;

TPoint horizontal(const TPoint& v)
{
    return TPoint(v.x, 0.0f, v.z);
}

float squaredDistanceXZ(const TPoint& a, const TPoint& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// How far apart the two contact centres are when the bodies touch: the reach
// band lies beyond it. Against a vehicle it is the distance its smaller body
// lets a soldier come to, or a blade held at a horse's flank stops short.
float touchingDistance(const CUnitInstance& unit, const CUnitInstance& enemy)
{
    return unit.getContactRadiusAgainst(enemy) + enemy.getContactRadiusAgainst(unit);
}

// Whether the enemy walks up to the unit: its destination lies near the unit
// and nearer than the enemy stands. A unit at rest keeps its destination on
// its own spot, so two enemies standing close would otherwise each wait for
// the other for good.
bool isComingOn(const CUnitInstance& unit, const CUnitInstance& enemy)
{
    const TDestination& coming = enemy.getDestination();
    const TPoint& here = unit.get_position();
    const float distance = coming.loc.distancexz(here);
    return coming.enabled && distance < kWaitForApproachDistance &&
           distance < enemy.get_position().distancexz(here);
}

// Where the enemy's contact centre will be after another step like its last
// one, while it walks. A walking enemy leaves a narrow reach band within one
// long frame: aimed at where it stood, the unit comes to the band's middle
// just as the enemy has moved on, and at every think it finds the enemy out
// of reach. An enemy at rest was only set down or pushed: it is met where it
// stands; so is a mount, which the unit meets at its flank or head on.
TPoint ledCentre(const CUnitInstance& enemy)
{
    const TPoint step = horizontal(enemy.getDisplacement());
    const TPoint centre = enemy.getContactCentre();
    const bool walks = !enemy.isVehicle() && enemy.needsToMove() && step.length() <= kLongestLedStep;
    return walks ? centre + step : centre;
}

// Whether no unit but the two, and those riding them, stands where the unit
// would step.
bool isSpotFree(const CUnitInstance& unit, const CUnitInstance& enemy, const TPoint& spot)
{
    const CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (!grid)
        return true;
    std::vector<CUnitInstance*> near;
    grid->collectInCircle(spot, unit.getRadius(), TExcludeUnitFilter{&unit}, false, near);
    return std::all_of(near.begin(), near.end(), [&](const CUnitInstance* other) {
        const CUnitInstance* mount = other->get_vehicle();
        return other == &unit || other == &enemy || mount == &unit || mount == &enemy;
    });
}

// The unit's spot of the band, when free; else the nearest free turn round
// the enemy at `mid` from it; the spot itself when none is.
TPoint freeSpotRound(const CUnitInstance& unit, const CUnitInstance& enemy, const TPoint& spot, float mid)
{
    if (isSpotFree(unit, enemy, spot))
        return spot;
    const TPoint centre = enemy.getContactCentre();
    const float bearing = vector2angle(horizontal(spot - centre));
    for (const float turn : kSidestepTurns) {
        TPoint aside = centre + angle2vector(bearing + turn * PI_F / 180.0f) * mid;
        aside.y = unit.get_position().y;
        if (isSpotFree(unit, enemy, aside))
            return aside;
    }
    return spot;
}

// The point `mid` from the mount's middle, square to its facing, on the
// unit's side; the other flank when another stands on this one.
TPoint flankOf(const CUnitInstance& unit, const CUnitInstance& mount, float mid)
{
    const TPoint centre = mount.getContactCentre();
    TPoint across = right_of(angle2vector(mount.get_yaw()));
    across.normalize();
    if (horizontal(unit.get_position() - centre) * across < 0.0f)
        across = across * -1.0f;
    TPoint near = centre + across * mid, far = centre - across * mid;
    near.y = far.y = unit.get_position().y;
    return isSpotFree(unit, mount, near) || !isSpotFree(unit, mount, far) ? near : far;
}

// Whether the mount's rider has the unit for his enemy: it charges at him.
bool isChargedBy(const CUnitInstance& unit, const CUnitInstance& mount)
{
    const CUnitInstance* pilot = mount.get_rider();
    return pilot && pilot->getEnemy() == &unit;
}

bool bladeOf(const CUnitInstance& unit, int slot, TPoint& base, TPoint& tip)
{
    const TUnitHandSlot* hand = unit.getHandSlot(slot);
    const CModelInstance* model = unit.getModel();
    if (!hand || !model || hand->boneId < 0 || !CWeaponTrail::localBlade(*hand, base, tip))
        return false;
    const TMatrix placement = model->getBoneMatrix(hand->boneId) * unit.getWorldMatrix();
    base = base.transformed(placement);
    tip = tip.transformed(placement);
    return true;
}

} // namespace

CWeaponController::~CWeaponController() = default;

// ---------------------------------------------------------------------------
// Base operations

void CWeaponController::save(CXMLAttributes& attributes) const
{
    attributes.setString("type", getTypeName());
    if (enemy)
        attributes.setInt("enemy", enemy->get_net_id());
    if (parent)
        attributes.setString("parent", parent->getTypeName());
}

void CWeaponController::load(const CXMLAttributes& attributes)
{
    const int id = attributes.getInt("enemy", -1);
    const CArmyManager* army = CArmyManager::current();
    enemy = id == -1 || !army ? nullptr : army->getUnit(id);
}

void CWeaponController::setTargetPoint(const TPoint& point, CSpatialElem* object)
{
    targetPointSet = true;
    targetPoint = point;
    targetObject = object;
}

void CWeaponController::fillCurrentDestination(TDestination& destination)
{
    // The unit's steering walks to the location even while it faces its
    // enemy: it stays where it stands.
    destination.enabled = true;
    destination.loc = unit ? unit->get_position() : TPoint();
    destination.yaw_type = TDestination::FACE_ENEMY;
    destination.target = enemy;
}

void CWeaponController::onEnemyLost()
{
    if (!unit)
        return;
    if (unit->isObserver())
        unit->installDirector(CUnitDirector::IDLE);
    unit->setEnemy(nullptr);
}

// ---------------------------------------------------------------------------
// The chain

void CWeaponController::replaceBy(std::unique_ptr<CWeaponController> other, bool dropChain)
{
    CUnitInstance* owner = unit;
    resetFlag = dropChain;
    if (dropChain)
        parent.reset();
    if (!owner || !other)
        return;
    owner->change_to_behaviour(CBehaviour::ON_DESTINATION);
    // Taking up the set may push a controller of its own and delete this one.
    owner->equip_weapon_set(other->getWeaponSet());
    owner->pushWeaponController(std::move(other));
}

void CWeaponController::switchWeaponSet(int set, bool dropChain)
{
    CUnitInstance* owner = unit;
    resetFlag = dropChain;
    if (dropChain)
        parent.reset();
    if (!owner)
        return;
    owner->change_to_behaviour(CBehaviour::ON_DESTINATION);
    owner->equip_weapon_set(set);
}

void CWeaponController::popToParent()
{
    CUnitInstance* owner = unit;
    resetFlag = true;
    std::unique_ptr<CWeaponController> below = std::move(parent);
    if (!below || !owner)
        return;
    // Taking up the parent's set may push a controller of its own and delete
    // this one; the parent then replaces whichever is the head.
    owner->equip_weapon_set(below->getWeaponSet());
    below->setResetFlag(true);
    owner->pushWeaponController(std::move(below));
}

void CWeaponController::setThinkDelay(float seconds)
{
    nextThinkTime = gameTime() + seconds;
}

bool CWeaponController::isThinkTime() const
{
    return gameTime() >= nextThinkTime;
}

// ---------------------------------------------------------------------------
// The action flag

void CWeaponController::setActionFlag(bool flag)
{
    if (flag == actionFlag)
        return;
    actionFlag = flag;
    if (game() && !game()->isClient())
        sendActionFlag();
}

void CWeaponController::sendActionFlag() const
{
    CNetSession* session = game() ? game()->getSession() : nullptr;
    if (!session || !unit)
        return;
    const CUnitInstance* rider = unit->get_rider();
    const TNetPlayer* player = session->findPlayerByUnit((rider ? rider : unit)->get_net_id());
    if (!player || player->userId == session->getOwnUserId())
        return;
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kActionFlagMessage);
    session->writeInt(player->userId);
    // int16 net id, little-endian, and the flag byte.
    const uint16_t unitId = static_cast<uint16_t>(unit->get_net_id());
    const uint8_t bytes[3] = {uint8_t(unitId & 0xFF), uint8_t(unitId >> 8), uint8_t(actionFlag ? 1 : 0)};
    session->write(bytes, sizeof bytes);
    session->selectChannel(previous);
}

// ---------------------------------------------------------------------------
// Reach and destinations

void CWeaponController::setReach(float minimum, float maximum)
{
    minimumReach = minimum;
    maximumReach = maximum;
}

bool CWeaponController::isEnemyInReach() const
{
    if (!unit || !enemy)
        return false;
    const float r = touchingDistance(*unit, *enemy);
    const float d2 = squaredDistanceXZ(unit->getContactCentre(), enemy->getContactCentre());
    const float nearEdge = r + minimumReach, farEdge = r + maximumReach;
    const bool inBand = d2 > nearEdge * nearEdge && d2 < farEdge * farEdge;
    return (inBand || passesWithinReach(farEdge)) && unit->canPerceive(*enemy);
}

// A galloping mount crosses a blade's reach within a frame or two, and a
// blow swung once it is there falls after it has gone: the unit swings as
// the mount comes, once it will pass within reach before the blow falls.
// A charging mount passes its enemy at its side distance, which lies beyond
// the band counted from the bodies' touching: a blade reaches the flank of a
// mount passing there, and the blow's sweep decides whether it lands.
bool CWeaponController::passesWithinReach(float farEdge) const
{
    if (!enemy->isVehicle() || enemy->getTranslationSpeed() < kMountAtRestSpeed)
        return false;
    const float passing = (unit->get_radius() + enemy->get_radius()) * CLightVehicleController::kSideDistanceFactor;
    farEdge = std::max(farEdge, passing);
    const TPoint velocity = horizontal(angle2vector(enemy->get_yaw())) * enemy->getTranslationSpeed();
    const TPoint toUnit = horizontal(unit->getContactCentre() - enemy->getContactCentre());
    const float speedSquared = velocity * velocity;
    const float untilAbreast = (toUnit * velocity) / speedSquared;
    const TPoint abreast = toUnit - velocity * untilAbreast;
    const float apartSquared = abreast * abreast;
    if (untilAbreast < 0.0f || apartSquared >= farEdge * farEdge)
        return false;
    // The blow is aimed at the moment the mount comes within reach: one
    // riding straight at the unit is upon it long before it is abreast.
    const float untilWithin = untilAbreast - std::sqrt((farEdge * farEdge - apartSquared) / speedSquared);
    return untilWithin <= unit->getBlowLead(CBehaviour::FIGHT);
}

bool CWeaponController::awaitsCharge() const
{
    return unit && enemy && enemy->isVehicle() && isChargedBy(*unit, *enemy);
}

bool CWeaponController::isPressedByEnemy() const
{
    if (!unit || !enemy || enemy->getEnemy() != unit)
        return false;
    const float nearEdge = touchingDistance(*unit, *enemy) + minimumReach;
    return squaredDistanceXZ(unit->getContactCentre(), enemy->getContactCentre()) <= nearEdge * nearEdge &&
           unit->canPerceive(*enemy);
}

TDestination CWeaponController::getApproachDestination() const
{
    TDestination destination;
    if (!unit)
        return destination;
    destination.enabled = true;
    destination.loc = unit->get_position();
    destination.yaw = unit->get_yaw();
    if (!enemy)
        return destination;
    const TPoint v = horizontal(ledCentre(*enemy) - unit->get_position());
    const float len = v.length();
    const TPoint dir = len != 0.0f ? v * (1.0f / len) : TPoint();
    const float r = touchingDistance(*unit, *enemy);
    const float step = len - ((r + maximumReach) + (r + minimumReach)) * 0.5f;
    destination.loc = unit->get_position() + dir * step;
    destination.yaw = vector2angle(dir);
    destination.yaw_type = TDestination::FACE_DEST_LOC;
    if (step < 0.0f) {
        destination.yaw_type = TDestination::FACE_ENEMY;
        destination.target = enemy;
    } else if (step < kWaitForApproachStep && isComingOn(*unit, *enemy)) {
        destination.loc = unit->get_position();
        return destination;
    }
    // A mount whose rider is after the unit is awaited where the unit
    // stands, facing it, even while it turns about: chased, it never comes
    // round into line for its rider's strike, and the two circle each other;
    // walking up to it between its passes, the unit steps into its way. A
    // mount is long and narrow: its body comes within reach at its flank
    // only, so the unit makes for the flank on its side of another mount at
    // rest; another galloping one is met head on.
    if (enemy->isVehicle()) {
        if (awaitsCharge()) {
            destination.loc = unit->get_position();
            destination.yaw_type = TDestination::FACE_ENEMY;
            destination.target = enemy;
        } else if (enemy->getTranslationSpeed() < kMountAtRestSpeed) {
            destination.loc = flankOf(*unit, *enemy, len - step);
        }
        return destination;
    }
    // Where another stands on the unit's spot of the band (or, pressed too
    // close, on its way back), its steering stops it short for good: it steps
    // round its enemy to a free spot of the band's middle instead.
    destination.loc = freeSpotRound(*unit, *enemy, destination.loc, len - step);
    return destination;
}

TDestination CWeaponController::getOrbitDestination()
{
    TDestination destination;
    if (!unit)
        return destination;
    destination.enabled = true;
    destination.loc = unit->get_position();
    if (!enemy)
        return destination;
    const float r = touchingDistance(*unit, *enemy);
    const float nearEdge = r + minimumReach, farEdge = r + maximumReach;
    const float mid = (nearEdge + farEdge) * 0.5f;
    const TPoint centre = enemy->getContactCentre();
    const TPoint fromEnemy = horizontal(unit->get_position() - centre);
    const float len = fromEnemy.length();
    destination.yaw_type = TDestination::FACE_ENEMY_ORBIT;
    destination.target = enemy;
    if (len >= nearEdge && len <= farEdge) {
        if (orbitSteps == 0)
            orbitSteps = (randomNumber() % kOrbitStepChoices) * 2 - kOrbitStepChoices;
        float stepDegrees = kOrbitBaseDegrees + kOrbitExtraDegrees * (float(randomNumber()) / float(RANDOM_MAX));
        if (orbitSteps < 0)
            stepDegrees = -stepDegrees;
        orbitSteps += orbitSteps < 0 ? 1 : -1;
        const float bearing = vector2angle(fromEnemy) + stepDegrees * PI_F / 180.0f;
        destination.loc = centre + angle2vector(bearing) * len;
        destination.loc.y = unit->get_position().y;
        destination.yaw = vector2angle(horizontal(centre - destination.loc));
        destination.time_to_stay = orbitSteps != 0 ? 0.0f : kOrbitPause;
        return destination;
    }
    const TPoint toUnit = len != 0.0f ? fromEnemy * (1.0f / len) : angle2vector(unit->get_yaw());
    destination.loc = centre + toUnit * mid;
    destination.loc.y = unit->get_position().y;
    destination.yaw = vector2angle(horizontal(centre - unit->get_position()));
    destination.time_to_stay = kOrbitPause;
    return destination;
}

// ---------------------------------------------------------------------------
// Melee hit detection

void CWeaponController::startSwing()
{
    if (!unit)
        return;
    attackMode = kSwingMode;
    unit->change_to_behaviour(CBehaviour::FIGHT);
    if (enemy)
        enemy->considerDefending(*unit);
    for (std::vector<TBladeSample>& samples : bladeSamples)
        samples.clear();
    for (CWeaponTrail& trail : trails)
        trail.reset();
    gatherCandidates();
}

void CWeaponController::gatherCandidates()
{
    gatherCentre = unit->getContactCentre();
    const float radius = 2.0f * unit->getRadius() + maximumReach + kGatherMargin;
    regatherDistanceSquared = (radius - kRegatherMargin) * (radius - kRegatherMargin);
    candidates.clear();
    hitParts.clear();
    // The exclusion filter leaves out the unit and its riders; the vehicle
    // the unit rides goes too.
    const CUnitGrid* grid = game() ? game()->getUnitGrid() : nullptr;
    if (grid)
        grid->collectInCircle(gatherCentre, radius, TExcludeUnitFilter{unit}, false, candidates);
    const CUnitInstance* vehicle = unit->get_vehicle();
    candidates.erase(std::remove(candidates.begin(), candidates.end(), vehicle), candidates.end());
    for (CUnitInstance* candidate : candidates)
        hitParts[candidate] = -1;
}

void CWeaponController::recordBladeSamples()
{
    for (int slot = 0; slot < kHands; ++slot) {
        TBladeSample sample;
        if (getBlade(slot, sample.base, sample.tip))
            bladeSamples[slot].push_back(sample);
        else
            bladeSamples[slot].clear();
    }
}

void CWeaponController::followBlades()
{
    // Outside the hit window only where each blade is now is kept: the first
    // frame inside sweeps from there, since at a low frame rate the window
    // may hold a single frame and one sample sweeps nothing.
    for (int slot = 0; slot < kHands; ++slot) {
        TBladeSample sample;
        if (getBlade(slot, sample.base, sample.tip))
            bladeSamples[slot].assign(1, sample);
        else
            bladeSamples[slot].clear();
    }
}

bool CWeaponController::getBlade(int hand, TPoint& base, TPoint& tip) const
{
    return unit && bladeOf(*unit, hand, base, tip);
}

void CWeaponController::updateSwing(float dt)
{
    const CModelInstance* model = unit ? unit->getModel() : nullptr;
    if (!model)
        return;
    if (!model->isActionInRange()) {
        followBlades();
        return;
    }
    for (int slot = 0; slot < kHands; ++slot)
        trails[slot].update(*unit, slot, dt, unit->getStats()->extraDamageLevel);
    if (squaredDistanceXZ(unit->getContactCentre(), gatherCentre) > regatherDistanceSquared)
        gatherCandidates();
    recordBladeSamples();
    for (size_t index = 0; index < candidates.size();) {
        CUnitInstance& candidate = *candidates[index];
        THitRecord hit;
        if (!unit->is_my_enemy(candidate) || !sweepHits(candidate, hit)) {
            ++index;
            continue;
        }
        strike(candidate, hit);
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

bool CWeaponController::sweepHits(CUnitInstance& candidate, THitRecord& hit)
{
    const CModelInstance* body = candidate.getModel();
    if (!body)
        return false;
    int& lastPart = hitParts[&candidate];
    // Blades that pass clear of the whole body need no test bone by bone;
    // the body's box is found at the first blade.
    enum { UNKNOWN, BOUNDED, UNBOUNDED } bound = UNKNOWN;
    TPoint reachMin, reachMax;
    const TPoint& position = candidate.get_position();
    const float yaw = candidate.get_yaw();
    for (const std::vector<TBladeSample>& samples : bladeSamples) {
        for (size_t i = 1; i < samples.size(); ++i) {
            const TPoint corners[4] = {samples[i - 1].base, samples[i - 1].tip, samples[i].base, samples[i].tip};
            if (bound == UNKNOWN)
                bound = body->boundShortVolumes(reachMin, reachMax) ? BOUNDED : UNBOUNDED;
            if ((bound == BOUNDED && CModelInstance::quadMissesBox(corners, position, yaw, reachMin, reachMax)) ||
                !body->hitTestQuad(corners, position, yaw, hit)) {
                lastPart = -1;
                continue;
            }
            if (hit.volumeIndex != lastPart) {
                lastPart = hit.volumeIndex;
                return true;
            }
        }
    }
    return false;
}

void CWeaponController::strike(CUnitInstance& candidate, THitRecord& hit)
{
    hit.yaw = vector2angle(horizontal(candidate.get_position() - unit->get_position()));
    candidate.receiveHit(unit, hit, unit->getStats()->attack);
    CSequencer* sequencer = game() ? game()->getSequencer() : nullptr;
    if (!sequencer)
        return;
    const TGameOptions& options = game()->getOptions();
    sequencer->addAction(
        std::make_unique<CTimedMeshTransition>(unit, kHitFrictionTransition, options.stopTimeWhenHitUnit),
        options.lifeTimeOfHitFriction, 0.0f);
}

void CWeaponController::renderTrails(TRenderContext& context)
{
    if (!unit || !unit->getStats()->weaponTrailOn)
        return;
    for (CWeaponTrail& trail : trails)
        trail.render(context);
}

// ---------------------------------------------------------------------------
// Debug views

void CWeaponController::drawReachBand(unsigned colour) const
{
    if (!unit)
        return;
    const TPoint centre = unit->getContactCentre() + TPoint(0.0f, kDebugCircleHeight, 0.0f);
    const float radius = enemy ? touchingDistance(*unit, *enemy) : unit->getRadius();
    drawCircle(centre, radius + minimumReach, kHorizontalPlane, colour);
    drawCircle(centre, radius + maximumReach, kHorizontalPlane, colour);
}

void CWeaponController::drawSwingCandidates(unsigned colour) const
{
    for (const CUnitInstance* candidate : candidates)
        drawCircle(candidate->get_position() + TPoint(0.0f, kDebugCircleHeight, 0.0f), 1.0f, kHorizontalPlane, colour);
    drawCircle(gatherCentre + TPoint(0.0f, kDebugCircleHeight, 0.0f), std::sqrt(regatherDistanceSquared),
               kHorizontalPlane, colour);
}
