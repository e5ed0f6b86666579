/*
 * Creates, places, updates, draws and retires the level's units, together with their cores and
 * squadrons. `instances` owns the units taken by addUnit and `units` finds them by id, while the
 * living, pending and valhalla lists hold plain pointers to the same objects. A placement needs a
 * selected squadron and a known core, then revives a dead unit or makes a new one and puts it on a
 * living list. A unit leaving the game waits in `pendingValhalla` until an update moves it to a
 * valhalla queue, from which it can be placed again.
 */
#include "game/army/ArmyManager.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/WorldBounds.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "engine/support/Prefetch.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/items/PropManager.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "models/skinned/ModelManager.h"
#include "game/script/Sequencer.h"
#include "net/NetSession.h"

namespace {

// A plain pointer that owns nothing; it is null until setCurrent is called.
CArmyManager* currentManager = nullptr;

// What a machine tells its peers about units.
constexpr uint8_t kUnitPositionMessage = 16;
constexpr uint8_t kUnitEnteredValhallaMessage = 19;
// How long a placed unit keeps to the place it was put on, in seconds.
constexpr float kStandStillSeconds = 10.0f;
// The director every placed unit starts with: standing idle.
constexpr int kIdleDirector = 1;

// A core that still carries one of these attributes is registered all the same, with a warning.
const char* const kObsoleteCoreAttributes[] = {"lhand", "rhand", "shield", "is_vehicle"};

// The answer picks the class that makeUnit builds and the valhalla queue that a new placement
// draws from.
bool isVehicleCore(const CCoreUnit& core)
{
    return !core.vehicleDefName.empty();
}

// The id travels as 16 bits, low byte first, whatever the machine's byte order: 300 is 0x012C and
// goes out as 0x2C, 0x01.
void writeUnitId(CNetSession& session, int id)
{
    const int16_t value = int16_t(id);
    const uint8_t bytes[2] = {uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF)};
    session.write(bytes, sizeof bytes);
}

// Null stands both for no game and for a game without a session, so callers need a single test.
CNetSession* sessionOf(CGame* game)
{
    return game ? game->getSession() : nullptr;
}

bool isClientGame()
{
    CGame* game = CGame::instance();
    return game && game->isClient();
}

// The armies file, scripts and a server place units: never outside the world.
bool isUnitPlace(const TPoint& position)
{
    if (isWorldPosition(position))
        return true;
    logWarning("CArmyManager: a unit placed at %s lies outside the world; the unit is skipped",
               position.to_net_code().c_str());
    return false;
}

// Removes each occurrence and does nothing when there is none. Addresses are compared, not ids,
// and the unit itself is not read. It serves vectors and deques alike.
template <class List>
void eraseUnit(List& list, const CUnitInstance* unit)
{
    list.erase(std::remove(list.begin(), list.end(), unit), list.end());
}

} // namespace

// The reader looks the game up each time it is handed code, so the manager can be built before
// there is a game. Code read while there is none is dropped.
CArmyManager::CArmyManager()
    : luaCodeReader([](const std::string& code) {
          if (CGame* game = CGame::instance())
              game->runScript(code);
      })
{
}

CArmyManager::~CArmyManager()
{
    unload();
}

CArmyManager* CArmyManager::current()
{
    return currentManager;
}

void CArmyManager::setCurrent(CArmyManager* manager)
{
    currentManager = manager;
}

// Passing true makes clear drop the read-only cores as well, which clear(false) keeps.
void CArmyManager::unload()
{
    sideDefs.clear();
    clear(true);
    unitGrid.clear();
}

// The order matters. Observers are released while the units on both sides still exist, and the
// lists of plain pointers are emptied before their units are deleted. Cores and squadrons go after
// the units, which hold pointers to them.
void CArmyManager::clear(bool all)
{
    pendingValhalla.clear();
    livingVehicles.clear();
    livingUnits.clear();
    valhallaUnits.clear();
    valhallaVehicles.clear();
    releaseObservers();
    deleteInstances();
    cores.erase(std::remove_if(cores.begin(), cores.end(),
                               [all](const std::unique_ptr<CCoreUnit>& core) { return all || !core->readOnly; }),
                cores.end());
    currentUnit = nullptr;
    squadrons.clear();
    ownedSquadrons.clear();
    selectedSquadron = nullptr;
    squadronIconNames.clear();
    weaponPictureNames.clear();
    emblemNames.clear();
    if (CEngine* engine = CEngine::instance())
        for (const char* category : {"ui_squadron_icons", "ui_squadron_weapons", "emblems", "ui_orders"})
            engine->removeTextureCategory(category);
    sides.clear();
}

