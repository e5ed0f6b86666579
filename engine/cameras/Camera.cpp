#include "engine/cameras/Camera.h"

#include "engine/app/RenderContext.h"
#include "engine/cameras/CameraController.h"
#include "engine/cameras/CameraInterpolator.h"
#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/Quaternion.h"
#include "engine/render/MatrixStack.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "platform/Direct3DDevice9.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

namespace {

// A frozen view: where the camera was when a blend had to start from
// something that no controller holds any more. It saves itself as the fixed
// camera that shows the same view.
class CCameraSnapshot final : public CCameraController {
public:
    CCameraSnapshot(const TPoint& eye, const TPoint& at) : eye(eye), at(at) {}

    bool update(float, CCamera& camera) override
    {
        camera.lookAt(eye, at);
        return false;
    }
    void to_lua_code(std::ostream& out) const override
    {
        out << "new_camera_controller_fixed( " << eye.to_net_code() << ", " << at.to_net_code() << " )";
    }

private:
    TPoint eye;
    TPoint at;
};

// Pixels of a back-buffer side covered by a fraction, truncated toward zero;
// fractions outside [0, 1] from a script cannot wrap the unsigned result.
DWORD pixelsOf(DWORD total, float fraction)
{
    float pixels = static_cast<float>(total) * std::clamp(fraction, 0.0f, 1.0f);
    return pixels > 0.0f ? static_cast<DWORD>(pixels) : 0;
}

// Width over height; an empty viewport (a minimised window) keeps the last
// aspect, which stays usable.
float aspectOf(DWORD width, DWORD height, float previous)
{
    if (width == 0 || height == 0)
        return previous;
    return static_cast<float>(width) / static_cast<float>(height);
}

bool isParallel(const TPoint& a, const TPoint& b)
{
    return a.cross(b).squaredLength() <= 1e-10f * a.squaredLength() * b.squaredLength();
}

void setDeviceTransform(platform::Direct3DDevice9& device, D3DTRANSFORMSTATETYPE state, const TMatrix& matrix)
{
    D3DMATRIX deviceMatrix;
    std::copy(&matrix.m[0][0], &matrix.m[0][0] + 16, &deviceMatrix.m[0][0]);
    device.SetTransform(state, deviceMatrix);
}

} // namespace

CCamera::CCamera()
{
    view.setIdentity();
    projection.setIdentity();
    viewProjection.setIdentity();
    viewProjectionTransposed.setIdentity();
    viewTransposed.setIdentity();
    updateVectors();
}

CCamera::~CCamera()
{
    clearControllers();
}

void CCamera::apply(TRenderContext& context, bool clearBands)
{
    setTranslationFrom(position + shakeOffset);
    updateViewport(context);
    TLetterboxLayout layout = layoutLetterbox(viewport, letterbox, fov);
    if (layout.hasBands) {
        if (clearBands && context.device) {
            D3DVIEWPORT9 whole;
            whole.Width = static_cast<DWORD>(std::max(0, context.backBufferWidth));
            whole.Height = static_cast<DWORD>(std::max(0, context.backBufferHeight));
            context.device->SetViewport(whole);
            context.device->Clear(2, layout.bands, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
        }
        aspect = aspectOf(layout.picture.Width, layout.picture.Height, aspect);
    }
    if (context.device)
        context.device->SetViewport(layout.picture);
    projection.setPerspectiveFovRH(layout.fov, aspect, nearPlane, farPlane);
    finishApply(context);
}

void CCamera::finishApply(TRenderContext& context)
{
    if (context.device) {
        setDeviceTransform(*context.device, D3DTS_VIEW, view);
        setDeviceTransform(*context.device, D3DTS_PROJECTION, projection);
    }
    context.camera = this;
    viewProjection = view * projection;
    frustum.updatePlanes(viewProjection);
    viewProjectionTransposed = viewProjection.transposed();
    viewTransposed = view.transposed();
    shakeOffset = TPoint();
}

TLetterboxLayout CCamera::layoutLetterbox(const D3DVIEWPORT9& viewport, float letterbox, float fov)
{
    TLetterboxLayout layout;
    layout.picture = viewport;
    layout.fov = fov;
    if (!(letterbox > 0.0f) || viewport.Height == 0)
        return layout;
    // At least one row of picture stays, so the aspect keeps a divisor.
    DWORD band = std::min(pixelsOf(viewport.Height, letterbox * 0.5f), (viewport.Height - 1) / 2);
    DWORD height = viewport.Height - 2 * band;
    layout.hasBands = true;
    layout.picture.Y = viewport.Y + band;
    layout.picture.Height = height;
    // The picture between the bands is the middle of the unbanded picture,
    // not a squeezed copy of it.
    layout.fov = 2.0f * std::atan(std::tan(fov * 0.5f) * static_cast<float>(height) /
                                  static_cast<float>(viewport.Height));
    auto left = static_cast<int32_t>(viewport.X);
    auto right = static_cast<int32_t>(viewport.X + viewport.Width);
    auto top = static_cast<int32_t>(viewport.Y);
    auto bandRows = static_cast<int32_t>(band);
    auto bottom = static_cast<int32_t>(viewport.Y + viewport.Height);
    layout.bands[0] = {left, top, right, top + bandRows};
    layout.bands[1] = {left, bottom - bandRows, right, bottom};
    return layout;
}

void CCamera::begin(TRenderContext& context)
{
    if (context.matrixStack) {
        context.matrixStack->push();
        context.matrixStack->loadIdentity();
    }
    previousCamera = context.camera;
    apply(context, false);
}

void CCamera::end(TRenderContext& context)
{
    if (context.matrixStack)
        context.matrixStack->pop();
    CCamera* previous = previousCamera;
    previousCamera = nullptr;
    if (previous)
        previous->apply(context, false);
    else
        context.camera = nullptr;
}

void CCamera::lookAt(const TPoint& eye, const TPoint& at, int)
{
    TPoint direction = at - eye;
    float length = direction.length();
    if (!(length > 0.0f) || !std::isfinite(length)) {
        logWarning("Camera: cannot look from %s at %s", eye.to_net_code().c_str(), at.to_net_code().c_str());
        return;
    }
    view.setLookAtRH(eye, at, chooseUpHint(direction));
    setPosition(eye);
    updateVectors();
    distance = length;
    front = direction * (1.0f / length);
    target = at;
}

// The world's up unless the view runs along it; then the direction the camera
// was heading keeps the top of the screen where it was (ahead when looking
// down, behind when looking up).
TPoint CCamera::chooseUpHint(const TPoint& direction) const
{
    if (!isParallel(direction, worldUp))
        return worldUp;
    if (!isParallel(direction, front))
        return direction.y < 0.0f ? front : front * -1.0f;
    return up;
}

void CCamera::setPosition(const TPoint& eye)
{
    position = eye;
    setTranslationFrom(eye);
}

void CCamera::setTranslationFrom(const TPoint& eye)
{
    auto& m = view.m;
    for (int col = 0; col < 3; ++col)
        m[3][col] = -(eye.x * m[0][col] + eye.y * m[1][col] + eye.z * m[2][col]);
}

void CCamera::setOrientation(const TMatrix& rotation)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            view.m[row][col] = rotation.m[row][col];
    setPosition(position);
    updateVectors();
}

