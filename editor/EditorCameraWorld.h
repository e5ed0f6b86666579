#pragma once
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "game/CameraWorld.h"

// What the editor's camera controllers read of the running engine: the input
// manager's per-frame actions and the terrain.
class CEditorCameraWorld : public CCameraWorld {
public:
    const TInputActions* getPlayerInput() const override
    {
        const CEngine* engine = CEngine::instance();
        IOManager* input = engine ? engine->getInput() : nullptr;
        return input ? &input->actions : nullptr;
    }
    float getTerrainHeight(const TPoint& point) const override
    {
        const CEngine* engine = CEngine::instance();
        return engine ? engine->getTerrainHeight(point) : 0.0f;
    }
    float getGroundHeight(const TPoint& point) const override { return getTerrainHeight(point); }
};
