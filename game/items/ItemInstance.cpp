/*
 * Runs one item of a level: its mesh, the prop it offers, the take in progress and the timer that
 * brings it back or refreshes it. setCore ties it to a definition; start_to_pick sets a picker,
 * update advances the take and returns true when its time is up, and onEvent handles the timer. A
 * server or a game without network decides these steps, while a client does not run the timers.
 * Changes are noted in statusChange and sent by the next update. Whatever alters the box must take
 * the item out of the collision grid first and add it again afterwards.
 */
#include "game/items/ItemInstance.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/math/FloatText.h"
#include "engine/render/DebugDraw.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/items/CoreItem.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/waypoints/CollisionGrid.h"
#include "net/NetSession.h"

namespace {

const D3DCOLOR kRed = 0xFFFF0000;
const D3DCOLOR kWhite = 0xFFFFFFFF;
// The prop lies flat on the item, a little above it.
const float kPropPitch = 1.5707964f;
const float kPropHeight = 1.0f;
const float kInfoHeight = 3.0f;
const float kHelperInfoHeight = 2.0f;
const TPoint kUnitBoxMin(-0.5f, -0.5f, -0.5f);
const TPoint kUnitBoxMax(0.5f, 0.5f, 0.5f);

StaticMeshManager* staticMeshes()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

CPropManager* propManager()
{
    CGame* game = CGame::instance();
    return game ? game->getPropManager() : nullptr;
}

} // namespace

std::string CItemInstance::CTimerReceiver::getName() const
{
    return item.get_core_name();
}

CItemInstance::CItemInstance(CItemManager& manager) : manager(manager)
{
    // Until a mesh gives its own box, the item is a cube of side 1 around its position.
    box.min = kUnitBoxMin;
    box.max = kUnitBoxMax;
}

CItemInstance::~CItemInstance()
{
    // The grid refers to the item by pointer, so it must let go before the item is gone.
    if (grid)
        grid->remove(this);
    delete mesh;
    delete propInstance;
}

bool CItemInstance::isAuthority() const
{
    CGame* game = CGame::instance();
    // Without a game there is no server to wait for, so the item decides for itself.
    return !game || !game->isClient();
}

float CItemInstance::gameTime() const
{
    CGame* game = CGame::instance();
    CMissionManager* missions = game ? game->getMissionManager() : nullptr;
    return missions ? missions->getGameTime() : 0.0f;
}

void CItemInstance::setCore(CCoreItem* definition)
{
    // The definition must be set first, because set_mesh and regenerate both read it.
    core = definition;
    set_mesh(core ? core->getMeshName() : std::string());
    // This may already choose a prop by the regeneration type; the definition's prop is used only
    // if the name is still empty. The result is ignored, so an item set to disappear remains.
    regenerate();
    if (propName.empty() && core) {
        propName = core->getPropName();
        refreshPropInstance();
        statusChange = CHANGED;
    }
    // Absent until the timer event below brings it back: at once on a
    // server, with the server's status on a client.
    enabled = false;
    // A timer event made by hand. On a server it makes the item present and starts the refresh
    // timer; on a client onEvent returns at once and the item stays absent.
    onEvent(CEventTimer(0, gameTime()));
}

void CItemInstance::set_side(int value)
{
    side = value;
    statusChange = CHANGED;
}

void CItemInstance::setPicker(CUnitInstance* unit)
{
    picker = TLiveRef<CUnitInstance>(unit);
}