// The right vector follows from front and up, so the given one is not needed.
void CCamera::setVectors(const TPoint& newFront, const TPoint&, const TPoint& newUp)
{
    if (newFront.squaredLength() == 0.0f) {
        logWarning("Camera: no viewing direction given");
        return;
    }
    view.setLookAtRH(position, position + newFront, newUp);
    updateVectors();
}

void CCamera::setViewMatrix(const TMatrix& newView)
{
    view = newView;
    // The translation row is minus the eye turned by the rotation; the
    // rotation is orthonormal, so its transpose turns it back.
    const auto& m = view.m;
    position = TPoint(m[3][0] * m[0][0] + m[3][1] * m[0][1] + m[3][2] * m[0][2],
                      m[3][0] * m[1][0] + m[3][1] * m[1][1] + m[3][2] * m[1][2],
                      m[3][0] * m[2][0] + m[3][1] * m[2][1] + m[3][2] * m[2][2]) *
               -1.0f;
    updateVectors();
}

void CCamera::updateVectors()
{
    const auto& m = view.m;
    right = TPoint(m[0][0], m[1][0], m[2][0]);
    up = TPoint(m[0][1], m[1][1], m[2][1]);
    // Subtracted from zero so that a zero component stays +0: a view straight
    // down -z then has yaw pi, not -pi.
    front = TPoint(0.0f - m[0][2], 0.0f - m[1][2], 0.0f - m[2][2]);
    target = position + front;
    axis2angles(front, yaw, pitch);
}

void CCamera::updateViewport(const TRenderContext& context)
{
    auto width = static_cast<DWORD>(std::max(0, context.backBufferWidth));
    auto height = static_cast<DWORD>(std::max(0, context.backBufferHeight));
    viewport.X = pixelsOf(width, viewportRect[0]);
    viewport.Y = pixelsOf(height, viewportRect[1]);
    viewport.Width = pixelsOf(width, viewportRect[2]);
    viewport.Height = pixelsOf(height, viewportRect[3]);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    aspect = aspectOf(viewport.Width, viewport.Height, aspect);
}

void CCamera::setProjection(float newFov, float newAspect, float newNear, float newFar)
{
    fov = newFov;
    aspect = newAspect;
    nearPlane = newNear;
    farPlane = newFar;
}

void CCamera::setInertia(float value)
{
    (blend ? savedInertia : inertia) = value;
}

void CCamera::setViewportRect(float x, float y, float width, float height)
{
    viewportRect[0] = x;
    viewportRect[1] = y;
    viewportRect[2] = width;
    viewportRect[3] = height;
}

bool CCamera::isSphereVisible(const TPoint& centre, float radius) const
{
    return frustum.isSphereVisible(centre, radius);
}

void CCamera::addShakeOffset(const TPoint& offset)
{
    shakeOffset = shakeOffset + offset;
}

