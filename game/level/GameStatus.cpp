// The game-status document: the envelope the game writes around the managers'
// sections, the order of those sections, and reading a document back.
//
// A document is, in this order: the XML declaration; "<game_status" with the
// game time, the level CRC and the program version; waypoints; armies; the
// units' and squadrons' status; missions; the sequencer of the top state; the
// killing-particle systems and their container; projectiles; items; named
// effects; ambient sounds; animated meshes; the compass; the top state's own
// status; the camera; the player's unit; the game's Lua variables; the
// engine variables; "</game_status>". Most sections are "lua_code" that the
// army manager's Lua-code reader runs in document order, so a later section
// may rely on what an earlier one rebuilt.
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/FloatText.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/behaviour/UnitDirector.h"
#include "game/army/UnitInstance.h"
#include "game/army/UnitsStatusChecker.h"
#include "game/items/ItemManager.h"
#include "game/combat/ProjectileManager.h"
#include "game/orders/UnitOrders.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/states/PlayingState.h"
#include "game/timed/TimedAction.h"
#include "media/SoundManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/effects/NamedEffects.h"
#include "models/particles/KillingParticleSystem.h"
#include "models/particles/ParticleManager.h"
#include "net/LuaCodeParser.h"
#include "net/NetSession.h"
#include "ui/Compass.h"

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
const char kStreamName[] = "game_status";
// A status that carries this CRC is accepted by any level.
constexpr int kAnyLevelCrc = -1;

// name="value" and one blank, the form of every envelope attribute.
template <typename T>
std::string attribute(const char* name, const T& value)
{
    std::ostringstream text;
    text << name << "=\"" << value << "\" ";
    return text.str();
}

TRenderContext* renderContext()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getRenderContext() : nullptr;
}

std::string programVersion()
{
    CEngine* engine = CEngine::instance();
    const GameConfig* config = engine ? engine->getConfig() : nullptr;
    return config ? config->version : std::string();
}

} // namespace

void CGame::registerStatusSectionReaders()
{
    statusSectionReaders.clear();
    statusSectionReaders["waypoints"] = waypointManager;
    statusSectionReaders["missions"] = missionManager;
    statusSectionReaders["volumes"] = volumeManager;
    statusSectionReaders["items"] = itemManager;
    statusSectionReaders["animated_meshes"] = animatedMeshManager;
    for (const char* section :
         {"units_status", "sequencer_status", "projectiles_status", "items_status", "animated_meshes_status",
          "game_status_variables", "armies", "compass_status", "dictionary_status",
          "squadron_status", "valhalla_status", "named_effects_status",
          "ambient_sounds_status"})
        statusSectionReaders[section] = armyManager;
    // The code works on the playing state's game screen. A client reads its
    // server's status while its own level still loads, before that state is
    // back on top: the code then waits in the script queue, which runs as the
    // level starts to play.
    gameStateReader = std::make_unique<CLuaCodeParser>([this](const std::string& code) {
        if (dynamic_cast<CPlayingState*>(stateStack->top())) {
            runScript(code);
        } else {
            pendingScreenCode += code + "\n";
            pendingScreenOrigin = scripter->getCodeOrigin();
        }
    });
    statusSectionReaders["game_state"] = gameStateReader.get();
    // The orders in a server's status are those of the server's own player:
    // a client keeps its own, which follow the unit its player is given.
    unitOrdersReader = std::make_unique<CLuaCodeParser>([this](const std::string& code) {
        if (!isClient())
            runScript(code);
    });
    statusSectionReaders["unit_orders_status"] = unitOrdersReader.get();
    // The camera in a server's status looks where the server's player looks:
    // a client takes its controllers, which the level's scenes rely on, but
    // keeps its own view, which its controllers move from once they run.
    cameraReader = std::make_unique<CLuaCodeParser>([this](const std::string& code) {
        const TRenderContext* context = renderContext();
        CCamera* camera = context ? context->camera : nullptr;
        if (!isClient() || !camera) {
            runScript(code);
            return;
        }
        const TPoint eye = camera->getPosition();
        const TPoint target = camera->getTarget();
        runScript(code);
        camera->lookAt(eye, target);
    });
    statusSectionReaders["camera_status"] = cameraReader.get();
}

CXMLParser* CGame::findStatusSectionReader(const std::string& name) const
{
    auto found = statusSectionReaders.find(name);
    return found == statusSectionReaders.end() ? nullptr : found->second;
}

