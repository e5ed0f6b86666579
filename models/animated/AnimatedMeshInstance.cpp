/*
 * Runs one player per state of the core, with currentState and pendingState as indexes into both
 * the core's states and the players. setCore makes the players and initState picks the one to
 * start with. update then advances the current player, which calls back into the instance:
 * onTimeAdvanced passes the time span on to the core's events, and onAnimationEnd enters the
 * pending state. Changes of placement only mark the collisions as stale, so rebuild has to follow
 * before they match the new placement.
 */
#include "models/animated/AnimatedMeshInstance.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "models/animated/AnimatedCoreMesh.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/animated/KeyframeAnimation.h"

namespace {

// How far a state that was entered by its predecessor's end plays at once.
constexpr float kEnterStep = 0.01f;
constexpr D3DCOLOR kDebugTextColour = 0xFFFFFF80;
// Needs static lifetime, because get_core_name returns a reference even when there is no core.
const std::string kNoCoreName;

} // namespace

CAnimatedMeshInstance::CAnimatedMeshInstance() = default;

CAnimatedMeshInstance::~CAnimatedMeshInstance() = default;

void CAnimatedMeshInstance::set_position(const TPoint& p)
{
    previousPosition = position;
    position = p;
    rebuildNeeded = true;
    updateBox();
    CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    if (core && core->adoptsTerrainLight() && terrain && terrain->isValid()) {
        // Clamped to one byte first, so that the multiplication copies it into red, green and blue
        // without a carry: 128 (0x80) gives 0x808080, and 0xFF808080 with the alpha.
        const uint32_t light = uint32_t(std::clamp(terrain->getLightAt(position), 0, 255));
        setColor(0xFF000000u | light * 0x010101u);
    }
}

void CAnimatedMeshInstance::set_yaw(float value)
{
    yaw = value;
    yawMatrix.setRotationY(value);
    rebuildNeeded = true;
    updateBox();
}

TPoint CAnimatedMeshInstance::getScale() const
{
    return TPoint(scale, scale, scale);
}

void CAnimatedMeshInstance::setScale(const TPoint& value)
{
    scale = value.x;
    rebuildNeeded = true;
    updateBox();
}

float CAnimatedMeshInstance::get_radius() const
{
    return worldBox.getRadius() * scale;
}

bool CAnimatedMeshInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return worldBox.intersectSegment(start, delta, nullptr, nullptr);
}

void CAnimatedMeshInstance::setHeightOffset(float value)
{
    offset = value;
    rebuildNeeded = true;
}

const std::string& CAnimatedMeshInstance::get_core_name() const
{
    return core ? core->getName() : kNoCoreName;
}

std::string CAnimatedMeshInstance::to_net_code() const
{
    const int index = owner ? owner->getInstanceIndex(this) : -1;
    // getInstanceIndex itself logs an instance that is missing from its owner's list, so a warning
    // is added below only when there is no owner. Both cases give "nil"; index 3 gives
    // "get_animated_mesh_by_id( 3)".
    if (index < 0) {
        if (!owner)
            logWarning("The animated mesh doesn't exists");
        return "nil";
    }
    return "get_animated_mesh_by_id( " + std::to_string(index) + ")";
}

bool CAnimatedMeshInstance::isListed() const
{
    return owner && owner->findInstanceIndex(this) >= 0;
}

TPoint CAnimatedMeshInstance::getBasePosition() const
{
    return TPoint(position.x, position.y + offset, position.z);
}

void CAnimatedMeshInstance::setCore(CAnimatedCoreMesh* value)
{
    players.clear();
    currentState = -1;
    core = value;
    if (!core)
        return;
    const TAnimatedMeshServices& services = core->getServices();
    // Players are made in state order, so players[i] plays state i; the switching code relies on
    // that match.
    for (int state = 0; state < core->getStateCount(); ++state) {
        auto player = std::make_unique<CMeshAnimationPlayer>(services.getMeshes(), services.getGrid());
        player->setDataPath(core->getDataPath());
        player->setAnimation(core->getStateAnimation(state));
        players.push_back(std::move(player));
    }
    // A pending or placed state of another core's would name the wrong state.
    if (pendingState >= core->getStateCount())
        pendingState = -1;
    // Kept when the new core has a state of the same name, since the level file stores the name
    // and not the index.
    if (core->findState(placedState) == -1)
        placedState.clear();
}

