#pragma once

class CCollisionGrid;
class CScripter;
class StaticMeshManager;

// Where animated meshes load their parts, register their collisions and run
// their Lua code. An entry left null means the running game's own (the
// engine's static meshes, the game's collision grid and scripter); tests
// give their own.
struct TAnimatedMeshServices {
    StaticMeshManager* meshes = nullptr;
    CCollisionGrid* grid = nullptr;
    CScripter* scripter = nullptr;

    StaticMeshManager* getMeshes() const;
    CCollisionGrid* getGrid() const;
    CScripter* getScripter() const;
};