void CGame::addKillingParticleSystem(CKillingParticleSystem* system, int id)
{
    if (id == -1)
        id = nextKillingParticleId++;
    system->setId(id);
    killingParticleSystems[id] = system;
}

CKillingParticleSystem* CGame::getKillingParticleSystem(int id) const
{
    auto found = killingParticleSystems.find(id);
    return found == killingParticleSystems.end() ? nullptr : found->second;
}

void CGame::removeKillingParticleSystem(CKillingParticleSystem* system)
{
    auto found = killingParticleSystems.find(system->getId());
    // Another system may have taken the id over since.
    if (found != killingParticleSystems.end() && found->second == system)
        killingParticleSystems.erase(found);
    if (readingSystem == system)
        readingSystem = nullptr;
}

bool CGame::writeGameStatus(std::ostream& stream, bool compress)
{
    if (!compress)
        return writeStatusDocument(stream);
    std::ostringstream text;
    const bool complete = writeStatusDocument(text);
    VBytes bytes(text.str());
    // A text too large for a blob is still a readable document.
    if (bytes.compress() < 0)
        logWarning("Game status of %zu bytes is written uncompressed", bytes.size());
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return complete;
}

bool CGame::writeStatusDocument(std::ostream& out)
{
    const TRenderContext* context = renderContext();
    out << kDeclaration;
    out << "<game_status " << attribute("current_time", floatToText(context ? context->gameTime : 0.0f))
        << attribute("level_crc", levelCrc) << attribute("version", escapeXMLText(programVersion())) << ">\n";
    waypointManager->write(out);
    armyManager->writeArmies(out);
    armyManager->writeUnitsStatus(out);
    missionManager->writeMissions(out);
    if (const CSequencer* sequencer = getSequencer())
        sequencer->writeStatus(out);
    else
        CSequencer().writeStatus(out);
    for (const auto& entry : killingParticleSystems)
        entry.second->writeStatus(out);
    out << "<killing_particles_container " << attribute("last_id", nextKillingParticleId) << "/>\n";
    projectileManager->writeStatus(out);
    itemManager->writeStatus(out);
    namedEffects->writeStatus(out);
    soundManager->writeStatus(out);
    animatedMeshManager->writeStatus(out);
    compass->writeStatus(out);
    if (const CGameState* top = stateStack->top())
        top->writeState(out);
    if (context && context->camera)
        context->camera->writeStatus(out);
    else
        out << "<camera_status><lua_code>\n</lua_code></camera_status>\n";
    const CUnitInstance* playerUnit = getPlayerUnit();
    out << "<player " << attribute("net_id", playerUnit ? playerUnit->get_net_id() : -1) << "/>\n";
    unitOrders->writeStatus(out);
    // A '<' or '&' in a string of the game table must not end the element.
    const std::string gameTable = scripter->getGlobalAsAssignment("game");
    out << "<game_status_variables><lua_code>\n"
        << escapeElementText(gameTable + "; recreate_proxies( game, 'game' );")
        << "</lua_code></game_status_variables>\n";
    CEngine* engine = CEngine::instance();
    if (engine && engine->getVariables())
        engine->getVariables()->writeStatus(out);
    else
        out << "<dictionary_status>\n<lua_code></lua_code>\n</dictionary_status>\n";
    out << "</game_status>\n";
    return !gameTable.empty();
}

bool CGame::loadGameStatus(std::istream& stream)
{
    // Each copy of the document goes as soon as the next is made: a status
    // may hold megabytes.
    std::string text;
    {
        VBytes bytes;
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        if (bytes.isCompressed() && bytes.uncompress() < 0) {
            logWarning("Game status: the compressed status is damaged; nothing was read");
            return false;
        }
        text.assign(bytes.begin(), bytes.end());
    }
    // Reading resets the world as soon as the root opens: a document that is
    // cut short or malformed, or whose units' status is damaged, must be
    // refused before anything is touched.
    {
        CUnitsStatusChecker checker(armyManager);
        std::istringstream checked(text);
        if (!checker.parse(checked, kStreamName) || checker.isRefused())
            return false;
    }
    std::istringstream document(text);
    text.clear();
    text.shrink_to_fit();
    sectionReader = nullptr;
    sectionDepth = 0;
    readingSystem = nullptr;
    statusRefused = false;
    const bool parsed = parse(document, kStreamName);
    sectionReader = nullptr;
    sectionDepth = 0;
    readingSystem = nullptr;
    return parsed && !statusRefused;
}

