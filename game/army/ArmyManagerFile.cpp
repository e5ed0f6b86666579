// The army manager's reader and writer: the armies file ("units.xml"), the
// unit templates and the units sections of a saved game.
#include <algorithm>
#include <ostream>
#include <sstream>
#include <tuple>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/math/Angles.h"
#include "engine/math/Color.h"
#include "engine/math/FloatText.h"
#include "engine/render/Texture.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLClass.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/VehicleInstance.h"

namespace {

// Turns XML elements into sides, squadrons, cores and units, and writes them back in an order the
// reader can follow. The parser calls startElement and endElement, and the context between
// elements lives in members: currentSide for new squadrons, nextUnitId for the next unit's slot
// and currentUnit for the children of a unit_status. So an army must come before its squadrons,
// and the armies element, which clears everything, before all of them. The status elements of a
// saved game act on units already in the table and find them by id.
const char kOrdersFolder[] = "data/ui/default/squadrons/";
// The unit grid's cells along one terrain block.
constexpr int kGridCellsPerTerrainBlock = 16;

// A colour attribute packed with its alpha forced opaque.
uint32_t opaqueColour(const CXMLAttributes& attributes)
{
    return attributes.getColor("color").toARGB() | 0xFF000000u;
}

// The value is escaped but the name is not, so names must be plain literals. The trailing space
// lets another attribute or the end of the tag follow directly.
void writeArmyText(std::ostream& stream, const char* name, const std::string& value)
{
    stream << name << "=\"" << escapeXMLText(value) << "\" ";
}

// Alpha is left out of the text; opaqueColour sets it to full again on reading.
std::string colourText(uint32_t colour)
{
    const TColor components(colour);
    return floatToText(components.r) + " " + floatToText(components.g) + " " + floatToText(components.b);
}

std::string pointText(const TPoint& point)
{
    return floatToText(point.x) + " " + floatToText(point.y) + " " + floatToText(point.z);
}

} // namespace

// The grid is laid over the terrain before any unit is read. With 8 terrain blocks along a side it
// gets 8 * 16 = 128 cells. Without an engine or a terrain the grid keeps the layout it had.
bool CArmyManager::load(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (const CTerrain* terrain = engine ? engine->getTerrain() : nullptr)
        unitGrid.init(terrain->getMin(), terrain->getMax(), terrain->getNumCells() * kGridCellsPerTerrainBlock);
    selectedSquadron = nullptr;
    currentSide = 0;
    return parseFile(path);
}

// The whole text is built in memory before the file is touched. A failed write is only logged; the
// caller is not told.
void CArmyManager::save(const std::string& path)
{
    std::ostringstream stream;
    stream << getXMLHeader();
    writeArmies(stream);
    // The file is replaced whole or left as it was.
    std::string error;
    if (!replaceFileContents(path, stream.str(), error))
        logWarning("CArmyManager: cannot write '%s': %s", path.c_str(), error.c_str());
}

// Reading.

void CArmyManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    // The tests on currentUnit matter: if a unit_status named an unknown id, its children match
    // none of these branches and fall through to the Lua code reader, as other unknown elements
    // do.
    if (name == "armies")
        startArmies(attributes);
    else if (name == "unit_templates")
        return;
    else if (name == "army_def")
        readArmyDef(attributes);
    else if (name == "army")
        readArmy(attributes);
    else if (name == "squadron")
        readSquadron(attributes);
    else if (name == "unit_def") {
        // Units may already exist when a definition is read, so they are bound to the newly
        // registered core. A null result means there is nothing to bind.
        if (CCoreUnit* core = registerCoreUnit(attributes))
            rebindUnitsToCore(core);
    } else if (name == "unit")
        readUnit(attributes);
    else if (name == "squadron_status")
        startSquadronStatus();
    else if (name == "unit_status")
        startUnitStatus(attributes);
    else if (name == "unit_in_valhalla")
        readUnitInValhalla(attributes);
    else if (currentUnit && name == "destination")
        currentUnitDestinations.push_back(attributes);
    else if (currentUnit && name == "stats_status")
        currentUnit->readStatsStatus(attributes);
    else if (currentUnit && name == "weapon_controller")
        currentUnit->readWeaponControllerStatus(attributes);
    else if (currentUnit && name == "model_state")
        currentUnit->readModelState(attributes);
    else if (currentUnit && name == "vehicle_link")
        readVehicleLink(attributes);
    else
        luaCodeReader.startElement(name, attributes);
}

void CArmyManager::characterData(const std::string& text)
{
    luaCodeReader.characterData(text);
}