void CCamera::writeStatus(std::ostream& out) const
{
    // The controllers' code names what they watch, in the scripts' own text.
    std::ostringstream code;
    code << "get_camera( ):look_at( " << position.to_net_code() << ", " << target.to_net_code() << ", "
         << floatToText(0.0f) << " );\n";
    for (const auto& controller : controllers) {
        code << "push_camera_controller( ";
        controller->to_lua_code(code);
        code << ", 0.0 );\n";
    }
    out << "<camera_status><lua_code>\n" << escapeElementText(code.str()) << "</lua_code></camera_status>\n";
}

CCameraController* CCamera::getCurrentController() const
{
    return controllers.empty() ? nullptr : controllers.back().get();
}

void CCamera::pushController(CCameraController* controller)
{
    if (controller)
        controllers.emplace_back(controller);
}

void CCamera::setController(CCameraController* controller)
{
    popController();
    pushController(controller);
}

void CCamera::popController()
{
    if (blend)
        endBlend();
    if (!controllers.empty())
        controllers.pop_back();
}

void CCamera::clearControllers()
{
    if (blend)
        endBlend();
    while (!controllers.empty())
        controllers.pop_back();
}

void CCamera::pushControllerBlended(CCameraController* controller, float seconds)
{
    if (!controller)
        return;
    if (seconds > 0.0f) {
        if (blend) {
            CCameraController* snapshot = makeSnapshot(position + front);
            // A controller still blending in gives way to the new one.
            bool interruptedArrival = !blend->isRemoving();
            endBlend();
            if (interruptedArrival)
                popController();
            startBlend(snapshot, controller, seconds, false, true);
        } else if (controllers.empty()) {
            startBlend(makeSnapshot(position + front), controller, seconds, false, true);
        } else {
            startBlend(controllers.back().get(), controller, seconds, false, false);
        }
    }
    controllers.emplace_back(controller);
}

void CCamera::setControllerBlended(CCameraController* controller, float seconds)
{
    if (!controller)
        return;
    if (!(seconds > 0.0f)) {
        setController(controller);
        return;
    }
    blendTo(controller, seconds);
    controllers.emplace_back(controller);
}

void CCamera::popControllerBlended(float seconds)
{
    if (!(seconds > 0.0f) || controllers.size() < 2) {
        popController();
        return;
    }
    CCameraController* below = controllers[controllers.size() - 2].get();
    // Turning back while a blend runs takes as long as that blend had run,
    // so the view retraces its way in the same time.
    blendTo(below, blend ? blend->getElapsed() : seconds);
}

// The top controller goes away and the view glides to `to`: from the top
// controller itself, or from a snapshot of the view when a blend was running.
void CCamera::blendTo(CCameraController* to, float seconds)
{
    if (blend) {
        CCameraController* snapshot = makeSnapshot(position + front);
        endBlend();
        popController();
        startBlend(snapshot, to, seconds, true, true);
        return;
    }
    CCameraController* from = takeTopController();
    startBlend(from ? from : makeSnapshot(position + front), to, seconds, true, true);
}

CCameraController* CCamera::takeTopController()
{
    if (controllers.empty())
        return nullptr;
    CCameraController* top = controllers.back().release();
    controllers.pop_back();
    return top;
}

CCameraController* CCamera::makeSnapshot(const TPoint& lookAtPoint) const
{
    return new CCameraSnapshot(position, lookAtPoint);
}

void CCamera::startBlend(CCameraController* from, CCameraController* to, float seconds, bool removing, bool ownsFrom)
{
    savedInertia = inertia;
    inertia = 0.0f;
    blend = std::make_unique<CCameraInterpolator>(from, to, seconds, removing, ownsFrom);
}

void CCamera::endBlend()
{
    blend.reset();
    inertia = savedInertia;
    savedInertia = 0.0f;
}

void CCamera::update(float elapsedSeconds)
{
    if (blend) {
        if (blend->update(elapsedSeconds, *this))
            endBlend();
        return;
    }
    CCameraController* top = getCurrentController();
    if (!top || !top->update(elapsedSeconds, *this))
        return;
    float blendOut = top->getBlendOutTime();
    popController();
    // Glide from where the finished controller left the view to the one below.
    if (blendOut > 0.0f && !controllers.empty()) {
        pushController(makeSnapshot(target));
        popControllerBlended(blendOut);
    }
}

void set_camera_controller(CCamera& camera, CCameraController* controller, float seconds)
{
    if (!controller) {
        logWarning("Trying to activate a null camera controller!!");
        return;
    }
    if (seconds > 0.0f)
        camera.setControllerBlended(controller, seconds);
    else
        camera.setController(controller);
}

void push_camera_controller(CCamera& camera, CCameraController* controller, float seconds)
{
    if (!controller) {
        logWarning("Trying to activate a null camera controller!!");
        return;
    }
    if (seconds > 0.0f)
        camera.pushControllerBlended(controller, seconds);
    else
        camera.pushController(controller);
}

void pop_camera_controller(CCamera& camera, float seconds)
{
    if (camera.getControllerCount() < 2) {
        logWarning("No more controllers to pop");
        return;
    }
    camera.popControllerBlended(seconds);
}
