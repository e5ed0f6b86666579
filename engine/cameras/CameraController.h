#pragma once
#include <iosfwd>
#include <string>

#include "engine/support/ScriptObject.h"

class CCamera;

// Everything that can drive a camera. A camera keeps a stack of controllers
// and owns every one on it; each frame the controller on top moves the camera,
// usually through CCamera::lookAt. A controller that reports it has finished is
// popped and deleted by the camera, which then glides back to the controller
// below over the finished controller's blend-out time.
class CCameraController : public CScriptObject {
public:
    // What the playing state asks to decide which controller to install: it
    // swaps a follow-player camera for a free one when the player loses his
    // unit and back when he gets one; other kinds are left alone.
    enum EType { TYPE_OTHER = 0, TYPE_FOLLOW_PLAYER = 1, TYPE_FREE = 2 };

    CCameraController() = default;
    CCameraController(const CCameraController&) = delete;
    CCameraController& operator=(const CCameraController&) = delete;
    virtual ~CCameraController() = default;

    // Moves the camera for this frame; true asks the camera to remove this
    // controller.
    virtual bool update(float elapsedSeconds, CCamera& camera) = 0;
    // Writes one Lua expression that builds an equal controller; the camera's
    // saved status pushes what it evaluates to.
    virtual void to_lua_code(std::ostream& out) const = 0;
    virtual int getType() const { return TYPE_OTHER; }

    // The text to_lua_code writes, as the scripts' method of that name returns it.
    std::string getLuaCode() const;

    // Seconds over which the camera blends back to the controller below once
    // this one has finished; no blend unless above 0.
    float getBlendOutTime() const { return blendOutTime; }

protected:
    void setBlendOutTime(float seconds) { blendOutTime = seconds; }

private:
    float blendOutTime = 0.0f;
};