// Only three elements need work at their end. The end tags of others, such as army or unit, go to
// the Lua code reader although it never saw them start, so it has to tolerate names it did not
// open.
void CArmyManager::endElement(const std::string& name)
{
    if (name == "armies")
        endArmies();
    else if (name == "unit_status")
        endUnitStatus();
    else if (name == "squadron_status")
        endSquadronStatus();
    else
        luaCodeReader.endElement(name);
}

// Expects the unit statuses to have been read, which is the order writeUnitsStatus writes. The
// saved plans hold plain unit pointers, so no unit may be destroyed before endSquadronStatus has
// used them.
void CArmyManager::startSquadronStatus()
{
    for (const auto& [name, squadron] : squadrons)
        squadron->countLivingUnits();
    // The formators given back below would send every unit to think afresh
    // and drop its destinations: the units keep what their own status
    // elements restored.
    restoredPlans.clear();
    for (CUnitInstance* unit : units)
        if (unit)
            restoredPlans.push_back(
                {unit, unit->getRemainingTimeToThink(), unit->getDestination(), unit->getCurrentDestination()});
}

// By now the nested lua_code element has closed, so the plans saved at the start can overwrite
// what it changed.
void CArmyManager::endSquadronStatus()
{
    for (const TRestoredPlan& plan : restoredPlans) {
        plan.unit->setRemainingTimeToThink(plan.remainingTimeToThink);
        plan.unit->setDestination(plan.destination);
        plan.unit->setCurrentDestination(plan.currentDestination);
    }
    restoredPlans.clear();
}

// Empties the manager and prepares what the nested elements rely on: pictures, vehicles and a unit
// table of the stated size.
void CArmyManager::startArmies(const CXMLAttributes& attributes)
{
    clear(false);
    unitGrid.clear();
    // Emblems have to be registered before the first army element, because createSide looks up its
    // emblem texture by name and warns when there is none.
    loadEmblems();
    loadSquadronPictures();
    CEngine* engine = CEngine::instance();
    if (engine && engine->getTextures())
        engine->loadTextureCategory(kOrdersFolder, "ui_orders");
    if (CGame* game = CGame::instance())
        game->registerFile(CVehicleManager::kVehiclesFile);
    vehicleManager.clear();
    vehicleManager.load(CVehicleManager::kVehiclesFile);
    const int count = attributes.getInt("units_count", 0);
    // The count comes from the file and sets an allocation, so it is checked first. A count of 300
    // gives 300 empty slots, and readUnit then accepts net_id 0 to 299. After a rejected count the
    // table is empty and readUnit skips every unit that states a net_id.
    if (count < 0 || count > kMaxUnits) {
        logWarning("CArmyManager: units_count %d is outside 0..%d; the unit table starts empty", count, kMaxUnits);
        units.clear();
    } else {
        units.assign(size_t(count), nullptr);
    }
    nextUnitId = 0;
}

// Trims the empty slots at the end only. With 10 slots and the last unit in slot 6, 7 slots remain
// and the next id is 7. Gaps further down stay, as closing them would change ids.
void CArmyManager::endArmies()
{
    while (!units.empty() && !units.back())
        units.pop_back();
    nextUnitId = int(units.size());
    for (const auto& [name, squadron] : squadrons) {
        // Squadrons are completed here and not as they are read, because their units come later in
        // the file. Members are gathered first, since formation and initial life depend on them.
        squadron->rebuildUnits();
        squadron->resetFormation();
        squadron->compute_initial_life();
    }
}

// When two definitions share a name, addSideDef keeps the first and logs a warning.
void CArmyManager::readArmyDef(const CXMLAttributes& attributes)
{
    TSideDef definition;
    definition.name = attributes.getString("name", "");
    definition.emblem = attributes.getString("emblem", "");
    definition.formationNoise = attributes.getFloat("formation_noise", 0.0f);
    definition.colour = opaqueColour(attributes);
    addSideDef(definition.name, definition);
}

// An army names a shared definition or carries its own values. If a side of that name exists,
// createSide just makes it current and ignores the definition, which lets the units section reopen
// an army by name alone.
void CArmyManager::readArmy(const CXMLAttributes& attributes)
{
    const std::string sideDefName = attributes.getString("army_def", "");
    TSideDef definition;
    if (!sideDefName.empty()) {
        if (const TSideDef* known = findSideDef(sideDefName))
            definition = *known;
        else
            logWarning("The side_def '%s' doesn't exists!", sideDefName.c_str());
    } else {
        // The definition's name stays empty here, and writeSide later takes that as the sign to
        // write emblem and colour instead of army_def.
        definition.colour = opaqueColour(attributes);
        definition.emblem = attributes.getString("emblem", "");
        definition.formationNoise = attributes.getFloat("formation_noise", 0.0f);
    }
    createSide(attributes.getString("name", ""), definition);
}

