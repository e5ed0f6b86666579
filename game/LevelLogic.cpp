// Reading a level's logic: the base logic, then the level's own logic.xml,
// each element naming a data file the level needs.
#include "engine/Engine/Engine.h"
#include "engine/Engine/Splash.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/ArmyManager.h"
#include "game/Game.h"
#include "game/Scripter.h"

namespace {

const char kBaseLogic[] = "data/base/logic.xml";
const char kLevelPrefix[] = "level:/";
constexpr size_t kLevelPrefixLength = sizeof(kLevelPrefix) - 1;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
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
        parseFile(kBaseLogic);
    const bool parsed = parseFile(folder + "logic.xml");
    // The level's voices are loaded here once the sound manager plays them.
    engine->reportProgressStep("Loading Voices...");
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
    if (armyManager)
        armyManager->clear();
    CEngine::instance()->unloadLevelEnvironment();
    killingParticleSystems.clear();
    nextKillingParticleId = 0;
}

void CGame::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (CXMLParser* reader = findStatusSectionReader(name))
        currentSectionReader = reader;
    if (currentSectionReader) {
        currentSectionReader->startElement(name, attributes);
        return;
    }
    if (startStatusElement(name, attributes))
        return;
    std::string fileName = attributes.getString("filename", "");
    if (fileName.size() > kLevelPrefixLength && startsWith(fileName, kLevelPrefix))
        fileName = levelFolder + fileName.substr(kLevelPrefixLength);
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
    } else if (name == "include_meshes") {
        registerFile(fileName);
        engine->reportProgressStep("Loading meshes " + fileName + "...");
        const std::string path = resolveGameFile(fileName, "include_meshes");
        if (!path.empty())
            engine->getStaticMeshes()->load(path);
    } else if (name == "include_sounds") {
        logWarning("Remove include_sounds tag in logic.xml");
    } else if (startsWith(name, "include_")) {
        // The other includes are read by managers that are not part of the
        // game yet: the file is registered as used and the include is kept,
        // so saving the level's logic writes it back unchanged.
        registerFile(fileName);
    }
    if (startsWith(name, "include_"))
        logicIncludes.emplace_back(name, fileName);
}
