#pragma once
#include "engine/cameras/CameraControllerFollow.h"
#include "engine/math/Point.h"

class CCameraTarget;
struct TInputActions;

// The third-person camera behind a unit. In its normal view the player turns
// it around the unit, tilts it and zooms; while the unit aims (or a unit scan
// runs) it rises into the scan view, which looks over the unit's shoulder from
// a height the zoom actions raise and lower. Between the two views it glides
// along a half cosine. The controller keeps no angles of its own: each update
// starts from the camera's yaw and pitch, so whatever turned the camera before
// (a blend, an align-points camera) carries on.
//
// The unit is not owned; without one the camera is left alone.
class CCameraControllerFollowActor : public CCameraControllerFollow {
public:
    CCameraControllerFollowActor(CCameraWorld& world, CCameraTarget* unit)
        : CCameraControllerFollow(world), unit(unit)
    {
    }

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;
    int getType() const override { return TYPE_FOLLOW_PLAYER; }

    CCameraTarget* getUnit() const { return unit; }
    // Puts the camera behind the unit, looking the way it faces, at the
    // camera's pitch.
    static void aimBehind(const CCameraTarget& unit, CCamera& camera);
    // 0 in the normal view, 1 in the scan view, between while gliding.
    float getScanFactor() const { return scanFactor; }

protected:
    // One frame of following the unit (which must be set).
    void follow(float elapsedSeconds, CCamera& camera);
    void setUnit(CCameraTarget* target) { unit = target; }

private:
    struct TView {
        TPoint eye;
        TPoint target;
    };

    TView normalView(float elapsedSeconds, const CCamera& camera, const TInputActions& input, bool zoomInput);
    TView scanView(float elapsedSeconds, const CCamera& camera, const TInputActions& input);
    // The view for this frame by the scan blend, which then moves toward the
    // view the unit's state asks for.
    TView blendViews(float elapsedSeconds, const CCamera& camera, const TInputActions& input);
    float readZoomInput(float elapsedSeconds, const TInputActions& input) const;
    TPoint aimPoint(float extraHeight) const;

    CCameraTarget* unit;
    float zoomSpeed = 0.0f;
    float pitchSpeed = 0.0f;
    float scanFactor = 0.0f;
};