// A squadron seen before is only selected and its attributes are not read again, so the units
// section can reopen it by name. A new one joins currentSide, set by the enclosing army.
void CArmyManager::readSquadron(const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("name", "");
    if (findSquadron(name)) {
        selectSquadron(name);
        return;
    }
    CSquadron* squadron = createSquadron(name, currentSide, attributes.getBool("neutral", false),
                                         attributes.getBool("throw_events", false));
    if (squadron)
        squadron->readXml(attributes);
}

// The unit joins the squadron selected by the enclosing element and takes the slot of its net_id,
// or the next slot when it has none. In a table of 10, net_id 5 is accepted once; a second 5, or a
// 10, is skipped with a warning, so no unit is displaced.
void CArmyManager::readUnit(const CXMLAttributes& attributes)
{
    const int id = attributes.getInt("net_id", -1);
    if (id != -1) {
        if (id < 0 || id >= int(units.size()) || units[size_t(id)]) {
            logWarning("CArmyManager: unit net_id %d is outside the unit table or taken; the unit is skipped", id);
            return;
        }
        nextUnitId = id;
    } else if (nextUnitId < int(units.size()) && units[size_t(nextUnitId)]) {
        logWarning("CArmyManager: a unit without net_id would take the slot %d of another; the unit is skipped",
                   nextUnitId);
        return;
    }
    CUnitInstance* unit = insertUnit(attributes.getPoint("position"), attributes.getString("core", ""));
    if (!unit)
        return;
    unit->set_yaw(attributes.getFloat("yaw", 0.0f));
    unit->stopAtCurrentPosition(10.0f);
}

// With an unknown id currentUnit becomes null, and endUnitStatus then does nothing.
void CArmyManager::startUnitStatus(const CXMLAttributes& attributes)
{
    currentUnit = getUnit(attributes.getInt("id", -1));
    if (!currentUnit)
        return;
    currentUnit->readStatus(attributes);
    // A copy is kept because endUnitStatus needs the attributes again once the children have been
    // read.
    currentUnitStatus = attributes;
    currentUnitDestinations.clear();
}

// startElement calls this only while currentUnit is set. The vehicle test must come before the
// downcast below, which checks nothing itself.
void CArmyManager::readVehicleLink(const CXMLAttributes& attributes)
{
    CUnitInstance* rider = getUnit(attributes.getInt("unit_id", -1));
    if (!currentUnit->isVehicle() || !rider) {
        logWarning("CArmyManager: unit %d has no seat for unit %d", currentUnit->get_net_id(),
                   attributes.getInt("unit_id", -1));
        return;
    }
    static_cast<CVehicleInstance*>(currentUnit)->readLinkStatus(*rider, attributes);
}

// Completes the unit after its children, then applies the destinations that were held back, in
// file order.
void CArmyManager::endUnitStatus()
{
    if (!currentUnit)
        return;
    currentUnit->endStatus(currentUnitStatus);
    // Last: the Lua block's director and trackers choose destinations of
    // their own.
    for (const CXMLAttributes& destination : currentUnitDestinations)
        currentUnit->readDestinationStatus(destination);
    currentUnitDestinations.clear();
    currentUnit = nullptr;
}

// A unit already in Valhalla is not added again. The as_vehicle flag chooses which of the lists it
// enters.
void CArmyManager::readUnitInValhalla(const CXMLAttributes& attributes)
{
    CUnitInstance* unit = getUnit(attributes.getInt("id", -1));
    if (unit && !isInValhalla(unit))
        valhallaOf(attributes.getBool("as_vehicle", false)).push_back(unit);
}

// Writing.

void CArmyManager::writeArmies(std::ostream& stream) const
{
    // The count covers empty slots too, so that the table made on reading has room for the highest
    // net_id.
    stream << "<armies units_count=\"" << units.size() << "\" >\n";
    // Cores come first, so that they are registered before the units that name them.
    for (const auto& core : cores)
        core->write(stream);
    for (const TArmySide& side : sides) {
        stream << "\t";
        writeSide(stream, side);
        stream << "\n";
        for (const auto& [name, squadron] : squadrons) {
            if (squadron->side != side.id)
                continue;
            stream << "\t\t";
            // writeXml leaves the squadron element open; it is closed here.
            squadron->writeXml(stream);
            stream << "\n\t\t</squadron>\n";
        }
        stream << "\t</army>\n";
    }
    writeUnits(stream);
    stream << "</armies>\n";
}