// An observer that is about to be deleted leaves its enemy's count of
// observers through its director while both units are still there.
void CArmyManager::releaseObservers()
{
    for (const std::unique_ptr<CUnitInstance>& unit : instances)
        if (unit->isObserver())
            unit->set_director(CUnitDirector::DEACTIVATED);
}

// Units.

bool CArmyManager::isValidUnitId(int id) const
{
    // The table can have empty slots, because setUnit may grow it past its end, so an id in range
    // is not enough. The -1 of a unit without an id fails the first test.
    return id >= 0 && id < int(units.size()) && units[size_t(id)] != nullptr;
}

CUnitInstance* CArmyManager::getUnit(int id) const
{
    return isValidUnitId(id) ? units[size_t(id)] : nullptr;
}

// Searches the owning list by address; a unit that was put into the table by setUnit alone is not
// owned.
bool CArmyManager::ownsUnit(const CUnitInstance* unit) const
{
    return std::any_of(instances.begin(), instances.end(),
                       [unit](const std::unique_ptr<CUnitInstance>& owned) { return owned.get() == unit; });
}

// Takes ownership and settles the id. An id inside the table replaces the unit in that slot, which
// is deleted; any other id is overwritten with the next index. With 5 slots, id 2 takes over slot
// 2, while -1 or 9 becomes 5.
void CArmyManager::addUnit(std::unique_ptr<CUnitInstance> unit)
{
    if (!unit)
        return;
    const int id = unit->get_net_id();
    if (id >= 0 && id < int(units.size())) {
        // releaseUnit leaves the slot's old pointer in place, so the next line must overwrite it
        // at once.
        releaseUnit(units[size_t(id)]);
        units[size_t(id)] = unit.get();
    } else {
        unit->setNetId(int(units.size()));
        units.push_back(unit.get());
    }
    instances.push_back(std::move(unit));
}

// Changes the table alone: it takes no ownership and does not release the unit that held the slot.
// The new unit's own id is not touched either.
void CArmyManager::setUnit(int id, CUnitInstance* unit)
{
    if (id < 0 || id >= kMaxUnits) {
        logWarning("CArmyManager: unit id %d is out of range", id);
        return;
    }
    // The gap is filled with null: with 3 slots, id 6 grows the table to 7 and leaves slots 3 to 5
    // empty.
    if (id >= int(units.size()))
        units.resize(size_t(id) + 1, nullptr);
    units[size_t(id)] = unit;
}

// Takes the unit off the working lists without deleting it. Its table slot and its entry in
// `instances` remain, so a caller about to delete the unit has to see to those.
void CArmyManager::forgetUnit(const CUnitInstance* unit)
{
    eraseUnit(pendingValhalla, unit);
    eraseUnit(pushedUnits, unit);
    eraseUnit(livingVehicles, unit);
    eraseUnit(livingUnits, unit);
    eraseUnit(valhallaUnits, unit);
    eraseUnit(valhallaVehicles, unit);
    if (currentUnit == unit)
        currentUnit = nullptr;
}

// The working lists are cleaned first, since they would hold a dangling pointer once the unit is
// deleted. A unit that `instances` does not own is forgotten but not deleted.
void CArmyManager::releaseUnit(CUnitInstance* unit)
{
    if (!unit)
        return;
    forgetUnit(unit);
    instances.erase(std::remove_if(instances.begin(), instances.end(),
                                   [unit](const std::unique_ptr<CUnitInstance>& owned) { return owned.get() == unit; }),
                    instances.end());
}

// A unit is listed at most once, or it would be updated and drawn twice a frame. createUnit relies
// on this when it places a unit that is already alive.
void CArmyManager::addLivingUnit(CUnitInstance* unit)
{
    std::vector<CUnitInstance*>& list = unit->isVehicle() ? livingVehicles : livingUnits;
    if (std::find(list.begin(), list.end(), unit) == list.end())
        list.push_back(unit);
}

