#pragma once
// Animated meshes over small IMesh parts in a scratch folder of the game's
// data: a game object for the scripter, a static mesh manager without a
// device, a collision grid of its own and the manager under test.

#include <string>

#include "engine/StaticMeshes/StaticMeshManager.h"
#include "game/Game.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/script/Scripter.h"
#include "models/animated/AnimatedMeshManager.h"
#include "staticmeshes/test_mesh_support.h"

class AnimatedMeshTest : public MeshFolderTest {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        meshes.init(context);
        grid.init(TPoint(-100, 0, -100), TPoint(100, 0, 100), 10);
        manager.setServices({&meshes, &grid, scripter()});
        // Code sees its instance as the index the look-up is given.
        run("log = {} function get_animated_mesh_by_id( i ) return i end");
        writePart("door.imesh");
        writePart("post.imesh");
    }
    void TearDown() override
    {
        manager.clear();
        CGame::destroyInstance();
    }

    CScripter* scripter() const { return CGame::instance()->getScripter(); }
    void run(const std::string& code) const { EXPECT_TRUE(scripter()->runString(code, "test")) << code; }
    std::string eval(const std::string& expression) const { return scripter()->evaluate("return " + expression, "test"); }
    std::string logged() const { return eval("table.concat( log, ' ' )"); }

    // A box part with a collision mesh and a blocking outline.
    void writePart(const std::string& name) const
    {
        TIMeshFile mesh;
        mesh.bodies.push_back(boxBody());
        mesh.hasCollision = true;
        mesh.collisionVertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 2, 1}};
        mesh.collisionIndices = {0, 1, 2, 0, 2, 3};
        TIMeshOutline outline;
        outline.kind = 1;
        outline.points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
        mesh.outlines.push_back(outline);
        writeMesh(name, mesh);
    }
    // An animation of the door moving from x 0 to x `reach` over `length`
    // seconds and the post standing still, in the given box.
    std::string writeAnimation(const std::string& name, float length, float reach,
                               const std::string& box = "<box min_loc=\"-1 0 -1\" max_loc=\"1 2 1\"/>") const
    {
        return writeText(name, "<animation><object id=\"door\"><key time=\"0\" position=\"0 0 0\" scale=\"1 1 1\"/>"
                               "<key time=\"" + std::to_string(length) + "\" position=\"" + std::to_string(reach) +
                                   " 0 0\" scale=\"1 1 1\"/></object>"
                                   "<object id=\"post\"><key time=\"0\" scale=\"1 1 1\"/></object>" +
                                   box + "</animation>");
    }
    std::string core(const std::string& name, const std::string& states, const std::string& extra = "") const
    {
        return "<animated_mesh name=\"" + name + "\" data_path=\"" + relative + "\" " + extra + ">" + states +
               "</animated_mesh>";
    }
    bool load(const std::string& body)
    {
        return manager.loadFile(writeText("file_" + std::to_string(files++) + ".xml",
                                          "<animated_meshes>" + body + "</animated_meshes>"));
    }
    CAnimatedMeshInstance* place(const std::string& coreName, const std::string& state, const TPoint& at = TPoint())
    {
        CAnimatedMeshInstance* instance = manager.createInstanceAt(at, coreName);
        if (instance && !state.empty())
            instance->setStateNow(state);
        return instance;
    }

    // Destroyed after the manager, whose parts they hold.
    CCollisionGrid grid;
    StaticMeshManager meshes;
    CAnimatedMeshManager manager;
    int files = 0;
};
