#pragma once
#include "common/WarningRecorder.h"
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/support/Log.h"

// A controller that holds one view, reports whether it is alive, counts its
// updates and finishes when told to.
class CFakeController : public CCameraController {
public:
    struct TTrace {
        bool alive = true;
        int updates = 0;
    };

    CFakeController(const TPoint& eye, const TPoint& at, std::string luaCode = "fake( )")
        : eye(eye), at(at), luaCode(std::move(luaCode)), trace(std::make_shared<TTrace>())
    {
    }
    ~CFakeController() override { trace->alive = false; }

    bool update(float, CCamera& camera) override
    {
        ++trace->updates;
        camera.lookAt(eye, at);
        return finishNow;
    }
    void to_lua_code(std::ostream& out) const override { out << luaCode; }

    // Still observable once the camera has deleted the controller.
    std::shared_ptr<const TTrace> observe() const { return trace; }
    void finish(float blendOutSeconds)
    {
        setBlendOutTime(blendOutSeconds);
        finishNow = true;
    }

private:
    TPoint eye;
    TPoint at;
    std::string luaCode;
    std::shared_ptr<TTrace> trace;
    bool finishNow = false;
};