void CArmyManager::removeLivingUnit(CUnitInstance* unit)
{
    eraseUnit(unit->isVehicle() ? livingVehicles : livingUnits, unit);
}

// A unit that the table does not hold under its own id is ignored.
void CArmyManager::notePushed(CUnitInstance& unit)
{
    if (getUnit(unit.get_net_id()) == &unit)
        pushedUnits.push_back(&unit);
}

// Placing units.

std::unique_ptr<CUnitInstance> CArmyManager::makeUnit(const CCoreUnit& core) const
{
    // The level editor places vehicles as plain units: it neither seats nor
    // drives them.
    const CEngine* engine = CEngine::instance();
    if (isVehicleCore(core) && !(engine && engine->inEditor))
        return std::make_unique<CVehicleInstance>();
    return std::make_unique<CUnitInstance>();
}

// Reuses the longest-waiting dead unit of the same kind before making a new one. A revived unit
// keeps its old id, so `nextUnitId` advances just for new units. Returns null when the core cannot
// be set.
CUnitInstance* CArmyManager::takeUnitFor(CCoreUnit& core)
{
    std::deque<CUnitInstance*>& dead = valhallaOf(isVehicleCore(core));
    if (!dead.empty()) {
        CUnitInstance* unit = dead.front();
        // The core is set before the unit leaves the queue, so a failure leaves it waiting there.
        if (!unit->setCore(core))
            return nullptr;
        dead.pop_front();
        unit->setInValhalla(false);
        unit->die(false);
        return unit;
    }
    std::unique_ptr<CUnitInstance> unit = makeUnit(core);
    // A unit without its model is not placed: nothing would draw or move it.
    if (!unit->setCore(core))
        return nullptr;
    // addUnit keeps this id if the slot exists and otherwise assigns the table's size, which is
    // the same number as long as `nextUnitId` equals that size.
    unit->setNetId(nextUnitId);
    CUnitInstance* placed = unit.get();
    addUnit(std::move(unit));
    ++nextUnitId;
    return placed;
}

// Looks for members of the selected squadron whose kind, vehicle or plain unit, differs from that
// of the new core. Each one found is logged; the unit is refused just in the editor, and there
// unless `allowMixedSquadrons` is set. A squadron must be selected, which coreForNewUnit checks
// beforehand.
bool CArmyManager::acceptsIntoSelectedSquadron(const CCoreUnit& core) const
{
    CEngine* engine = CEngine::instance();
    const bool inEditor = engine && engine->inEditor;
    const std::string& squadronName = selectedSquadron->get_name();
    for (const CUnitInstance* unit : units) {
        const CSquadron* squadron = unit ? unit->getSquadron() : nullptr;
        const CCoreUnit* unitCore = unit ? unit->getCore() : nullptr;
        if (!squadron || squadron->get_name() != squadronName || !unitCore ||
            isVehicleCore(*unitCore) == isVehicleCore(core))
            continue;
        std::string text = "The squadron '" + squadronName + "' is not homogeneous ( base core is '" +
                           unitCore->name + "' ). You're mixing vehicles and simple units.\n";
        if (inEditor) {
            text += "If you want to insert units of core '" + core.name +
                    "', please, delete first all units with different core of this squadron";
            // The text contains names from data files, so it is passed as an argument and not as
            // the format, where a percent sign would be interpreted.
            logWarning("%s", text.c_str());
            if (!allowMixedSquadrons)
                return false;
        } else {
            text += "The unit with core '" + core.name +
                    "' will be inserted but perhaps you will find extrange the behavior of this squadron";
            logWarning("%s", text.c_str());
        }
    }
    return true;
}

// Shared last step of insertUnit and createUnit. It dereferences `selectedSquadron`, so
// coreForNewUnit must have succeeded before.
void CArmyManager::placeUnit(CUnitInstance& unit, const TPoint& position)
{
    CGame* game = CGame::instance();
    unit.setSquadron(selectedSquadron);
    unit.set_position(position);
    // The position is set first because the unit is put on the ground at the place where it
    // stands.
    if (game)
        game->placeOnGround(unit);
    // The idle director is installed through the session; without a session this step is skipped.
    if (CNetSession* session = sessionOf(game))
        session->installDirector(&unit, kIdleDirector);
    unit.resetWeaponController();
    unit.set_enabled(true);
    unit.stopAtCurrentPosition(kStandStillSeconds);
    addLivingUnit(&unit);
    // The squadron's list is what the enemy search and the formation walk:
    // the newcomer must be on it at once.
    selectedSquadron->rebuildUnits();
}

