/*
 * Looks up each service anew on every call and keeps nothing: an entry that was set wins,
 * otherwise the running engine or game is asked, and the caller gets null while that does not
 * exist.
 */
#include "models/animated/AnimatedMeshServices.h"

#include "engine/Engine/Engine.h"
#include "game/Game.h"

StaticMeshManager* TAnimatedMeshServices::getMeshes() const
{
    if (meshes)
        return meshes;
    CEngine* engine = CEngine::instance();
    return engine ? engine->getStaticMeshes() : nullptr;
}

CCollisionGrid* TAnimatedMeshServices::getGrid() const
{
    if (grid)
        return grid;
    CGame* game = CGame::instance();
    return game ? game->getCollisionGrid() : nullptr;
}

CScripter* TAnimatedMeshServices::getScripter() const
{
    if (scripter)
        return scripter;
    CGame* game = CGame::instance();
    return game ? game->getScripter() : nullptr;
}
