// Reading a level's logic: the base logic, then the level's own logic.xml,
// each element naming a data file the level needs; and writing it back.
#include <sstream>
#include <utility>

#include "engine/Engine/Engine.h"
#include "engine/Engine/Splash.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/combat/ProjectileManager.h"
#include "game/army/ArmyManager.h"
#include "game/items/PropManager.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ImpactTable.h"
#include "game/items/ItemManager.h"
#include "game/combat/MagicManager.h"
#include "game/orders/UnitOrders.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "media/SoundManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/effects/AnimEffectManager.h"
#include "models/effects/NamedEffects.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelManager.h"
#include "ui/Compass.h"
#include "ui/ScreenManager.h"
#include "ui/ShortcutManager.h"

namespace {

const char kBaseLogic[] = "data/base/logic.xml";
const char kLevelPrefix[] = "level:/";
constexpr size_t kLevelPrefixLength = sizeof(kLevelPrefix) - 1;
const char kXMLDeclaration[] = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The models index an include_models element names: its path's index.xml
// unless it names a file.
std::string modelsIndex(const CXMLAttributes& attributes)
{
    const std::string path = attributes.getString("path", "");
    const std::string file = attributes.getString("filename", "");
    return (path.empty() ? "" : path + "/") + (file.empty() ? "index.xml" : file);
}

// Reads the file into a copy of the tables and keeps the copy only when the
// whole file was read: a file that breaks off half-way changes nothing.
template <typename TTables>
bool readWhole(TTables& tables, const std::string& file, const char* who)
{
    const std::string path = resolveGameFile(file, who);
    if (path.empty()) {
        if (file.empty())
            logWarning("%s: no file named", who);
        return false;
    }
    TTables copy = tables;
    if (!copy.parseFile(path))
        return false;
    tables = std::move(copy);
    return true;
}

// A manager's own loader on a name from the logic: refused names open nothing.
template <typename TLoad>
void loadResolved(const std::string& file, const char* who, TLoad load)
{
    const std::string path = resolveGameFile(file, who);
    if (!path.empty())
        load(path);
    else if (file.empty())
        logWarning("%s: no file named", who);
}

} // namespace

bool CGame::loadLevelLogic(const std::string& folder, bool withBase)
{
    levelFolder = folder;
    readLevelDescription(folder);
    CEngine* engine = CEngine::instance();
    // The logic files' include_messages fill the table again.
    engine->clearTexts();
    if (withBase)
        parseLogicFile(kBaseLogic);
    const bool parsed = parseLogicFile(folder + "logic.xml");
    engine->reportProgressStep("Loading Voices...");
    soundManager->loadVoices(folder);
    return parsed;
}

bool CGame::parseLogicFile(const std::string& path)
{
    // A file that broke off inside a section must not hand the next file to
    // that section's reader.
    sectionReader = nullptr;
    sectionDepth = 0;
    const bool parsed = parseFile(path);
    sectionReader = nullptr;
    sectionDepth = 0;
    return parsed;
}

void CGame::readLevelDescription(const std::string& folder)
{
    if (!netManager || !currentLevelDescription)
        return;
    // The catalogue then holds this level alone, titled as it is listed.
    netManager->clearLevels();
    netManager->addLevel(folder);
    const CLevelDescription* found = netManager->findLevelByFolder(folder);
    if (found) {
        *currentLevelDescription = *found;
        return;
    }
    // Without an index.xml nothing of the previous level may linger.
    *currentLevelDescription = CLevelDescription();
    currentLevelDescription->setLevelName(folder);
}

void CGame::setCurrentLevelDescription(const CLevelDescription& description)
{
    if (currentLevelDescription)
        *currentLevelDescription = description;
}

void CGame::showLoadingPicture()
{
    CSplash* splash = CEngine::instance()->getSplash();
    if (splash && currentLevelDescription && !currentLevelDescription->loading_screen.empty())
        splash->load(currentLevelDescription->loading_screen);
}

// A level whose description names no picture keeps the one its environment
// showed.
void CGame::keepLoadingPicture()
{
    CSplash* splash = CEngine::instance()->getSplash();
    if (!splash || !currentLevelDescription || !currentLevelDescription->loading_screen.empty())
        return;
    if (const CTexture* picture = splash->getTexture())
        currentLevelDescription->loading_screen = picture->getFileName();
}