// A non-null result also promises that a squadron is selected, on which the rest of the placement
// depends. Both failures are logged.
CCoreUnit* CArmyManager::coreForNewUnit(const std::string& coreName)
{
    CCoreUnit* core = findCore(coreName);
    if (!core) {
        logWarning("CoreUnit with name '%s' not found!", coreName.c_str());
        return nullptr;
    }
    if (!selectedSquadron) {
        logWarning("You must select/create a squadron before inserting units");
        return nullptr;
    }
    return core;
}

// Places a unit under an id chosen here. The place, core, squadron and table limit are checked
// before takeUnitFor changes any unit, so a refusal by one of them leaves the lists as they were.
CUnitInstance* CArmyManager::insertUnit(const TPoint& position, const std::string& coreName)
{
    if (!isUnitPlace(position))
        return nullptr;
    CCoreUnit* core = coreForNewUnit(coreName);
    if (!core)
        return nullptr;
    if (!acceptsIntoSelectedSquadron(*core))
        return nullptr;
    if (nextUnitId >= kMaxUnits) {
        logWarning("CArmyManager: the unit table is full (%d units)", kMaxUnits);
        return nullptr;
    }
    CUnitInstance* unit = takeUnitFor(*core);
    if (unit)
        placeUnit(*unit, position);
    return unit;
}

// Places a unit under an id given by the caller, which must be the next free index or belong to a
// unit in the table. With 5 slots, id 5 appends a new unit, id 3 gives unit 3 the new core, and id
// 6 or an empty slot is refused with a warning.
CUnitInstance* CArmyManager::createUnit(const TPoint& position, const std::string& coreName, int id)
{
    if (!isUnitPlace(position))
        return nullptr;
    CCoreUnit* core = coreForNewUnit(coreName);
    if (!core)
        return nullptr;
    CUnitInstance* unit = nullptr;
    if (id == int(units.size()) && id < kMaxUnits) {
        std::unique_ptr<CUnitInstance> made = makeUnit(*core);
        if (!made->setCore(*core))
            return nullptr;
        made->setNetId(id);
        unit = made.get();
        addUnit(std::move(made));
    } else if (CUnitInstance* held = getUnit(id)) {
        if (!held->setCore(*core))
            return nullptr;
        unit = held;
        std::deque<CUnitInstance*>& dead = valhallaOf(isVehicleCore(*core));
        // A unit found waiting in this queue must leave it, or takeUnitFor could later hand out
        // the same unit for a second placement.
        const auto queued = std::find(dead.begin(), dead.end(), unit);
        if (queued != dead.end()) {
            dead.erase(queued);
            unit->setInValhalla(false);
            unit->die(false);
        }
    } else {
        logWarning("CArmyManager: no unit can be created with id %d (the unit table has %d slots)", id,
                   int(units.size()));
        return nullptr;
    }
    placeUnit(*unit, position);
    return unit;
}

// Valhalla.

void CArmyManager::moveToValhalla(CUnitInstance* unit)
{
    // A unit already in valhalla or on its way there is left alone, so it is neither queued nor
    // announced twice.
    if (!unit || isInValhalla(unit))
        return;
    unit->setInValhalla(true);
    unit->set_enabled(false);
    unit->set_destination_tracker(nullptr);
    if (CVehicleLink* link = unit->getVehicleLink())
        link->vehicle->detach(*link);
    // The unit stays on its living list until flushValhalla runs at the start of a later update;
    // render skips it in the meantime.
    pendingValhalla.push_back(unit);
    if (!isClientGame())
        tellUnitEnteredValhalla(*unit);
}

// Without a session there is nobody to tell. A player who controlled the unit is first left
// without one, which the id -1 stands for.
void CArmyManager::tellUnitEnteredValhalla(const CUnitInstance& unit) const
{
    CNetSession* session = sessionOf(CGame::instance());
    if (!session)
        return;
    if (const TNetPlayer* player = session->findPlayerByUnit(unit.get_net_id()))
        session->assignUnit(player->userId, -1);
    // The channel is chosen before the message begins and put back afterwards, so the caller's
    // next messages go out on the channel it had selected.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kUnitEnteredValhallaMessage);
    writeUnitId(*session, unit.get_net_id());
    session->selectChannel(previous);
}