// Each call moves on: it starts the pending state and makes that state's successor pending. With
// states 0, 1 and 2 in a chain, the first call starts 0 and a second call starts 1, unless
// setPendingState named another state in between. It neither shows parts nor registers collisions;
// rebuild does that.
void CAnimatedMeshInstance::initState()
{
    if (!core || players.empty())
        return;
    const int state = pendingState == -1 ? 0 : pendingState;
    core->configurePlayer(*players[size_t(state)], state);
    pendingState = core->getNextState(state);
    currentState = state;
    players[size_t(state)]->randomizeStart();
    // Comes after currentState is set, because the box is taken from that state's animation.
    updateBox();
}

void CAnimatedMeshInstance::setPendingState(const std::string& stateName)
{
    const int state = core ? core->findState(stateName) : -1;
    if (state == -1) {
        logWarning("state %s not defined for animated mesh %s", stateName.c_str(), get_core_name().c_str());
        return;
    }
    // Takes effect at the next initState or onAnimationEnd; the current state plays on until then.
    pendingState = state;
    placedState = stateName;
}

std::string CAnimatedMeshInstance::getPlacedState() const
{
    return placedState.empty() ? currentStateName() : placedState;
}

void CAnimatedMeshInstance::switchState(int state)
{
    // The bound is the number of players, not of the core's states: a core can gain states after
    // this instance made its players.
    if (!core || state < 0 || state >= int(players.size()))
        return;
    // The old state lets go first. When a state is entered again, current and next are the same
    // player, and the reverse order would leave it hidden and without collisions.
    if (CMeshAnimationPlayer* current = getCurrentPlayer()) {
        current->setPartsEnabled(false);
        current->unregisterCollision();
    }
    CMeshAnimationPlayer& next = *players[size_t(state)];
    next.setPartsEnabled(true);
    next.registerCollision();
    core->configurePlayer(next, state);
    pendingState = core->getNextState(state);
    currentState = state;
    updateBox();
}

void CAnimatedMeshInstance::setStateNow(const std::string& stateName)
{
    const int state = core ? core->findState(stateName) : -1;
    if (state == -1) {
        logWarning("state %s not defined for animated mesh %s", stateName.c_str(), get_core_name().c_str());
        return;
    }
    placedState = stateName;
    switchState(state);
    // Runs last, so that the code finds the instance already in its new state.
    core->runOnEnter(*this);
}

void CAnimatedMeshInstance::onAnimationEnd(int flag)
{
    // A state that is its own successor stays current, since its pending state equals the current
    // one.
    if (flag != 0 || pendingState == -1 || pendingState == currentState)
        return;
    // Every state of the core entered once in one chain and still no state
    // that plays: the chain stops where it is.
    if (chainedSwitches > core->getStateCount()) {
        if (!chainReported)
            logWarning("Animated mesh '%s': its states end as soon as they start; it stays in state '%s'",
                       getName().c_str(), currentStateName().c_str());
        chainReported = true;
        return;
    }
    // The advance in enterPendingState can end the new state and come back here before it returns,
    // so the counter holds the depth of nested entries. With two states, depths 0, 1 and 2 still
    // enter a state and depth 3 stops.
    ++chainedSwitches;
    enterPendingState();
    --chainedSwitches;
}

void CAnimatedMeshInstance::enterPendingState()
{
    switchState(pendingState);
    getCurrentPlayer()->advance(kEnterStep, *this);
    core->runOnEnter(*this);
}

void CAnimatedMeshInstance::onTimeAdvanced(float from, float to)
{
    if (core)
        core->fireEvent(*this, from, to);
}

void CAnimatedMeshInstance::update(float step)
{
    if (CMeshAnimationPlayer* player = getCurrentPlayer())
        player->advance(step, *this);
}

CMeshAnimationPlayer* CAnimatedMeshInstance::getCurrentPlayer() const
{
    return currentState >= 0 && currentState < int(players.size()) ? players[size_t(currentState)].get() : nullptr;
}

CMeshInstance* CAnimatedMeshInstance::getMeshInstance(int part) const
{
    const CMeshAnimationPlayer* player = getCurrentPlayer();
    if (!player || part < 0 || part >= int(player->getMeshes().size()))
        return nullptr;
    return player->getMeshes()[size_t(part)].get();
}

