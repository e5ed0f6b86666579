// The army manager's reader and writer: the armies file ("units.xml"), the
// unit templates and the units sections of a saved game.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <tuple>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/math/Angles.h"
#include "engine/math/Color.h"
#include "engine/math/FloatText.h"
#include "engine/render/Texture.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitStats.h"
#include "models/skinned/ModelInstance.h"

namespace {

const char kOrdersFolder[] = "data/ui/default/squadrons/";
// The unit grid's cells along one terrain block.
constexpr int kGridCellsPerTerrainBlock = 16;

// A colour attribute packed with its alpha forced opaque.
uint32_t opaqueColour(const CXMLAttributes& attributes)
{
    return attributes.getColor("color").toARGB() | 0xFF000000u;
}

void writeText(std::ostream& stream, const char* name, const std::string& value)
{
    stream << name << "=\"" << escapeXMLText(value) << "\" ";
}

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

bool CArmyManager::load(const std::string& path)
{
    CEngine* engine = CEngine::instance();
    if (const CTerrain* terrain = engine ? engine->getTerrain() : nullptr)
        unitGrid.init(terrain->getMin(), terrain->getMax(), terrain->getNumCells() * kGridCellsPerTerrainBlock);
    selectedSquadron = nullptr;
    currentSide = 0;
    return parseFile(path);
}

void CArmyManager::save(const std::string& path)
{
    std::ofstream stream(path, std::ios::binary);
    if (!stream) {
        logWarning("CArmyManager: cannot write '%s'", path.c_str());
        return;
    }
    stream << getXMLHeader();
    writeArmies(stream);
}

// Reading.

void CArmyManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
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
        if (CCoreUnit* core = registerCoreUnit(attributes))
            rebindUnitsToCore(core);
    } else if (name == "unit")
        readUnit(attributes);
    else if (name == "squadron_status") {
        for (const auto& [squadronName, squadron] : squadrons)
            squadron->countLivingUnits();
    } else if (name == "unit_status")
        startUnitStatus(attributes);
    else if (name == "unit_in_valhalla")
        readUnitInValhalla(attributes);
    else if (name == "stats_status")
        readStatsStatus(attributes);
    else if (name == "model_state")
        readModelState(attributes);
    else
        luaCodeReader.startElement(name, attributes);
}

void CArmyManager::characterData(const std::string& text)
{
    luaCodeReader.characterData(text);
}

void CArmyManager::endElement(const std::string& name)
{
    if (name == "armies")
        endArmies();
    else if (name == "unit_status")
        currentUnit = nullptr;
    else
        luaCodeReader.endElement(name);
}

void CArmyManager::startArmies(const CXMLAttributes& attributes)
{
    clear(false);
    unitGrid.clear();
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
    if (count < 0 || count > kMaxUnits) {
        logWarning("CArmyManager: units_count %d is outside 0..%d; the unit table starts empty", count, kMaxUnits);
        units.clear();
    } else {
        units.assign(size_t(count), nullptr);
    }
    nextUnitId = 0;
}

void CArmyManager::endArmies()
{
    while (!units.empty() && !units.back())
        units.pop_back();
    nextUnitId = int(units.size());
    for (const auto& [name, squadron] : squadrons) {
        squadron->rebuildUnits();
        squadron->resetFormation();
        squadron->compute_initial_life();
    }
}

void CArmyManager::readArmyDef(const CXMLAttributes& attributes)
{
    TSideDef definition;
    definition.name = attributes.getString("name", "");
    definition.emblem = attributes.getString("emblem", "");
    definition.formationNoise = attributes.getFloat("formation_noise", 0.0f);
    definition.colour = opaqueColour(attributes);
    addSideDef(definition.name, definition);
}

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
        definition.colour = opaqueColour(attributes);
        definition.emblem = attributes.getString("emblem", "");
        definition.formationNoise = attributes.getFloat("formation_noise", 0.0f);
    }
    createSide(attributes.getString("name", ""), definition);
}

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

void CArmyManager::startUnitStatus(const CXMLAttributes& attributes)
{
    currentUnit = getUnit(attributes.getInt("id", -1));
}

void CArmyManager::readStatsStatus(const CXMLAttributes& attributes)
{
    CUnitStats* stats = currentUnit ? currentUnit->getStats() : nullptr;
    if (!stats)
        return;
    stats->readStatus(attributes);
    // The unit's Lua block equips its set again.
    stats->currentWeaponSet = CCoreUnit::NO_WEAPON_SET;
}

void CArmyManager::readModelState(const CXMLAttributes& attributes)
{
    CModelInstance* model = currentUnit ? currentUnit->getBody() : nullptr;
    if (!model)
        return;
    model->clearActions();
    model->blendCycle(attributes.getInt("cycle_state", -1), 0.0f);
    model->update(attributes.getFloat("cycle_time", 0.0f));
    const int action = attributes.getInt("action_state", -1);
    const float actionTime = attributes.getFloat("action_time", 0.0f);
    if (action == -1 || actionTime <= 0.0f)
        return;
    model->executeAction(action, 0.0f, attributes.getFloat("action_outtime", 0.0f), 1.0f);
    model->update(actionTime);
}

void CArmyManager::readUnitInValhalla(const CXMLAttributes& attributes)
{
    CUnitInstance* unit = getUnit(attributes.getInt("id", -1));
    if (unit && !isInValhalla(unit))
        valhallaOf(attributes.getBool("as_vehicle", false)).push_back(unit);
}

// Writing.

void CArmyManager::writeArmies(std::ostream& stream) const
{
    stream << "<armies units_count=\"" << units.size() << "\" >\n";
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
            squadron->writeXml(stream);
            stream << "\n\t\t</squadron>\n";
        }
        stream << "\t</army>\n";
    }
    writeUnits(stream);
    stream << "</armies>\n";
}

void CArmyManager::writeSide(std::ostream& stream, const TArmySide& side) const
{
    stream << "<army ";
    writeText(stream, "name", side.name);
    if (!side.definition.name.empty()) {
        writeText(stream, "army_def", side.definition.name);
    } else {
        writeText(stream, "emblem", side.emblemTexture ? getFileTitle(side.emblemTexture->getFileName()) : "");
        writeText(stream, "color", colourText(side.definition.colour));
    }
    stream << ">";
}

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
        writeText(stream, "position", pointText(unit->get_position()));
        writeText(stream, "yaw", floatToText(wrap_angle(unit->get_yaw())));
        writeText(stream, "net_id", std::to_string(unit->get_net_id()));
        stream << "/>\n";
    }
    if (openSquadron)
        stream << "\t\t</squadron>\n";
    if (anyArmy)
        stream << "\t</army>\n";
}

void CArmyManager::writeUnitsStatus(std::ostream& stream) const
{
    stream << "<units_status>\n";
    stream << "</units_status>\n";
    stream << "<squadron_status><lua_code>\n";
    stream << "</lua_code></squadron_status>\n";
}