void CArmyManager::flushValhalla()
{
    if (pendingValhalla.empty())
        return;
    CGame* game = CGame::instance();
    CSequencer* sequencer = game ? game->getSequencer() : nullptr;
    for (CUnitInstance* unit : pendingValhalla) {
        valhallaOf(unit->isVehicle()).push_back(unit);
        // The unit can be revived under the same id, and a removal still scheduled for that id
        // would then hit the revived unit.
        if (sequencer)
            sequencer->removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, unit->get_net_id());
        removeLivingUnit(unit);
    }
    pendingValhalla.clear();
}

bool CArmyManager::isInValhalla(const CUnitInstance* unit) const
{
    const auto holds = [unit](const auto& list) { return std::find(list.begin(), list.end(), unit) != list.end(); };
    return holds(pendingValhalla) || holds(valhallaUnits) || holds(valhallaVehicles);
}

// Units still pending are included, so the result agrees with isInValhalla. Vehicles come first,
// then plain units, then the pending ones of either kind.
std::vector<CUnitInstance*> CArmyManager::getValhalla() const
{
    std::vector<CUnitInstance*> all(valhallaVehicles.begin(), valhallaVehicles.end());
    all.insert(all.end(), valhallaUnits.begin(), valhallaUnits.end());
    all.insert(all.end(), pendingValhalla.begin(), pendingValhalla.end());
    return all;
}

// Running.

void CArmyManager::update(float elapsed)
{
    // Flushing erases from the living lists, so it comes before the walks over them.
    flushValhalla();
    CUnitInstance::resetExtraThinks();
    CGame* game = CGame::instance();
    // While units are frozen the player's unit alone is updated, or the vehicle it rides in its
    // place. The return also skips the push bookkeeping, so `pushedUnits` keeps its entries until
    // a frame that is not frozen.
    if (game && game->freezeUnits) {
        if (CUnitInstance* player = game->getPlayerUnit()) {
            CUnitInstance* vehicle = player->get_vehicle();
            (vehicle ? vehicle : player)->update(elapsed);
        }
        return;
    }
    // The boxes grew with every move of the last frame; they start tight.
    unitGrid.refreshSquadronBoxes();
    // The flags of earlier pushes are cleared before the units move, so tellPushedUnits reports
    // the pushes noted from here on.
    for (CUnitInstance* unit : pushedUnits)
        unit->setPushed(false);
    pushedUnits.clear();
    // Vehicles first: their riders follow them.
    for (CUnitInstance* vehicle : livingVehicles)
        vehicle->update(elapsed);
    updateLivingUnits(elapsed);
    if (!isClientGame())
        tellPushedUnits();
}

// Each unit's update waits on memory scattered over the heap; the units a
// few places ahead are fetched in stages meanwhile (see prefetchParts).
void CArmyManager::updateLivingUnits(float elapsed)
{
    // Units that come to life during the walk wait for the next frame.
    const size_t count = livingUnits.size();
    // The size is tested again on each pass because an update may shorten the list.
    for (size_t i = 0; i < count && i < livingUnits.size(); ++i) {
        // `left` counts the units from the current one to the end and keeps the look-ahead inside
        // the list. With 10 units and i = 7 it is 3, so units 9 and 8 are fetched while index 10
        // is not touched.
        const size_t left = std::min(count, livingUnits.size()) - i;
        if (left > 3)
            prefetchObject(livingUnits[i + 3]);
        if (left > 2)
            livingUnits[i + 2]->prefetchParts();
        if (left > 1)
            livingUnits[i + 1]->prefetchModelParts();
        livingUnits[i]->update(elapsed);
    }
}

