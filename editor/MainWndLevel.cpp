// Opening and saving the level folder the editor works on.
#include "editor/MainWnd.h"

#include "editor/DlgProgress.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"

bool CMainWnd::loadLevel(const std::string& folder)
{
    CGame* game = CGame::instance();
    // Turns true again after the level and its units are read; until then, and after a failed
    // load, the level commands stay disabled.
    levelLoaded = false;
    // Cleared before the previous level is emptied, so the selection can't refer to elements that
    // are gone.
    selection.clear();
    levelFolder = folder;
    if (console)
        console->show();
    // The base logic empties the previous level before the folder's is read.
    if (!game->loadLevelLogic(folder, true)) {
        logWarning("Error Loading Level: %s", game->getError().c_str());
        if (console)
            console->hide();
        return false;
    }
    refreshCollisions();
    // The units load after the base logic, since that step empties the previous level.
    game->getArmyManager()->load(folder + "units.xml");
    setCurrentManager(nullptr);
    levelLoaded = true;
    loadCameraTags(folder);
    if (console)
        console->hide();
    updateCommands();
    return true;
}

void CMainWnd::saveLevel(const std::string& folder)
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    engine->getForest()->save(folder + "forest.xml");
    engine->getStaticMeshes()->save(folder + "staticMeshes.xml");
    engine->saveLevelEnvironment(folder);
    game->saveLevelLogic(folder);
    game->getArmyManager()->save(folder + "units.xml");
    // Makes the present view tag 0, replacing the one the level was opened with.
    insertCameraTag(kSavedViewTag);
    writeCameraTags(folder + kCameraTagsFile);
    modified = false;
}
