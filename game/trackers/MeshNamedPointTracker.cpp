#include "game/trackers/MeshNamedPointTracker.h"

#include <ostream>
#include <utility>

#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/trackers/TrackerWorld.h"

CMeshNamedPointTracker::CMeshNamedPointTracker(std::string meshName, std::string pointName, bool orient)
    : meshName(std::move(meshName)), pointName(std::move(pointName)), orient(orient)
{
    findPoint();
}

void CMeshNamedPointTracker::findPoint()
{
    TPoint position, direction;
    if (!CTrackerWorld::current().findMeshNamedPoint(meshName, pointName, position, direction))
        return;
    pointPosition = position;
    pointDirection = direction;
    found = true;
}

bool CMeshNamedPointTracker::updateElement(CSpatialElem& element, float)
{
    // A tracker restored before the level's meshes were placed finds its
    // point once they are.
    if (!found)
        findPoint();
    element.set_position(pointPosition);
    if (orient)
        element.set_rotation(pointDirection);
    return false;
}

void CMeshNamedPointTracker::writeLua(std::ostream& out) const
{
    // Names come from scripts: quoted so that any name reads back.
    out << "new_mesh_named_point_tracker( " << luaStringLiteral(meshName) << ", " << luaStringLiteral(pointName)
        << ", " << (orient ? "true" : "false") << " )";
}