void CArmyManager::tellPushedUnits() const
{
    CNetSession* session = sessionOf(CGame::instance());
    if (!session)
        return;
    // In the order of the ids.
    std::vector<const CUnitInstance*> told;
    // A unit may have been replaced in the table since it was pushed; just those still found under
    // their own id are sent.
    for (const CUnitInstance* unit : pushedUnits)
        if (getUnit(unit->get_net_id()) == unit)
            told.push_back(unit);
    std::sort(told.begin(), told.end(),
              [](const CUnitInstance* a, const CUnitInstance* b) { return a->get_net_id() < b->get_net_id(); });
    for (const CUnitInstance* unit : told) {
        session->beginMessage(kUnitPositionMessage);
        writeUnitId(*session, unit->get_net_id());
        // Only x and z are sent; the height is not part of the message.
        session->writeFloat(unit->get_position().x);
        session->writeFloat(unit->get_position().z);
    }
    // One flush is requested after the last message, and none when nothing was written.
    if (!told.empty())
        session->requestFlush();
}

// Walks the whole table, so units waiting in valhalla recover as well. Units without stats or a
// core are passed over.
void CArmyManager::tickSecond()
{
    for (CUnitInstance* unit : units) {
        CUnitStats* stats = unit ? unit->getStats() : nullptr;
        const CCoreUnit* core = unit ? unit->getCore() : nullptr;
        if (!stats || !core)
            continue;
        stats->mana += core->manaRecoveryRate;
        // The cap is applied after the recovery is added; the other way round, this second's gain
        // would go unchecked until the next call.
        stats->capLifeAndMana(core->getDefaultStats());
    }
    for (const auto& [name, squadron] : squadrons)
        squadron->resetTotalMorale();
}

void CArmyManager::launchUnits()
{
    if (isClientGame())
        return;
    for (CUnitInstance* unit : units)
        if (unit)
            unit->attachNearbyRiders();
}

void CArmyManager::render(TRenderContext& context)
{
    CUnitInstance::resetUnitDebugTextRow();
    CGame* game = CGame::instance();
    // Units on their way to valhalla are still on the living lists and have to be skipped here.
    // The player's own unit is drawn under r_draw_player; without a game no unit counts as the
    // player's.
    const auto draw = [&](CUnitInstance* unit) {
        if (std::find(pendingValhalla.begin(), pendingValhalla.end(), unit) != pendingValhalla.end())
            return;
        if (context.r_draw_player || !game || !game->isPlayerUnit(unit))
            unit->render(context);
    };
    for (CUnitInstance* vehicle : livingVehicles)
        draw(vehicle);
    for (CUnitInstance* unit : livingUnits)
        draw(unit);
    CEngine* engine = CEngine::instance();
    // The batched models are drawn once, after each living unit has had its render call.
    if (CModelManager* models = engine ? engine->getModels() : nullptr)
        models->renderBatchedModels(context);
    if (CPropManager* props = game ? game->getPropManager() : nullptr)
        props->render(context);
    if (context.r_draw_squadron_volumes)
        drawSquadronBounds();
    if (context.r_unit_draw_boxes)
        drawBoundingBoxes(context, getInstances(), D3DCOLOR(-1));
}

// Two separate passes: the weapon effects of the whole table are drawn before the first selection
// ring.
void CArmyManager::renderUnitEffects(TRenderContext& context)
{
    for (CUnitInstance* unit : units)
        if (unit)
            unit->renderWeaponEffects(context);
    for (CUnitInstance* unit : units)
        if (unit)
            unit->renderSelectionRing(context);
}

void CArmyManager::drawSquadronBounds() const
{
    // The top byte is the alpha: 0x80 is about half, so the red boxes let the scene show through
    // while blending is on.
    constexpr D3DCOLOR kBoundsColour = 0x80FF0000u;
    enableAlphaBlend();
    for (const auto& [name, squadron] : squadrons)
        drawSolidBox(squadron->getBounds().min, squadron->getBounds().max, kBoundsColour);
    disableAlphaBlend();
}

// Cores.

CCoreUnit* CArmyManager::registerCoreUnit(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    if (findCore(name)) {
        logWarning("CoreUnit with name '%s' already defined", name.c_str());
        return nullptr;
    }
    auto core = std::make_unique<CCoreUnit>();
    CGame* game = CGame::instance();
    // The core joins `cores` after its definition has been read; if reading fails it is destroyed
    // here and its name stays free.
    if (!core->readDefinition(attributes, game ? game->getPropManager() : nullptr))
        return nullptr;
    const char* obsolete = nullptr;
    // One warning is given however many attributes match, and it names the last in the table's
    // order: a core with both lhand and shield is reported for shield.
    for (const char* attribute : kObsoleteCoreAttributes)
        if (attributes.hasAttribute(attribute))
            obsolete = attribute;
    if (obsolete)
        logWarning("Attribute '%s' of the core_unit '%s' is obsolete", obsolete, name.c_str());
    cores.push_back(std::move(core));
    // The pointer stays good when `cores` grows, because the vector moves the owning pointers and
    // not the cores themselves.
    return cores.back().get();
}

