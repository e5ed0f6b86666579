/*
 * Turns the game's live state into plain text for a text area. Each frame update calls buildText,
 * which picks one writer by paneType; the writer walks its manager's objects and appends to the
 * stream it is given. The finished text goes through send_msg before the text area's own update. A
 * writer whose manager is absent adds nothing, while the vehicle writer puts a placeholder when
 * the player rides none.
 */
#include "ui/DebugPane.h"

#include <map>
#include <sstream>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/army/VehicleLink.h"
#include "game/army/VehicleManager.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/orders/Formator.h"
#include "game/script/EventDispatcher.h"
#include "media/SoundManager.h"

namespace UI {

namespace {

// One group per level of detail: its triangles, its instances and their mean.
void writeLevels(const std::vector<int>& instances, const std::vector<int>& triangles, std::ostream& text)
{
    // The two lists run in parallel, so triangles needs at least as many entries as instances.
    // Level 0 with 300 triangles in 3 instances gives "[0: 300(3) 100] ".
    for (size_t i = 0; i < instances.size(); ++i) {
        text << "[" << i << ": " << triangles[i] << "(" << instances[i] << ") ";
        // A level without instances shows a dash, which also avoids dividing by zero. The mean is
        // a whole number: 100 triangles in 3 instances show 33.
        if (instances[i] < 1)
            text << "-";
        else
            text << triangles[i] / instances[i];
        text << "] ";
    }
}

void writeForest(std::ostream& text)
{
    CEngine* engine = CEngine::instance();
    CForest* forest = engine ? engine->getForest() : nullptr;
    if (!forest)
        return;
    // By the core's name, so that the order is the same on every run.
    std::map<std::string, TTreeRenderStatistics> statistics;
    // Many trees can share a core, so their figures are summed in one record per core name. The
    // map creates an empty record the first time a name turns up.
    for (CTreeInstance* tree : forest->getTreesDrawnIn3D()) {
        CCoreTree* core = tree->getCore();
        if (!core)
            continue;
        // addRenderStatistics is not told which tree is meant, so the core must be pointed at this
        // tree first. Swapping the two calls would count with the instance set before.
        core->setCurrentInstance(tree);
        core->addRenderStatistics(statistics[core->getName()]);
    }
    for (const auto& entry : statistics) {
        const TTreeRenderStatistics& record = entry.second;
        text << ">" << entry.first << ": " << "Instances: " << record.trees << " BillBoards: " << record.billboards
             << " --  Branches: ";
        writeLevels(record.branchInstances, record.branchTriangles, text);
        text << "|  Fronds: ";
        writeLevels(record.frondInstances, record.frondTriangles, text);
        text << " --  Leafs: ";
        writeLevels(record.leafInstances, record.leafTriangles, text);
        text << "|";
    }
}

void writeVehicle(const CGame& game, std::ostream& text)
{
    const CUnitInstance* player = game.getPlayerUnit();
    const CVehicleLink* riding = player ? player->getVehicleLink() : nullptr;
    // No player, no link and a link without a vehicle all end in the same null, so a single test
    // below covers the three cases.
    CVehicleInstance* vehicle = riding ? riding->vehicle : nullptr;
    if (!vehicle) {
        text << "<player not in vehicle>";
        return;
    }
    text << "Player " << player->get_net_id() << " is on vehicle " << vehicle->get_net_id() << " of type "
         << (vehicle->isLightVehicle() ? "Light" : "Heavy") << " FreeSlots: " << vehicle->getFreeSeatCount() << " |";
    // Each link takes two lines: the seat with its occupant, then its definition.
    for (int i = 0; i < vehicle->get_links_count(); ++i) {
        const CVehicleLink& link = *vehicle->getLink(i);
        text << "-- ID: " << link.id << " " << (link.isPilotLink() ? "Pilot" : "Passenger") << " Bone " << link.bone
             << " " << " DYaw " << link.deltaYaw << " ";
        if (link.unit)
            text << " <" << link.unit->get_net_id() << ">";
        else
            text << " <Free>";
        text << "|";
        // A link without a definition prints the values of this empty one, so the line keeps its
        // shape and no null is followed. Being static, it is built once and shared by later calls.
        static const TLinkDefinition kNoDefinition;
        const TLinkDefinition& definition = link.definition ? *link.definition : kNoDefinition;
        text << "LinkDef BhvCfg '" << definition.behavioursConfig << "' " << "Bone " << definition.bone << "Combo '"
             << definition.comboTableWeaponConfig << "' " << "Shoot Aperture " << definition.shootAperture << "Yaw "
             << definition.shootYaw << (definition.showPassengerWeapons ? "ShowWeapons " : "HideWeapons") << "|";
    }
}

void writeSquadrons(const CGame& game, std::ostream& text)
{
    const CArmyManager* army = game.getArmyManager();
    if (!army)
        return;
    for (const auto& entry : army->getSquadrons()) {
        const CSquadron& squadron = *entry.second;
        // Units are shown as alive over total, so 4/6 means two of six are lost. The bracketed
        // flags appear only when set; a missing "[CanFight]" means the squadron cannot fight.
        text << army->getSideName(squadron.side) << " - " << squadron.get_name() << " "
             << squadron.get_alive_units_count() << "/" << squadron.getUnits().size() << " "
             << "Morale:" << squadron.getMorale() << " " << (squadron.canPursue ? "[CanPursuit] " : "")
             << (squadron.canFight ? "[CanFight] " : "") << (squadron.throwEvents ? "[ThrowEvents] " : "")
             << "VAperture:" << squadron.getVisionAperture() << " "
             << "VDepth:" << squadron.getVisionDepth() << " "
             << "Owner:" << squadron.ownerTagId << " "
             << "| Formator: ";
        // The formator describes itself into the same stream, so its text lands in the middle of
        // this line. Without one the line says NONE, whereas a missing enemy leaves no trace.
        if (const CFormator* formator = squadron.getFormator())
            formator->writeDescription(text);
        else
            text << "NONE ";
        if (const CSquadron* enemy = squadron.getEnemySquadron())
            text << "Enemy: " << enemy->get_name() << " ";
        text << "|";
    }
}

void writeMissions(const CGame& game, std::ostream& text)
{
    const CMissionManager* missions = game.getMissionManager();
    if (!missions)
        return;
    for (const std::string& name : missions->getMissionNames()) {
        const CMission* mission = missions->getMission(name);
        // The list gives only names, and a name whose lookup finds no mission is passed over.
        if (!mission)
            continue;
        text << "Mission: " << name << " Active: " << int(mission->is_active())
             << " Completed: " << int(mission->is_completed()) << " RemainingTime: " << mission->get_remaining_time()
             << " Timeout: " << mission->get_timeout() << " Hint: " << mission->hint_message << "|";
    }
}

void writeSounds(const CGame& game, std::ostream& text)
{
    const CSoundManager* sounds = game.getSoundManager();
    if (!sounds)
        return;
    std::vector<std::string> files;
    // The manager fills a list owned by this function, so the names are our own copies while we
    // write them.
    sounds->getPlayingSoundFiles(files);
    for (const std::string& file : files)
        text << file;
}

void writeEvents(const CGame& game, std::ostream& text)
{
    const CEventDispatcher* events = game.getEventDispatcher();
    if (!events)
        return;
    // One line per registration, with the event's name before its receiver's, in the order the
    // dispatcher's container yields them.
    for (const auto& entry : events->getRegistrations())
        text << entry.first << ": " << entry.second->getName() << "|";
}

} // namespace

void CDebugPane::readAttributes(const CXMLAttributes& attributes)
{
    CTextArea::readAttributes(attributes);
    // A missing "type" selects the forest. The number is stored without a range check, because
    // buildText answers an unknown one with "<invalid type>".
    paneType = attributes.getInt("type", FOREST);
}

std::string CDebugPane::buildText() const
{
    std::ostringstream text;
    const CGame* game = CGame::instance();
    // Without a game the text is empty for every type, even for the forest, whose writer asks only
    // the engine.
    if (!game)
        return text.str();
    switch (paneType) {
    // The forest writer takes no game, since its trees belong to the engine; the others read from
    // the game passed to them.
    case FOREST:
        writeForest(text);
        break;
    case SQUADRONS:
        writeSquadrons(*game, text);
        break;
    case MISSIONS:
        writeMissions(*game, text);
        break;
    case VEHICLE:
        writeVehicle(*game, text);
        break;
    case SOUNDS:
        writeSounds(*game, text);
        break;
    case EVENTS:
        writeEvents(*game, text);
        break;
    default:
        text << "<invalid type>";
    }
    return text.str();
}

void CDebugPane::update(float elapsed)
{
    // The new text is handed over before the base update, so the text area works on this frame's
    // state and not on the last one's. The text is rebuilt on every call, whatever the elapsed
    // time.
    send_msg(buildText());
    CTextArea::update(elapsed);
}

} // namespace UI