void CItemInstance::start_to_pick(CUnitInstance* unit)
{
    if (!unit || !core) {
        logWarning("Item '%s': start_to_pick without a unit ignored", get_core_name().c_str());
        return;
    }
    // An absent item (taken, waiting to be reborn) cannot be taken.
    if (!enabled)
        return;
    // Only the deciding machine asks the script. A hook that is not defined permits the take; one
    // that returns false refuses it.
    if (isAuthority()) {
        CGame* game = CGame::instance();
        CScripter* scripter = game ? game->getScripter() : nullptr;
        const std::string& hook = core->getCanStartToPickFunctionName();
        if (scripter && scripter->isFunctionDefined(hook) && !scripter->callHookIfDefined(hook, unit, this))
            return;
    }
    // The first picker keeps the item: a second unit cannot take over a take in progress.
    if (getPicker())
        return;
    // A take that lasts is left to update, which counts the time. With a time of 0 the item goes
    // to the unit at once through the manager.
    if (core->getTimeToTake() > 0.0f) {
        takeTime = 0.0f;
        setPicker(unit);
        if (isAuthority())
            statusChange = TAKE_STARTED;
        return;
    }
    manager.pickItem(this, unit);
}

// The elapsed time is dropped with the picker, so a take that was broken off starts again from
// zero.
void CItemInstance::stop_to_pick()
{
    picker = TLiveRef<CUnitInstance>();
    takeTime = 0.0f;
    if (isAuthority())
        statusChange = TAKE_STOPPED;
}

void CItemInstance::set_prop_name(const std::string& name)
{
    propName = name;
    refreshPropInstance();
    statusChange = CHANGED;
}

void CItemInstance::refreshPropInstance()
{
    // The old instance goes first, so every early return below leaves the item with no prop shown,
    // not with the previous one.
    delete propInstance;
    propInstance = nullptr;
    if (propName.empty())
        return;
    CPropManager* props = propManager();
    const CProp* prop = props ? props->findProp(propName) : nullptr;
    if (!prop) {
        logWarning("Property '%s' not found!", propName.c_str());
        return;
    }
    StaticMeshManager* meshes = staticMeshes();
    // A prop whose mesh file is missing has nothing to show; its reader said so.
    if (prop->meshName.empty() || !meshes || !meshes->hasMesh(prop->meshName))
        return;
    propInstance = meshes->createMeshInstance(prop->meshName);
    // Moving the item to where it already is gives the new instance its pitch, height and light
    // through placeProp. It also makes the previous position equal to the current one.
    set_position(position);
}

void CItemInstance::set_mesh(const std::string& text)
{
    // The grid finds the entries of a shape by its box: out before it changes.
    if (grid)
        grid->remove(this);
    delete mesh;
    mesh = nullptr;
    StaticMeshManager* meshes = staticMeshes();
    // The text only decides whether there is a mesh; which one comes from the definition.
    if (!text.empty() && core && core->hasMesh() && meshes && meshes->hasMesh(core->getMeshName()))
        mesh = meshes->createMeshInstance(core->getMeshName());
    if (mesh) {
        mesh->set_position(position);
        // The box takes the mesh's local extent. It stands at the item's position, which
        // set_position keeps up to date.
        box.min = mesh->getLocalBox().min;
        box.max = mesh->getLocalBox().max;
    } else {
        box.min = kUnitBoxMin;
        box.max = kUnitBoxMax;
    }
    if (grid)
        grid->add(this);
    statusChange = CHANGED;
}

bool CItemInstance::getTakeProgress(int* percent) const
{
    const float timeToTake = core ? core->getTimeToTake() : 0.0f;
    // Also guards the division below. With 1.5 of 6 seconds passed the result is 25 percent, cut
    // down to a whole number.
    if (timeToTake == 0.0f)
        return false;
    if (percent)
        *percent = int(takeTime / timeToTake * 100.0f);
    // A take in its very first moment does not count as progress yet.
    return takeTime > 0.0f;
}

bool CItemInstance::update(float elapsed)
{
    // Sent before the take is advanced, so a stop decided further down goes out with the next
    // update.
    if (statusChange != SENT) {
        sendStatus();
        statusChange = SENT;
    }
    CUnitInstance* unit = getPicker();
    if (!unit || !core)
        return false;
    // A picker that dies or leaves the item's box loses the take. A client leaves this decision to
    // the server but goes on counting the time, so that it can show progress.
    if (isAuthority() && (unit->has_died() || !containsPoint(unit->get_position(), unit->get_radius()))) {
        stop_to_pick();
        return false;
    }
    takeTime += elapsed;
    // True tells the caller that the take is complete; the item itself does not finish it here.
    return core->getTimeToTake() <= takeTime;
}