void CAnimatedMeshInstance::setStatus(int state, float time, float speed)
{
    if (!core || state < 0 || state >= int(players.size()))
        return;
    switchState(state);
    CMeshAnimationPlayer& player = *players[size_t(state)];
    // Has to follow switchState, whose configurePlayer would otherwise replace the saved speed.
    // The range and the flags are handed back unchanged.
    player.configure(speed, player.getStart(), player.getEnd(), player.getLoops(), player.getInitialRandom());
    player.setTime(time);
    core->runOnEnter(*this);
}

void CAnimatedMeshInstance::writeStatus(std::ostream& stream, int index) const
{
    const CMeshAnimationPlayer* player = getCurrentPlayer();
    // The speed goes out without its sign, because the direction comes from the range: a velocity
    // of -0.5 is saved as 0.5. Without a current player the line carries state -1, which setStatus
    // ignores.
    stream << "set_animated_mesh_status( " << index << ", " << currentState << ", " << (player ? player->getTime() : 0.0f)
           << ", " << (player ? std::fabs(player->getVelocity()) : 0.0f) << ");\n";
}

// The height is written without the offset, which has its own attribute, so reading both back does
// not add the offset twice.
void CAnimatedMeshInstance::write(std::ostream& stream) const
{
    stream << "\t<animated_mesh_instance core=\"" << escapeXMLText(get_core_name()) << "\" name=\""
           << escapeXMLText(getName()) << "\" position=\"" << position.x << " " << position.y << " " << position.z
           << "\" yaw=\"" << yaw << "\" scale=\"" << scale << "\" offset=\"" << offset << "\" state=\""
           << escapeXMLText(getPlacedState()) << "\" />\n";
}

std::string CAnimatedMeshInstance::currentStateName() const
{
    const TAnimatedMeshState* state = core ? core->getState(currentState) : nullptr;
    return state ? state->name : std::string();
}

void CAnimatedMeshInstance::rebuild()
{
    if (rebuildNeeded) {
        // Covers the players of all states, so that a later switchState finds collisions built for
        // the present placement and only has to register them.
        for (const auto& player : players)
            player->buildCollision(*this);
        rebuildNeeded = false;
    }
    if (CMeshAnimationPlayer* player = getCurrentPlayer()) {
        player->setPartsEnabled(true);
        player->registerCollision();
    }
}

void CAnimatedMeshInstance::render(TRenderContext& context)
{
    CMeshAnimationPlayer* player = getCurrentPlayer();
    if (!player)
        return;
    player->render(context);
    if (!context.r_helpers)
        return;
    if (CMatrixStack* stack = context.matrixStack) {
        stack->push();
        stack->translatePoint(position);
        stack->multMatrixLocal(yawMatrix);
        stack->apply();
        drawAxes(1.0f);
        stack->pop();
        // Applied again after the pop, so that the text and later drawing do not inherit the
        // instance's transform.
        stack->apply();
    }
    drawText3Df(position + TPoint(0.0f, 2.0f, 0.0f), context, kDebugTextColour, "S:%s (%1.2f [%1.2f..%1.2f]",
                currentStateName().c_str(), player->getTime(), player->getStart(), player->getEnd());
}

void CAnimatedMeshInstance::updateBox()
{
    const CKeyframeAnimation* animation = core ? core->getStateAnimation(currentState) : nullptr;
    worldBox = animation ? animation->getBox() : CVolAABBox();
    const TPoint low = worldBox.min, high = worldBox.max;
    const TPoint corners[4] = {low, {high.x, 0.0f, low.z}, {low.x, 0.0f, high.z}, high};
    const float c = std::cos(yaw), s = std::sin(yaw);
    worldBox.reset();
    for (const TPoint& corner : corners) {
        const TPoint scaled = corner * scale;
        // Scales first, then turns about the vertical axis. At a yaw of 90 degrees c is 0 and s is
        // 1, so a corner at x 2, z 0 lands at x 0, z -2. The box stays axis-aligned and grows to
        // hold the turned footprint.
        worldBox.addPoint(TPoint(c * scaled.x + s * scaled.z, scaled.y, c * scaled.z - s * scaled.x));
    }
    worldBox.position = getBasePosition();
}

void CAnimatedMeshInstance::setColor(uint32_t value)
{
    colour = value;
    // Goes to the players of all states, so the colour survives a change of state.
    for (const auto& player : players)
        player->setPartsColour(value);
}

void CAnimatedMeshInstance::drawBoundingBox(TRenderContext&, uint32_t boxColour) const
{
    drawSolidBox(worldBox.worldMin(), worldBox.worldMax(), boxColour);
}
