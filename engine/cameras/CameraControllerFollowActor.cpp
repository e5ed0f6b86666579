/*
 * Keeps a third-person view on a unit, turned, tilted and zoomed by the player, with a second view
 * for scanning. On each update `follow` sets the zoom bounds, gets the wanted eye and target from
 * `blendViews`, pulls the eye in front of obstacles, smooths both points and aims the camera. Yaw
 * and pitch are not stored here: both views start from the camera's current angles, so whatever
 * else turns the camera is carried on from. What does persist is the tilt speed, zoom speed,
 * distance and `scanFactor`, which runs from 0 (normal view) to 1 (scan view).
 */
#include "engine/cameras/CameraControllerFollowActor.h"

#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "engine/math/SpatialElem.h"
#include "game/CameraTarget.h"
#include "engine/cameras/CameraLimits.h"
#include "game/CameraWorld.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// Limits of the normal view's pitch (-25 and 89 degrees) and tilt speed.
constexpr float kNormalMinPitch = -0.4363323f;
constexpr float kNormalMaxPitch = 1.5533431f;
constexpr float kMaxPitchSpeed = 2.5f;
// Below this the tilt input counts as released and the tilt stops at once.
constexpr float kTiltDeadZone = 0.25f;
// Limits of the scan view's pitch (-65 and 35 degrees) and height offset.
constexpr float kScanMinPitch = -1.134464f;
constexpr float kScanMaxPitch = 0.6108652f;
constexpr float kMaxScanHeightOffset = 5.0f;
// Change of the scan height offset per update while a zoom action is down.
constexpr float kScanHeightStep = 0.5f;
// The zoom input of one tap of a zoom action.
constexpr float kZoomTap = 10.0f;
// How much of its speed the zoom keeps each update without input.
constexpr float kZoomDecay = 0.9f;

// Excludes `isJustPressed` for the same button, so `readZoomInput` counts a press either as a tap
// or as a hold, not both.
bool isHeld(const TButtonState& button)
{
    return button.down != 0 && button.wasDown;
}

bool isJustPressed(const TButtonState& button)
{
    return button.down != 0 && !button.wasDown;
}

} // namespace

// Never asks to be removed; without a unit the camera stays as it is.
bool CCameraControllerFollowActor::update(float elapsedSeconds, CCamera& camera)
{
    if (unit)
        follow(elapsedSeconds, camera);
    return false;
}

void CCameraControllerFollowActor::aimBehind(const CCameraTarget& unit, CCamera& camera)
{
    const CSpatialElem& placement = unit.getPlacement();
    camera.lookAt(placement.get_position() - angles2axis(placement.get_yaw(), camera.getPitch()),
                  placement.get_position());
}

void CCameraControllerFollowActor::to_lua_code(std::ostream& out) const
{
    out << "new_camera_follow_actor( " << unitLuaReference(unit) << " )";
}

void CCameraControllerFollowActor::follow(float elapsedSeconds, CCamera& camera)
{
    // A blend moves the camera on its own; the player's input would fight it.
    const TInputActions& input = camera.isBlending() ? CCameraWorld::blankInput() : world.getInputOrBlank();
    const CCameraTarget* vehicle = unit->getVehicle();
    // A unit in a vehicle is framed with the vehicle's distances, though the view stays centred on
    // the unit's own placement.
    const TCameraTargetParams params = (vehicle ? vehicle : unit)->getCameraParams();
    TCameraLimits& limits = cameraLimits();
    // `zoom` reads its bounds from `cameraLimits()`, so they have to be in place before
    // `blendViews` runs.
    limits.minDistance = params.minDistance;
    limits.maxDistance = params.maxDistance;

    TView view = blendViews(elapsedSeconds, camera, input);

    if (elapsedSeconds > 0.0f) {
        // The eye comes forward to whatever stands between it and the target.
        CSpatialElem probe;
        // The order matters: the probe goes from the target out to the eye, and after a hit its
        // position is taken as the new eye.
        probe.set_position(view.target);
        probe.set_position(view.eye);
        if (world.intersectSegment(probe) != -1)
            view.eye = probe.get_position();
    }
    const float inertia = camera.getInertia();
    // Inertia is the share of the old view kept per update: at 0.75, an eye at 0 that should be at
    // 8 moves to 2. During a blend it reads 0, so the wanted view is taken whole.
    TPoint eye = camera.getPosition() * inertia + view.eye * (1.0f - inertia);
    TPoint target = camera.getTarget() * inertia + view.target * (1.0f - inertia);
    // Comes after the smoothing, which could otherwise leave the eye too close to the ground.
    eye.y = std::max(eye.y, world.getTerrainHeight(eye) + limits.minHeight);
    camera.lookAt(eye, target);
}

