#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>

#include "engine/math/Frustum.h"
#include "engine/support/ScriptObject.h"
#include "platform/Direct3DTypes.h"

struct TRenderContext;
class CCameraController;
class CCameraInterpolator;

// Where a letterboxed camera draws: the picture between the two black bands,
// the bands themselves (in back-buffer pixels, right and bottom exclusive) and
// the vertical field of view that shows the middle of the unbanded picture.
struct TLetterboxLayout {
    bool hasBands = false;
    D3DVIEWPORT9 picture;
    D3DRECT bands[2];
    float fov = 0.0f;
};

// The viewer of a 3D scene: view and projection, the viewport as fractions of
// the back buffer, an optional letterbox, the vectors derived from the view and
// the view frustum. `apply` hands all of it to the device and makes this the
// render context's current camera.
//
// The camera also owns a stack of controllers (the back is the top): every
// `update` the top one moves the camera. Changes of controller may be blended:
// while a blend runs, the interpolator drives the camera from the view of the
// controller left behind to the view of the one arriving, and the inertia that
// follow cameras use is held at 0 so the glide is not smoothed twice.
class CCamera : public CScriptObject {
public:
    // The lowest height the eye may take above a point while a blend moves it:
    // the ground under the point plus a clearance. Without one the eye is free.
    using EyeFloor = std::function<float(const TPoint& point)>;

    CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;
    virtual ~CCamera();

    // Sets viewport, view and projection on the context's device (when it has
    // one) and makes this the context's current camera. With a letterbox and
    // `clearBands` the two bands are cleared to black and far depth.
    virtual void apply(TRenderContext& context, bool clearBands);
    // A temporary camera: pushes the world-matrix stack with the identity on
    // top and applies this camera; `end` pops and re-applies the camera that
    // was current at `begin`.
    void begin(TRenderContext& context);
    void end(TRenderContext& context);

    // Aims from eye at the target; the last argument is ignored (scripts pass it).
    void lookAt(const TPoint& eye, const TPoint& at, int unused = 0);
    // Moves the eye and keeps the rotation.
    void setPosition(const TPoint& position);
    // Takes the rotation (upper-left 3 x 3) of `rotation` and keeps the eye.
    void setOrientation(const TMatrix& rotation);
    void setVectors(const TPoint& front, const TPoint& right, const TPoint& up);
    // Takes the whole view; the eye is the one that view was built from.
    void setViewMatrix(const TMatrix& view);
    void updateVectors();
    void updateViewport(const TRenderContext& context);
    void setProjection(float fov, float aspect, float nearPlane, float farPlane);

    // The letterbox arithmetic of `apply`, for a viewport and a band fraction.
    static TLetterboxLayout layoutLetterbox(const D3DVIEWPORT9& viewport, float letterbox, float fov);

    void setFov(float value) { fov = value; }
    float getFov() const { return fov; }
    float getAspect() const { return aspect; }
    void setNearPlane(float value) { nearPlane = value; }
    float getNearPlane() const { return nearPlane; }
    void setFarPlane(float value) { farPlane = value; }
    float getFarPlane() const { return farPlane; }
    // While a blend runs the inertia reads 0; a value set meanwhile takes
    // effect when the blend ends.
    void setInertia(float value);
    float getInertia() const { return inertia; }
    // The fraction of the viewport height the two bands cover together; the
    // bands never take the whole picture, whatever the value.
    void setLetterbox(float value) { letterbox = value; }
    float getLetterbox() const { return letterbox; }
    float getDistance() const { return distance; }
    void setViewportRect(float x, float y, float width, float height);
    void setEyeFloor(EyeFloor floor) { eyeFloor = std::move(floor); }
    const EyeFloor& getEyeFloor() const { return eyeFloor; }

    bool isBlending() const { return blend != nullptr; }
    // The running blend, for its debug text; null when none runs.
    const CCameraInterpolator* getBlend() const { return blend.get(); }
    bool isSphereVisible(const TPoint& centre, float radius) const;
    // Added to the eye for the next `apply` only (camera shake).
    void addShakeOffset(const TPoint& offset);
    // The <camera_status> section: Lua code that puts the camera back where it
    // is and pushes the controllers again, bottom first.
    void writeStatus(std::ostream& out) const;

    // The top controller; null when the stack is empty.
    CCameraController* getCurrentController() const;
    std::size_t getControllerCount() const { return controllers.size(); }
    // Each takes ownership of the controller it is given; a null controller is
    // not put on the stack.
    void pushController(CCameraController* controller);
    void setController(CCameraController* controller);
    void popController();
    void clearControllers();
    void pushControllerBlended(CCameraController* controller, float seconds);
    void setControllerBlended(CCameraController* controller, float seconds);
    void popControllerBlended(float seconds);
    void update(float elapsedSeconds);

    const TMatrix& getView() const { return view; }
    const TMatrix& getProjection() const { return projection; }
    const TMatrix& getViewProjection() const { return viewProjection; }
    const TMatrix& getViewProjectionTransposed() const { return viewProjectionTransposed; }
    const TMatrix& getViewTransposed() const { return viewTransposed; }
    const D3DVIEWPORT9& getViewport() const { return viewport; }
    // Left, top, width and height as fractions of the back buffer.
    const float* getViewportRect() const { return viewportRect; }
    const CFrustum& getFrustum() const { return frustum; }
    const TPoint& getPosition() const { return position; }
    const TPoint& getTarget() const { return target; }
    const TPoint& getFront() const { return front; }
    const TPoint& getRight() const { return right; }
    const TPoint& getUp() const { return up; }
    float getYaw() const { return yaw; }
    float getPitch() const { return pitch; }

protected:
    // The steps every apply ends with: the transforms of the device, the
    // context's current camera, the combined matrices, the frustum and the
    // shake offset.
    void finishApply(TRenderContext& context);

    TMatrix view;
    TMatrix projection;
    D3DVIEWPORT9 viewport;
    TPoint shakeOffset;

private:
    void startBlend(CCameraController* from, CCameraController* to, float seconds, bool removing, bool ownsFrom);
    void endBlend();
    void blendTo(CCameraController* to, float seconds);
    CCameraController* takeTopController();
    CCameraController* makeSnapshot(const TPoint& lookAtPoint) const;
    void setTranslationFrom(const TPoint& eye);
    TPoint chooseUpHint(const TPoint& direction) const;

    std::deque<std::unique_ptr<CCameraController>> controllers;
    float viewportRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float letterbox = 0.0f;
    CFrustum frustum;
    TMatrix viewProjection;
    TMatrix viewProjectionTransposed;
    TMatrix viewTransposed;
    TPoint worldUp{0.0f, 1.0f, 0.0f};
    TPoint position;
    TPoint target;
    TPoint front;
    TPoint right;
    TPoint up;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float fov = 1.0471976f;
    float aspect = 1.3f;
    float nearPlane = 1.0f;
    float farPlane = 10000.0f;
    float inertia = 0.0f;
    float savedInertia = 0.0f;
    float distance = 1.0f;
    std::unique_ptr<CCameraInterpolator> blend;
    CCamera* previousCamera = nullptr;
    EyeFloor eyeFloor;
};

// The operations scripts reach through the functions of the same names, on
// the camera they are given (the render context's current one). They report
// misuse through logWarning instead of touching the stack.
void set_camera_controller(CCamera& camera, CCameraController* controller, float seconds);
void push_camera_controller(CCamera& camera, CCameraController* controller, float seconds);
void pop_camera_controller(CCamera& camera, float seconds);
