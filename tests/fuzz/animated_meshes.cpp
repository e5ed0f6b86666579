// Feeds arbitrary bytes to the animated_meshes file reader (level data that
// a client may fetch from a server), then runs what it placed: states,
// events, status lines read back, collisions registered and the file and
// status written.
#include <memory>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "FuzzScripter.h"
#include "game/waypoints/CollisionGrid.h"
#include "models/animated/AnimatedMeshManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<CScripter> scripter(makeFuzzScripter());
    CCollisionGrid grid;
    grid.init(TPoint(-100, 0, -100), TPoint(100, 0, 100), 8);
    CAnimatedMeshManager manager;
    manager.setServices({nullptr, &grid, scripter.get()});
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    manager.parse(document, "fuzz");
    manager.registerCollisions();
    manager.rebuildAll();
    for (int frame = 0; frame < 8; ++frame)
        manager.update(0.25f);
    std::ostringstream status, written;
    manager.writeStatus(status);
    manager.write(written);
    for (int i = 0; i < manager.getInstanceCount(); ++i) {
        CAnimatedMeshInstance* instance = manager.getInstance(i);
        instance->advanceState();
        manager.setInstanceStatus(i, instance->getCurrentState(), 0.5f, 1.0f);
    }
    manager.clear();
    return 0;
}