// Matches by core name and not by address, so units that still point to another core object of
// that name move to this one.
void CArmyManager::rebindUnitsToCore(CCoreUnit* core)
{
    for (CUnitInstance* unit : units)
        if (unit && unit->get_core_name() == core->name) {
            // The weapon controller is reset after the core is set, the same order that a
            // placement follows.
            unit->setCore(*core);
            unit->resetWeaponController();
        }
}

// Squadrons.

CSquadron* CArmyManager::createSquadron(const std::string& name, int side, bool neutral, bool throwEvents)
{
    if (side < 0) {
        logWarning("Invalid side %d!!", side);
        return nullptr;
    }
    if (findSquadron(name)) {
        logWarning("Squadron name '%s' already defined", name.c_str());
        return nullptr;
    }
    auto squadron = std::make_unique<CSquadron>(name);
    squadron->formationNoiseAmount = getSide(side).definition.formationNoise;
    squadron->side = side;
    squadron->set_neutral(neutral);
    squadron->throwEvents = throwEvents;
    selectedSquadron = squadron.get();
    // `squadrons` is an index of plain pointers by name; the squadron itself belongs to
    // `ownedSquadrons`.
    squadrons[name] = squadron.get();
    ownedSquadrons.push_back(std::move(squadron));
    return selectedSquadron;
}

CSquadron* CArmyManager::findSquadron(const std::string& name) const
{
    const auto it = squadrons.find(name);
    return it == squadrons.end() ? nullptr : it->second;
}

// An unknown name clears the selection, and placements are then refused until a squadron is
// selected again.
void CArmyManager::selectSquadron(const std::string& name)
{
    selectedSquadron = findSquadron(name);
}

// Members come in the order of their ids, dead ones included as long as they keep their squadron.
// An unknown name gives an empty list.
std::vector<CUnitInstance*> CArmyManager::getUnitsOfSquadron(const std::string& name) const
{
    std::vector<CUnitInstance*> members;
    const CSquadron* squadron = findSquadron(name);
    if (!squadron)
        return members;
    for (CUnitInstance* unit : units)
        if (unit && unit->getSquadron() == squadron)
            members.push_back(unit);
    return members;
}

// Enters the name without taking ownership: the caller must keep the squadron alive while it is
// listed. An entry of the same name is replaced.
void CArmyManager::addSquadron(const std::string& name, CSquadron* squadron)
{
    squadrons[name] = squadron;
}

// Elements that are no units are passed over. With an unknown name the squadron is null, which
// takes the listed units out of theirs.
void CArmyManager::setSquadronOfUnits(const std::string& name, const VInstances& list)
{
    CSquadron* squadron = findSquadron(name);
    for (CSpatialElem* element : list)
        if (CUnitInstance* unit = dynamic_cast<CUnitInstance*>(element))
            unit->setSquadron(squadron);
}

// Pointers held by units, the selection and the name index are cleared before the squadron is
// destroyed, so none of them is left dangling. A squadron that came through addSquadron is
// unlisted but not deleted.
void CArmyManager::removeSquadron(const std::string& name)
{
    const auto it = squadrons.find(name);
    if (it == squadrons.end())
        return;
    // The pointer is copied out because `it` is invalid after the erase, while the search in
    // `ownedSquadrons` still needs it.
    CSquadron* squadron = it->second;
    for (CUnitInstance* unit : units)
        if (unit && unit->getSquadron() == squadron)
            unit->setSquadron(nullptr);
    if (selectedSquadron == squadron)
        selectedSquadron = nullptr;
    squadrons.erase(it);
    ownedSquadrons.erase(std::remove_if(ownedSquadrons.begin(), ownedSquadrons.end(),
                                        [squadron](const auto& owned) { return owned.get() == squadron; }),
                         ownedSquadrons.end());
}