auto CCameraControllerFollowActor::blendViews(float elapsedSeconds, const CCamera& camera, const TInputActions& input)
    -> TView
{
    // The view is built from the factor as it stood before this update, so the first scanning
    // update still shows the normal view.
    const bool scanning = unit->isAiming() || world.isScanning();
    const float inertia = world.getSettings().scanInertia;
    float rate = 0.0f;
    TView view;
    if (scanFactor > 0.0f && scanFactor < 1.0f) {
        rate = scanning ? inertia : -inertia;
        // Zoom input is withheld here because `scanView` uses the same buttons for its height
        // offset.
        const TView normal = normalView(elapsedSeconds, camera, input, false);
        const TView scan = scanView(elapsedSeconds, camera, input);
        // Eases in and out: a factor of 0.25 gives a weight of about 0.15, 0.5 gives 0.5 and 0.75
        // about 0.85.
        const float weight = (1.0f - std::cos(PI_F * scanFactor)) * 0.5f;
        view.eye = normal.eye + (scan.eye - normal.eye) * weight;
        view.target = normal.target + (scan.target - normal.target) * weight;
    } else if (scanFactor <= 0.0f) {
        if (scanning)
            rate = inertia;
        view = normalView(elapsedSeconds, camera, input, true);
    } else {
        if (!scanning)
            rate = -inertia;
        view = scanView(elapsedSeconds, camera, input);
    }
    if (rate != 0.0f)
        scanFactor = std::clamp(scanFactor + rate * elapsedSeconds, 0.0f, 1.0f);
    return view;
}

auto CCameraControllerFollowActor::normalView(float elapsedSeconds, const CCamera& camera, const TInputActions& input,
                                              bool zoomInput) -> TView
{
    // The share of the remaining angle turned in this update: about 0.31 at 0.1 s. The cap at 1
    // keeps a long frame from turning past the enemy.
    const float turn = std::min(elapsedSeconds * PI_F, 1.0f);
    float yaw = camera.getYaw();
    float pitch = camera.getPitch();
    const TPoint& position = unit->getPlacement().get_position();
    const CCameraTarget* enemy = unit->getEnemy();
    if (!input.weaponFlag && enemy && unit->getDestinationYawType() == CCameraTarget::kYawTypeFacingEnemy)
        yaw += turn * angle_difference(yaw, vector2angle(enemy->getPlacement().get_position() - position));
    else
        yaw -= turn * input.lookX;

    // Input adds to the speed, so a held tilt accelerates up to the limit. The pitch moves before
    // the dead zone clears the speed.
    pitchSpeed = std::clamp(pitchSpeed - input.lookY, -kMaxPitchSpeed, kMaxPitchSpeed);
    pitch += elapsedSeconds * pitchSpeed;
    if (std::fabs(input.lookY) < kTiltDeadZone)
        pitchSpeed = 0.0f;
    pitch = std::clamp(pitch, kNormalMinPitch, kNormalMaxPitch);

    const float zoomInputValue = zoomInput ? readZoomInput(elapsedSeconds, input) : 0.0f;
    // Without input the speed fades by a tenth per update, 10 to 9 to 8.1, so the zoom glides to a
    // stop.
    zoomSpeed += world.getSettings().zoomSensibility * zoomInputValue;
    const float distance = zoom(zoomSpeed, elapsedSeconds);
    if (zoomInputValue == 0.0f)
        zoomSpeed *= kZoomDecay;

    const TPoint target = aimPoint(0.0f);
    return {target - angles2axis(yaw, pitch) * distance, target};
}

// Holding a zoom action zooms steadily; a tap gives the zoom a push.
float CCameraControllerFollowActor::readZoomInput(float elapsedSeconds, const TInputActions& input) const
{
    // Only the held value is scaled by time, as a tap counts in a single update. Zooming in is
    // negative because it shortens the distance; equal input on both buttons cancels out.
    const float steady = world.getSettings().zoomKeyboardSensibility * elapsedSeconds;
    const TButtonState& zoomIn = input.buttons[SLOT_ZOOM_IN];
    const TButtonState& zoomOut = input.buttons[SLOT_ZOOM_OUT];
    float value = 0.0f;
    if (isHeld(zoomIn))
        value = -steady;
    if (isJustPressed(zoomIn))
        value = -kZoomTap;
    if (isHeld(zoomOut))
        value += steady;
    if (isJustPressed(zoomOut))
        value += kZoomTap;
    return value;
}

auto CCameraControllerFollowActor::scanView(float elapsedSeconds, const CCamera& camera, const TInputActions& input)
    -> TView
{
    const float turn = std::min(elapsedSeconds * PI_F, 1.0f);
    const float yaw = camera.getYaw() - turn * input.lookX;
    const float pitch = std::clamp(camera.getPitch() - elapsedSeconds * input.lookY, kScanMinPitch, kScanMaxPitch);

    // A reference into the settings, so the offset outlasts this controller.
    float& heightOffset = world.getSettings().currentScanHeightOffset();
    const float rise = float(input.buttons[SLOT_ZOOM_IN].down != 0) - float(input.buttons[SLOT_ZOOM_OUT].down != 0);
    // The step is per update, not per second: from 0 to the limit of 5 takes ten updates.
    heightOffset = std::clamp(heightOffset + kScanHeightStep * rise, 0.0f, kMaxScanHeightOffset);

    const TPoint axis = angles2axis(yaw, pitch);
    const TPoint eye = aimPoint(heightOffset) - axis * getDistance();
    // The target lies one axis length ahead of the eye, so the view looks past the unit along the
    // aim instead of at it.
    return {eye, eye + axis};
}

TPoint CCameraControllerFollowActor::aimPoint(float extraHeight) const
{
    // With a ratio of 0.8 and a model 2 high the point is 1.6 above the unit's position; a scan
    // offset of 1 lifts it to 2.6.
    const float height = world.getSettings().heightRatio * unit->getModelHeight() + extraHeight;
    return unit->getPlacement().get_position() + TPoint(0.0f, height, 0.0f);
}