// Writes the start tag only; writeArmies closes the element after the squadrons.
void CArmyManager::writeSide(std::ostream& stream, const TArmySide& side) const
{
    stream << "<army ";
    writeArmyText(stream, "name", side.name);
    if (!side.definition.name.empty()) {
        writeArmyText(stream, "army_def", side.definition.name);
    } else {
        // A side without a texture gets an empty emblem, which createSide replaces with the
        // neutral one on reading.
        writeArmyText(stream, "emblem", side.emblemTexture ? getFileTitle(side.emblemTexture->getFileName()) : "");
        writeArmyText(stream, "color", colourText(side.definition.colour));
    }
    stream << ">";
}

// Units are sorted so that those of one side and squadron stand together and share one pair of
// enclosing elements. Units without a squadron are not written. The stable sort keeps slot order
// among units with the same side, squadron and core.
void CArmyManager::writeUnits(std::ostream& stream) const
{
    std::vector<const CUnitInstance*> listed;
    for (const CUnitInstance* unit : units)
        if (unit && unit->getSquadron())
            listed.push_back(unit);
    const auto key = [](const CUnitInstance* unit) {
        return std::make_tuple(unit->getSquadron()->side, unit->getSquadron()->get_name(), unit->get_core_name());
    };
    std::stable_sort(listed.begin(), listed.end(),
                     [&key](const CUnitInstance* a, const CUnitInstance* b) { return key(a) < key(b); });
    const CSquadron* openSquadron = nullptr;
    int openSide = 0;
    bool anyArmy = false;
    for (const CUnitInstance* unit : listed) {
        const CSquadron* squadron = unit->getSquadron();
        if (squadron != openSquadron) {
            if (openSquadron)
                stream << "\t\t</squadron>\n";
            // openSide starts at 0, which is also the first side's id, so anyArmy is needed to
            // open the first army. For squadrons A and B of side 0 and C of side 1, one army opens
            // at A, stays open for B, and is closed and replaced at C.
            if (!anyArmy || squadron->side != openSide) {
                if (anyArmy)
                    stream << "\t</army>\n";
                stream << "\t<army name=\"" << escapeXMLText(getSide(squadron->side).name) << "\">\n";
                openSide = squadron->side;
                anyArmy = true;
            }
            stream << "\t\t<squadron name=\"" << escapeXMLText(squadron->get_name()) << "\">\n";
            openSquadron = squadron;
        }
        stream << "\t\t\t<unit core=\"" << escapeXMLText(unit->get_core_name()) << "\" ";
        writeArmyText(stream, "position", pointText(unit->get_position()));
        writeArmyText(stream, "yaw", floatToText(wrap_angle(unit->get_yaw())));
        writeArmyText(stream, "net_id", std::to_string(unit->get_net_id()));
        stream << "/>\n";
    }
    // The loop closes an element only when the next one begins, so the last squadron and army are
    // closed here.
    if (openSquadron)
        stream << "\t\t</squadron>\n";
    if (anyArmy)
        stream << "\t</army>\n";
}

// Unit statuses go before the squadron status because startSquadronStatus saves the plans those
// statuses restored. The formators' Lua code is escaped, since it may hold characters that XML
// reserves.
void CArmyManager::writeUnitsStatus(std::ostream& stream) const
{
    stream << "<units_status>\n";
    for (const CUnitInstance* unit : units)
        if (unit)
            writeUnitStatus(stream, *unit);
    stream << "</units_status>\n";
    stream << "<squadron_status><lua_code>\n";
    for (const auto& [name, squadron] : squadrons)
        stream << escapeElementText(squadron->getFormatorStatusCode());
    stream << "</lua_code></squadron_status>\n";
}

// The attribute rows fill the start tag and writeStatus adds the children, so the tag must stay
// open until the seats are written.
void CArmyManager::writeUnitStatus(std::ostream& stream, const CUnitInstance& unit) const
{
    const CAttributeTable<CUnitInstance>& table = CUnitInstance::getStatusTable();
    CXMLAttributes attributes;
    for (const auto& row : table.getRows())
        row->write(attributes, unit);
    attributes.writeOpenTag(stream, table.getElementName());
    unit.writeStatus(stream);
    // A vehicle keeps its riders' seats; reading one seats its rider again.
    if (unit.isVehicle())
        static_cast<const CVehicleInstance&>(unit).writeLinkStatus(stream);
    attributes.writeCloseTag(stream, table.getElementName());
}