void CGame::resetLevelData()
{
    // Calls queued for the level's units and items would find none, or the
    // next level's that bear their ids.
    scripter->dropLevelCalls();
    unitOrders->reset();
    // Projectiles hold their props and units: they go first.
    projectileManager->clear();
    namedEffects->clear();
    animatedMeshManager->clear();
    comboManager->clear();
    magicManager->clear();
    shortcutManager->clear();
    propManager->clear();
    itemManager->clear();
    waypointManager->clear();
    armyManager->clear();
    volumeManager->clear();
    missionManager->clear();
    animEffectManager->clear();
    compass->clear();
    // Sounds at the level's objects end with them.
    soundManager->stopAll3DSounds();
    soundManager->clearVoices();
    CEngine::instance()->unloadLevelEnvironment();
    // The shared screens keep no control pointed at this level's objects.
    if (ScreenManager* screens = CEngine::instance()->getScreens())
        screens->startLevel();
    killingParticleSystems.clear();
    nextKillingParticleId = 0;
}

void CGame::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    // Inside a section every element is the section's, whatever its name.
    if (!sectionReader)
        sectionReader = findStatusSectionReader(name);
    if (sectionReader) {
        ++sectionDepth;
        sectionReader->startElement(name, attributes);
        return;
    }
    if (startStatusElement(name, attributes))
        return;
    // A models include is kept as the index it reads, so that the level's
    // logic written back names the same index (its path included).
    std::string fileName = name == "include_models" ? modelsIndex(attributes) : attributes.getString("filename", "");
    if (fileName.size() > kLevelPrefixLength && startsWith(fileName, kLevelPrefix))
        fileName = levelFolder + fileName.substr(kLevelPrefixLength);
    handleLogicElement(name, fileName, attributes);
    // The models a level registers are kept with its includes: a level saved
    // without them would play units that have no model.
    if (startsWith(name, "include_") || name == "register_model")
        logicIncludes.emplace_back(name, fileName);
}

void CGame::characterData(const std::string& text)
{
    if (sectionReader)
        sectionReader->characterData(text);
}

void CGame::endElement(const std::string& name)
{
    if (sectionReader) {
        sectionReader->endElement(name);
        if (--sectionDepth == 0)
            sectionReader = nullptr;
        return;
    }
    if (name == "game_status")
        finishGameStatus();
    else if (name == "logic")
        animatedMeshManager->registerCollisions();
    else if (name == "killing_particle_system")
        readingSystem = nullptr;
}

void CGame::handleLogicElement(const std::string& name, const std::string& fileName, const CXMLAttributes& attributes)
{
    CEngine* engine = CEngine::instance();
    if (name == "logic") {
        logicIncludes.clear();
        if (attributes.getBool("is_base", false)) {
            CUsedFileRegistry::clear();
            resetLevelData();
            showLoadingPicture();
        } else if (!attributes.getBool("is_ui", false)) {
            engine->loadLevelEnvironment(levelFolder);
            keepLoadingPicture();
            engine->reportProgressStep("Loading Forest...");
            engine->loadForest(levelFolder + "forest.xml");
        }
    } else if (name == "include_lua") {
        registerFile(fileName);
        scripter->runFile(fileName);
    } else if (name == "include_messages") {
        engine->loadMessages(fileName);
    } else if (name == "include_magic_table") {
        registerFile(fileName);
        loadMagicFile(fileName);
    } else if (name == "include_combo_table" || name == "auto_include_combo_table") {
        registerFile(fileName);
        engine->reportProgressStep("Loading ComboTable " + fileName + "...");
        loadComboTableFile(fileName);
    } else if (name == "include_props") {
        registerFile(fileName);
        engine->reportProgressStep("Loading Props " + fileName + "...");
        loadResolved(fileName, "include_props", [this](const std::string& path) { propManager->loadFile(path); });
    } else if (name == "include_shortcuts") {
        engine->reportProgressStep("Loading Shortcuts " + fileName + "...");
        loadShortcutFile(fileName);
    } else if (name == "include_sounds") {
        logWarning("Remove include_sounds tag in logic.xml");
    } else if (name == "include_effects" || name == "auto_include_effects") {
        registerFile(fileName);
        engine->reportProgressStep("Loading Animation Effects " + fileName + "...");
        loadResolved(fileName, "include_effects", [this](const std::string& path) { animEffectManager->load(path); });
    } else if (name == "include_particles") {
        registerFile(fileName);
        engine->reportProgressStep("Loading Particles " + fileName + "...");
        loadResolved(fileName, "include_particles",
                      [engine](const std::string& path) { engine->getParticles()->load(path); });
    } else if (name == "register_files") {
        const std::string folder = resolveGameFile(fileName, "register_files");
        if (!folder.empty())
            addFolder(folder, attributes.getBool("recurse", false));
    } else if (name == "register_model") {
        registerModel(fileName);
    } else if (name == "include_models") {
        includeModels(fileName);
    } else if (name == "include_units") {
        registerFile(fileName);
        engine->reportProgressStep("Loading core unit templates " + fileName + "...");
        loadResolved(fileName, "include_units",
                     [this](const std::string& path) { armyManager->parseFile(path); });
    } else if (name == "include_meshes") {
        registerFile(fileName);
        engine->reportProgressStep("Loading meshes " + fileName + "...");
        loadResolved(fileName, "include_meshes",
                     [engine](const std::string& path) { engine->getStaticMeshes()->load(path); });
    } else if (name == "include_animated_meshes") {
        registerFile(fileName);
        engine->reportProgressStep("Loading animated meshes " + fileName + "...");
        loadResolved(fileName, "include_animated_meshes",
                     [this](const std::string& path) { animatedMeshManager->loadFile(path); });
    } else if (name == "include_ui") {
        registerFile(fileName);
        engine->reportProgressStep("Loading UI " + fileName + "...");
        loadResolved(fileName, "include_ui", [engine](const std::string& path) { engine->getScreens()->loadScreens(path); });
    }
}

