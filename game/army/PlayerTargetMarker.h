#pragma once
#include <memory>
#include <string>

#include "game/army/UnitScan.h"

class CMeshInstance;
struct TRenderContext;

// The marker of what the player points at: while pointing, the scan picks
// the unit under the camera's view each frame and the marker's mesh turns
// over that unit, or over the spot where the view meets the ground. The
// playing state aims its weapons with one; the unit orders derive from it.
class CPlayerTargetMarker : public CUnitScan {
public:
    // Radians a second the marker turns by.
    static constexpr float kTurnSpeed = 2.1f;

    CPlayerTargetMarker();
    virtual ~CPlayerTargetMarker();
    CPlayerTargetMarker(const CPlayerTargetMarker&) = delete;
    CPlayerTargetMarker& operator=(const CPlayerTargetMarker&) = delete;

    // Deletes the marker's mesh instance, then clearTarget.
    virtual void reset();
    // Forgets the target without unmarking it and the squadron left out;
    // the filter becomes ENEMIES.
    virtual void clearTarget();
    // While pointing: turns the marker and picks the target through the
    // current camera, for the player's unit (nothing without one).
    virtual void update(float elapsed);
    // The same through the given camera.
    void track(float elapsed, const CCamera* camera);
    // Outside pointing the ground point stays where the last scan left it:
    // this moves it to where the player's unit looks through the current
    // camera now, so an order given before its scan starts goes there.
    void aimAtView();
    // The marker over the target, or at the ground point, while pointing.
    virtual void render(TRenderContext& context);
    // Starts pointing with the filter.
    virtual void activate(int filter);
    // Stops pointing, unmarks the target and answers it.
    virtual CUnitInstance* releaseTarget();

    // A new mesh instance of the static mesh; none (after deleting the old
    // one) when the static meshes do not know the name.
    void setMarkerMesh(const std::string& meshName);
    CMeshInstance* getMarkerMesh() const { return marker.get(); }
    bool isPointing() const { return pointing; }
    // Where the marker stands: the target's position, else the ground point.
    TPoint getMarkerPosition() const;
    const TPoint& getGroundPoint() const { return getEndPoint(); }
    // Limits ALLIES to the units of the local player's squadrons.
    void setOwnUnitsOnly(bool value) { ownUnitsOnly = value; }
    bool isOwnUnitsOnly() const { return ownUnitsOnly; }

protected:
    // The camera the player looks through; null outside a running engine.
    static const CCamera* currentCamera();

private:
    bool pointing = false;
    bool ownUnitsOnly = false;
    float turnAngle = 0.0f;
    std::unique_ptr<CMeshInstance> marker;
};