bool CGame::loadServerGameStatus(std::istream& stream)
{
    // All its code sections share one budget.
    CNetCodeBudget budget(CScripter::kServerSender, "the server's game status", CNetCodeBudget::kPerStatus);
    CScripter::CForeignCode foreign(*scripter, ECodeOrigin::SERVER_STATUS, &budget);
    return loadGameStatus(stream);
}

bool CGame::openGameStatus(const std::string& path)
{
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream file;
    if (getFileSize(path) >= 0)
        file.open(path, std::ios::binary);
    if (!file.is_open()) {
        logWarning("Cannot open game status '%s'", path.c_str());
        return false;
    }
    return loadGameStatus(file);
}

bool CGame::startStatusElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "game_status") {
        startGameStatus(attributes);
    } else if (name == "killing_particles_container") {
        nextKillingParticleId = attributes.getInt("last_id", -1);
    } else if (name == "killing_particle_system") {
        readingSystem = getKillingParticleSystem(attributes.getInt("id", -1));
        if (readingSystem)
            CKillingParticleSystem::readAttributes(attributes, *readingSystem);
    } else if (name == "killing_particle") {
        if (readingSystem) {
            CKillingParticle particle;
            CKillingParticle::readAttributes(attributes, particle);
            readingSystem->add_particle(particle);
        }
    } else if (name == "killing_particle_visual") {
        if (readingSystem)
            readingSystem->add_particle_system(attributes.getString("name", ""));
    } else if (name == "player") {
        if (!isClient())
            session->assignUnit(session->getOwnUserId(), attributes.getInt("net_id", -1));
    } else {
        return false;
    }
    return true;
}

void CGame::startGameStatus(const CXMLAttributes& attributes)
{
    setReportMissingFile(true);
    const int statusCrc = attributes.getInt("level_crc", 0);
    const std::string version = attributes.getString("version", "");
    if (!version.empty() && version == programVersion() && statusCrc != levelCrc && statusCrc != kAnyLevelCrc) {
        logWarning("Game CRC is not correct. Aborting ( LevelCRC: %d GameStatusCRC: %d", levelCrc, statusCrc);
        statusRefused = true;
        stop();
        return;
    }
    resetForGameStatus();
    pendingScreenCode.clear();
    pendingScreenOrigin = ECodeOrigin::GAME;
    if (TRenderContext* context = renderContext()) {
        context->gameTime = attributes.getFloat("current_time", 0.0f);
        context->gameStep = 0.0f;
        context->elapsed = 0.0f;
    }
}

// What the document rebuilds must not survive from before it.
void CGame::resetForGameStatus()
{
    CEngine* engine = CEngine::instance();
    // Launched bursts go; the rings stay, so bursts work on after a quick-load.
    if (engine && engine->getParticles())
        engine->getParticles()->getSimpleParticles().clearRings();
    projectileManager->clear();
    soundManager->stopAll3DSounds();
    namedEffects->clear();
    const TRenderContext* context = renderContext();
    if (context && context->camera)
        context->camera->clearControllers();
    if (CSequencer* sequencer = getSequencer()) {
        sequencer->removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);
        sequencer->clear();
    }
    // The status's own section brings waypoints and flags back.
    waypointManager->clear();
    itemManager->deleteAllItems();
    unitOrders->reset();
}

void CGame::finishGameStatus()
{
    scripter->clearQueue();
    // The ';' makes any code a statement the queue takes.
    if (!pendingScreenCode.empty())
        scripter->queueScript(pendingScreenCode + ";", pendingScreenOrigin);
    pendingScreenCode.clear();
    pendingScreenOrigin = ECodeOrigin::GAME;
    if (CGameState* top = stateStack->top())
        top->enter(false);
    restorePlayerControl();
}

void CGame::restorePlayerControl()
{
    if (!session || !armyManager)
        return;
    for (const TNetPlayer& player : session->getPlayers()) {
        if (player.unitId == -1)
            continue;
        CUnitInstance* unit = armyManager->getUnit(player.unitId);
        if (!unit)
            continue;
        session->installDirector(unit, CUnitDirector::HUMAN_PLAYER);
        unit->setEnemy(nullptr);
    }
    CUnitInstance* playerUnit = getPlayerUnit();
    if (!playerUnit)
        return;
    const TNetPlayer* controller = session->findPlayerByUnit(playerUnit->get_net_id());
    if (controller && controller->userId == session->getOwnUserId()) {
        scripter->queueCall("on_player_starts_controlling_unit", playerUnit);
        unitOrders->setCommander(playerUnit);
    }
}
