#pragma once
#include "engine/math/Point.h"

// The height of the ground under a point: the terrain, or a walkable object
// standing on it when that is higher. The game places one kept probe there
// (CGame::placeOnGround); without a game only the terrain counts. Main
// thread only; not re-entrant.
float getGroundHeight(const TPoint& point);