// Chooses the prop the item offers next. False means that the item should not remain; true means
// that it stays, with a new prop or its old one.
bool CItemInstance::regenerate()
{
    const CProp* prop = nullptr;
    CPropManager* props = propManager();
    switch (regenerationType) {
    case CCoreItem::DISAPPEAR:
        return false;
    case CCoreItem::SAME_TYPE: {
        // The kind comes from the definition's prop and not from the one shown now, so repeated
        // random choices stay within that kind.
        const CProp* own = props && core ? props->findProp(core->getPropName()) : nullptr;
        prop = own ? props->getRandomPropOfKind(own->kind) : nullptr;
        break;
    }
    case CCoreItem::SAME_PROP:
        prop = props && core ? props->findProp(core->getPropName()) : nullptr;
        break;
    case CCoreItem::ANY_TYPE:
        prop = props ? props->getRandomProp() : nullptr;
        break;
    default:
        return true;
    }
    // No prop qualifies (or the definition names none): the item keeps its own.
    if (!prop) {
        logWarning("Item '%s': no prop to regenerate with; it keeps '%s'", get_core_name().c_str(),
                   propName.c_str());
        return true;
    }
    set_prop_name(prop->name);
    return true;
}

// Makes the item absent for the given seconds. An item whose definition has no reborn time is left
// as it is.
void CItemInstance::startRebornTimer(int seconds)
{
    if (!core || !core->canReborn())
        return;
    enabled = false;
    // One timer at most is pending: a leftover refresh timer would otherwise fire during the wait
    // and bring the item back early.
    timers.unsubscribeAll();
    if (isAuthority())
        timers.subscribe(CEventTimer(seconds, gameTime()));
    // A timer restored with less than the full reborn time reads what is
    // left, not the full time again.
    timerStart = gameTime() - float(core->getTimeToReborn() - seconds);
}

void CItemInstance::startRefreshTimer(int seconds)
{
    if (!core || !core->canRefresh())
        return;
    timers.unsubscribeAll();
    // A client does not subscribe, but it still sets the start below and can tell the remaining
    // time.
    if (isAuthority())
        timers.subscribe(CEventTimer(seconds, gameTime()));
    // With a refresh time of 60, 20 seconds left and a game time of 100, the start becomes 60, and
    // getRemainingTime gives 60 - (100 - 60) = 20.
    timerStart = gameTime() - float(core->getTimeToRefresh() - seconds);
}

void CItemInstance::resumeTimer(int seconds)
{
    // Presence tells which timer was running, so it must be restored before this call.
    if (enabled)
        startRefreshTimer(seconds);
    else
        startRebornTimer(seconds);
}

void CItemInstance::onEvent(const CEvent& event)
{
    if (!isAuthority() || !event.isTimeEvent())
        return;
    // Each timer serves once; what follows starts the next one if it is needed.
    timers.unsubscribeAll();
    // For an absent item the wait is over: it appears and its refresh time begins. For a present
    // one the refresh time has run out, and the manager treats it like a finished take.
    if (!enabled) {
        enabled = true;
        if (core)
            startRefreshTimer(core->getTimeToRefresh());
    } else {
        manager.finishTake(this);
    }
    statusChange = CHANGED;
}

int CItemInstance::getRemainingTime() const
{
    if (!core)
        return 0;
    // The same start time serves both timers, so presence selects the total it is measured
    // against.
    const int total = enabled ? core->getTimeToRefresh() : core->getTimeToReborn();
    // Elapsed time is cut to whole seconds, so 3.9 counts as 3. The result does not go below 0,
    // also when no such timer is defined.
    return std::max(0, total - int(gameTime() - timerStart));
}

