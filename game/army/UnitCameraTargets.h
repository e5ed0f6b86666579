#pragma once
#include <map>
#include <memory>

#include "game/CameraTarget.h"

class CArmyManager;
class CUnitInstance;

// What the follow cameras see of the army's units: one camera target per
// unit asked for, made on first use and kept, so a camera may hold it. Each
// target finds its unit by id in the army at every question, so a camera
// that still holds the target of a unit gone from the game sees it stand
// where it was last seen rather than reading a dead unit.
class CUnitCameraTargets {
public:
    explicit CUnitCameraTargets(const CArmyManager& army);
    ~CUnitCameraTargets();
    CUnitCameraTargets(const CUnitCameraTargets&) = delete;
    CUnitCameraTargets& operator=(const CUnitCameraTargets&) = delete;

    // Null for no unit.
    CCameraTarget* targetOf(const CUnitInstance* unit);

private:
    class CTarget;

    const CArmyManager& army;
    std::map<int, std::unique_ptr<CTarget>> targets;
};