void CGame::registerModel(const std::string& fileName)
{
    CEngine* engine = CEngine::instance();
    engine->reportProgressStep("Registering Model " + fileName + "...");
    const std::string path = resolveGameFile(fileName, "register_model");
    if (path.empty())
        return;
    const size_t slash = path.find_last_of('/');
    // The model's textures and animations lie beside its definition.
    addFolder(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1), false);
    engine->getModels()->indexFile(path);
}

CModelInstance* CGame::getNewModelInstance(const std::string& name)
{
    CEngine* engine = CEngine::instance();
    CModelManager* models = engine ? engine->getModels() : nullptr;
    // Without a device there is no model manager, so no model either.
    if (!models)
        return nullptr;
    if (!models->getCoreModel(name)) {
        const std::string definition = models->getIndexedFile(name);
        if (definition.empty()) {
            logWarning("Error on getNewModelInstance(%s): Skeleton not defined", name.c_str());
            return nullptr;
        }
        includeModels(definition);
    }
    return models->getNewInstance(name);
}

void CGame::includeModels(const std::string& index)
{
    CEngine* engine = CEngine::instance();
    registerFile(index);
    engine->reportProgressStep("Loading Model " + index + "...");
    loadResolved(index, "include_models", [engine](const std::string& resolved) { engine->getModels()->loadFile(resolved); });
    const std::string indexSuffix = "/index.xml";
    if (index.size() <= 10 || !endsWith(index, indexSuffix))
        return;
    // A model folder may carry its combos and animation effects beside its
    // index: they are read as if the logic named them. A character without
    // them (one that never fights hand to hand) is no fault.
    const std::string folder = index.substr(0, index.size() - indexSuffix.size() + 1);
    CXMLAttributes include;
    if (fileExists(folder + "combo_table.xml")) {
        include.setString("filename", folder + "combo_table.xml");
        startElement("auto_include_combo_table", include);
    }
    if (fileExists(folder + "anim_effects.xml")) {
        include.setString("filename", folder + "anim_effects.xml");
        startElement("auto_include_effects", include);
    }
}

bool CGame::loadMagicFile(const std::string& file)
{
    return readWhole(*magicManager, file, "magic");
}

bool CGame::reloadMagicFile(const std::string& file)
{
    CMagicManager fresh;
    if (!readWhole(fresh, file, "magic"))
        return false;
    *magicManager = std::move(fresh);
    return true;
}

bool CGame::loadComboTableFile(const std::string& file)
{
    return readWhole(*comboManager, file, "combo table");
}

bool CGame::loadImpactFile(const std::string& file)
{
    return readWhole(*impactTable, file, "impact reactions");
}

bool CGame::loadShortcutFile(const std::string& file)
{
    const std::string path = resolveGameFile(file, "shortcuts");
    if (path.empty()) {
        if (file.empty())
            logWarning("shortcuts: no file named");
        return false;
    }
    return shortcutManager->loadFile(path);
}

void CGame::saveLevelLogic(const std::string& folder)
{
    std::ostringstream index;
    index << kXMLDeclaration;
    currentLevelDescription->write(index);
    std::ostringstream logic;
    logic << kXMLDeclaration << "<logic>\n";
    for (const TLogicInclude& include : logicIncludes)
        logic << "<" << include.first << " filename=\"" << escapeXMLText(include.second) << "\"/>\n";
    waypointManager->write(logic);
    volumeManager->write(logic);
    missionManager->writeMissions(logic);
    itemManager->writeXML(logic);
    animatedMeshManager->write(logic);
    logic << "</logic>";
    // Each file is replaced whole or not at all; a failure is said, so that
    // the editor's user does not take the level for saved.
    for (const auto& file : {std::make_pair(folder + "index.xml", index.str()),
                             std::make_pair(folder + "logic.xml", logic.str())}) {
        std::string error;
        if (!replaceFileContents(file.first, file.second, error))
            logWarning("Cannot save level logic '%s': %s", file.first.c_str(), error.c_str());
    }
}
