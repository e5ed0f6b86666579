#include "engine/app/GroundHeight.h"

#include "engine/Engine/Engine.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"

float getGroundHeight(const TPoint& point)
{
    // Made on first use and kept until the program ends.
    static CSpatialElem probe;
    // Twice, so that the previous position is the point too.
    probe.set_position(point);
    probe.set_position(point);
    if (CGame* game = CGame::instance()) {
        game->placeOnGround(probe);
        return probe.get_position().y;
    }
    const CEngine* engine = CEngine::instance();
    return engine ? engine->getTerrainHeight(point) : 0.0f;
}