bool CItemInstance::resetAfterTake()
{
    // The answer is kept for the caller, who learns from false that the item is not to stay.
    const bool kept = regenerate();
    picker = TLiveRef<CUnitInstance>();
    takeTime = 0.0f;
    // Replaces the CHANGED that a new prop has set. Nothing is lost, as the status carries the
    // prop's name with either code.
    if (isAuthority())
        statusChange = TAKE_STOPPED;
    return kept;
}

TItemStatus CItemInstance::makeStatus() const
{
    TItemStatus status;
    status.id = manager.findItemId(this);
    status.position = position;
    status.coreName = get_core_name();
    status.propName = propName;
    status.present = enabled ? 1 : 0;
    status.remainingTime = getRemainingTime();
    status.takeTime = takeTime;
    const CUnitInstance* unit = getPicker();
    // -1 stands for no picker.
    status.pickerId = int16_t(unit ? unit->get_net_id() : -1);
    status.side = side;
    // Any state other than a started or stopped take is reported as a plain change.
    status.code = statusChange == TAKE_STARTED   ? TItemStatus::TAKE_STARTED
                  : statusChange == TAKE_STOPPED ? TItemStatus::TAKE_STOPPED
                                                 : TItemStatus::CHANGED;
    return status;
}

void CItemInstance::sendStatus()
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    // An item that is not in the manager's list has no index by which the clients could find it.
    if (!session || game->isClient() || manager.findItemId(this) < 0)
        return;
    makeStatus().send(*session);
}

// Only the definition's name, the place and the side are stored with the level; presence, timers
// and takes belong to the game status.
void CItemInstance::writeXML(std::ostream& stream) const
{
    stream << "\t<item core=\"" << escapeXMLText(get_core_name()) << "\" position=\"" << floatToText(position.x)
           << ' ' << floatToText(position.y) << ' ' << floatToText(position.z) << "\" side=\"" << side << "\" />\n";
}

void CItemInstance::writeStatus(std::ostream& stream, int id) const
{
    const CUnitInstance* unit = getPicker();
    // Strings are written as Lua literals, so a quote in a name cannot break the statement.
    stream << "set_item( " << id << ", " << position.to_net_code() << ", " << luaStringLiteral(get_core_name())
           << ", " << luaStringLiteral(propName) << ", " << (enabled ? "true" : "false") << ", "
           << getRemainingTime() << ", " << floatToText(takeTime) << ", " << (unit ? unit->get_net_id() : -1)
           << ");\n";
    // The side is not among the arguments of set_item, so a second statement sets it on the item
    // just restored.
    stream << "get_item_by_id(" << id << "):set_side(" << side << ");\n";
}

void CItemInstance::render(TRenderContext& context)
{
    // The item's own mesh is drawn even while the item is absent; the prop and the texts appear
    // only when there is something to take.
    if (mesh)
        mesh->render(context);
    if (!enabled)
        return;
    int percent = 0;
    if (context.r_items_info && getTakeProgress(&percent))
        renderInfo(context, percent);
    if (context.r_items_info && context.r_helpers)
        renderHelperInfo(context);
    if (!propInstance)
        return;
    if (context.r_bounding_boxes)
        propInstance->drawBoundingBox(context, kRed);
    CGame* game = CGame::instance();
    propInstance->renderWithColor(context, propInstance->getColour(), game ? game->getSideById(side) : nullptr);
}

void CItemInstance::renderInfo(TRenderContext& context, int percent)
{
    const CArmyManager* army = CArmyManager::current();
    std::string text = std::to_string(percent) + "% Side: " + (army ? army->getSideName(side) : std::string());
    const CUnitInstance* unit = getPicker();
    // While a unit of another side takes the item, the text shows both sides with an arrow from
    // the present one to the picker's.
    if (unit && unit->getSide() != side)
        text += " -> " + (army ? army->getSideName(unit->getSide()) : std::string());
    text += " Type: " + CCoreItem::getTypeName(regenerationType);
    drawText3Df(position + TPoint(0.0f, kInfoHeight, 0.0f), context, kWhite, "%s", text.c_str());
}

