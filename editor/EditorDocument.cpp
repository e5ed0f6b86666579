/*
 * Gives the edited level its base behaviour: it ties the command stack to the selection and the
 * document, puts placed objects back on the ground after collision changes, and logs notices.
 */
#include "editor/EditorDocument.h"

#include "engine/Engine/EditableManager.h"
#include "engine/Engine/Engine.h"
#include "engine/support/Log.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "models/animated/AnimatedMeshManager.h"

CEditorDocument::CEditorDocument() : commandStack(&selection)
{
    commandStack.setDocument(this);
}

CEditorDocument::~CEditorDocument() = default;

void CEditorDocument::refreshCollisions()
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    if (!engine || !game)
        return;
    // Shapes are registered before any object is placed, so no placement runs against a half-built
    // set. A manager that is null is skipped below.
    game->registerCollisions();
    const CEditableManager* managers[] = {engine->getStaticMeshes(),     engine->getForest(),
                                          game->getWaypointManager(),    game->getVolumeManager(),
                                          game->getArmyManager(),        game->getAnimatedMeshManager()};
    for (const CEditableManager* manager : managers)
        if (manager)
            for (CSpatialElem* element : manager->getInstances())
                game->placeOnGround(*element);
}

void CEditorDocument::showMessage(const std::string& text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    logWarning("%s", text.c_str());
}
