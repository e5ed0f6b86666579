#pragma once
#include <string>

#include "engine/cameras/Camera.h"
#include "engine/math/Color.h"
#include "engine/math/Point.h"
#include "ui/Container.h"

namespace UI {

// A small 3D scene inside a screen: its children (models, meshes, animated
// meshes, particles) are drawn with the viewport's own camera inside its
// rectangle, over its background colour. Each show puts a fresh fixed
// controller on the camera, looking from `source` at `target`; messages are
// Lua code run while the viewport's camera is the current one, so scripts
// move it with the ordinary camera functions.
class CUIViewport : public CContainer {
public:
    CUIViewport();
    ~CUIViewport() override;

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void send_msg(const std::string& message) override;

    // Lua: moves the eye and the point looked at, and the camera's current
    // controller when it is a fixed one (a script may have pushed another).
    void set_lookat(const TPoint& eye, const TPoint& at);

    CCamera& getCamera() { return camera; }
    const TPoint& getSource() const { return source; }
    const TPoint& getTarget() const { return target; }
    const TColor& getBackgroundColour() const { return backgroundColour; }
    float getFarPlane() const { return farPlane; }
    float getNearPlane() const { return nearPlane; }

    static constexpr float kDefaultFarPlane = 100.0f;
    static constexpr float kDefaultNearPlane = 0.1f;

private:
    CCamera camera;
    TPoint source;
    TPoint target;
    TColor backgroundColour{0.0f, 0.0f, 0.0f, 0.0f};
    float farPlane = kDefaultFarPlane;
    float nearPlane = kDefaultNearPlane;
};

} // namespace UI