void CItemInstance::renderHelperInfo(TRenderContext& context)
{
    std::string text = propName + " " + CCoreItem::getTypeName(regenerationType) + " ";
    CPropManager* props = propManager();
    if (const CProp* prop = props ? props->findProp(propName) : nullptr) {
        text += prop->name + " " + prop->meshName + " ";
        if (prop->kind == CProp::ENERGY)
            text += "Life: " + floatToText(prop->getBonus().life) + "Mana: " +
                    floatToText(prop->getBonus().mana);
    }
    drawText3Df(position + TPoint(0.0f, kHelperInfoHeight, 0.0f), context, kWhite, "%s", text.c_str());
}

void CItemInstance::registerInGrid(CCollisionGrid& target)
{
    // An item belongs to one grid at a time, so it leaves the old one before joining another.
    if (grid && grid != &target)
        grid->remove(this);
    grid = &target;
    grid->add(this);
}

void CItemInstance::set_position(const TPoint& p)
{
    // The grid finds the entries of a shape by its box: out before it moves.
    if (grid)
        grid->remove(this);
    if (mesh)
        mesh->set_position(p);
    // The prop is placed with the new point, since the position field still holds the old one
    // here.
    if (propInstance)
        placeProp(p);
    previousPosition = position;
    position = p;
    box.position = p;
    if (grid)
        grid->add(this);
}

// The caller must have checked that there is a prop instance.
void CItemInstance::placeProp(const TPoint& p)
{
    propInstance->setPitch(kPropPitch);
    const TPoint place = p + TPoint(0.0f, kPropHeight, 0.0f);
    propInstance->set_position(place);
    CEngine* engine = CEngine::instance();
    // The terrain's light is limited to the range of a colour channel and used as a grey, so the
    // prop matches its surroundings. Without an engine it is fully lit.
    const int light = engine ? std::clamp(engine->getTerrainLight(place), 0, 255) : 255;
    propInstance->setColour(light, light, light, 255);
}

bool CItemInstance::intersectsSegment(const TPoint& start, const TPoint& delta) const
{
    return box.intersectSegment(start, delta, nullptr, nullptr);
}

const std::string& CItemInstance::get_core_name() const
{
    static const std::string none;
    return core ? core->getName() : none;
}

int CItemInstance::get_net_id() const
{
    return manager.findItemId(this);
}

std::string CItemInstance::to_net_code() const
{
    // An item no longer in the list must not name whichever item took its index.
    const int id = manager.findItemId(this);
    return id < 0 ? std::string("nil") : "get_item_by_id(" + std::to_string(id) + ")";
}

bool CItemInstance::containsPoint(const TPoint& point, float radius) const
{
    // Compares squares, which avoids a root. The test is strict: a radius that just reaches the
    // box does not touch it, and a radius of 0 gives false even inside.
    return box.closestPoint(point).squaredDistance(point) < radius * radius;
}

bool CItemInstance::pushOut(CSpatialElem&)
{
    // Items do not block movement: the element is left where it is and may stand inside the box,
    // as a take requires.
    return false;
}

bool CItemInstance::collide(CSpatialElem& element)
{
    return containsPoint(element.get_position(), element.get_radius());
}

bool CItemInstance::clipSegment(CSpatialElem&)
{
    // Nor do they shorten a segment that passes through them.
    return false;
}

void CItemInstance::getBox(CVolAABBox& out) const
{
    out = box;
}

void CItemInstance::renderDebug(TRenderContext&)
{
    drawSolidBox(box.worldMin(), box.worldMax(), kRed);
}

const std::string& CItemInstance::getName() const
{
    return get_core_name();
}

int CItemInstance::getId() const
{
    return manager.findItemId(this);
}
