// The camera and its stack of controllers. Controllers made by the factories
// reach Lua as plain pointers: the camera owns one once it is set or pushed.
#include "scripting/LuaBindings.h"

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/cameras/CameraControllerFactories.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/CameraTarget.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/trackers/Tracker.h"
#include "scripting/BindingWords.h"

namespace {

CCamera* currentCamera()
{
    CEngine* engine = CEngine::instance();
    TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->camera : nullptr;
}

std::string toLuaCode(const CCameraController& controller)
{
    return controller.getLuaCode();
}

// The time argument is not used: the view changes at once.
void lookAt(CCamera& camera, const TPoint& eye, const TPoint& target, float)
{
    camera.lookAt(eye, target);
}

TPoint getCameraPosition(const CCamera& camera)
{
    return camera.getPosition();
}

TPoint getCameraTarget(const CCamera& camera)
{
    return camera.getTarget();
}

void setController(CCameraController* controller, float seconds)
{
    if (CCamera* camera = currentCamera())
        set_camera_controller(*camera, controller, seconds);
}

void pushController(CCameraController* controller, float seconds)
{
    if (CCamera* camera = currentCamera())
        push_camera_controller(*camera, controller, seconds);
}

void popController(float seconds)
{
    if (CCamera* camera = currentCamera())
        pop_camera_controller(*camera, seconds);
}

CCameraController* getCurrentController()
{
    CCamera* camera = currentCamera();
    return camera ? camera->getCurrentController() : nullptr;
}

// Without a player unit (none exists yet) the camera's own direction.
TPoint cameraGetFront()
{
    CCamera* camera = currentCamera();
    return camera ? camera->getFront() : TPoint(0.0f, 0.0f, 1.0f);
}

// The free and follow cameras read the game as their world.
CCameraController* newFree()
{
    CGame* game = CGame::instance();
    return game ? new_camera_controller_free(*game).release() : nullptr;
}

CCameraController* newFollowPlayer()
{
    CGame* game = CGame::instance();
    return game ? new_camera_controller_follow_player(*game).release() : nullptr;
}

CCameraController* newTracked(CTracker* eyeTracker, const TPoint& eyeOffset, CTracker* targetTracker,
                              const TPoint& targetOffset, float blendOutSeconds)
{
    const CCamera* camera = currentCamera();
    if (!camera)
        return nullptr;
    if (eyeTracker && eyeTracker == targetTracker) {
        // One owner per tracker: the eye keeps it, the target stays where it is.
        logWarning("new_camera_controller_tracked: the same tracker cannot carry both the eye and the target");
        targetTracker = nullptr;
    }
    return new_camera_controller_tracked(std::unique_ptr<CTracker>(eyeTracker), eyeOffset,
                                         std::unique_ptr<CTracker>(targetTracker), targetOffset, blendOutSeconds,
                                         *camera)
        .release();
}

// The follow and align cameras read a unit through what the armies make
// every unit answer for cameras; a value that is no such unit makes nothing.
CCameraTarget* cameraTarget(CUnitInstance* unit, const char* caller)
{
    auto* target = dynamic_cast<CCameraTarget*>(unit);
    if (!target)
        logWarning("%s: the argument is no unit a camera can follow", caller);
    return target;
}

CCameraController* newFollowActor(CUnitInstance* unit)
{
    CGame* game = CGame::instance();
    CCamera* camera = currentCamera();
    CCameraTarget* target = cameraTarget(unit, "new_camera_follow_actor");
    if (!game || !camera || !target)
        return nullptr;
    return new_camera_follow_actor(*game, *target, *camera).release();
}

CCameraController* newAlignPoints(CUnitInstance* unit, const TPoint& point, float degrees)
{
    const CCameraTarget* target = cameraTarget(unit, "new_camera_align_points");
    return target ? new_camera_align_points(*target, point, degrees).release() : nullptr;
}

// The controller takes both trackers over; Lua handed them out without
// owning them. Without a camera there is nothing to measure: the trackers
// stay unowned, as any tracker never handed over does.
CCameraController* newTrackedByHeights(CTracker* eyeTracker, float eyeHeight, CTracker* targetTracker,
                                       float targetHeight, float blendOutSeconds)
{
    return newTracked(eyeTracker, TPoint(0.0f, eyeHeight, 0.0f), targetTracker, TPoint(0.0f, targetHeight, 0.0f),
                      blendOutSeconds);
}

CCameraController* newFixed(const TPoint& position, const TPoint& target)
{
    return new_camera_controller_fixed(position, target).release();
}

CCameraController* newFixedLookAtElement(const TPoint& position, const CSpatialElem& element)
{
    return new_camera_controller_fixed_lookat_element(position, element).release();
}

CCameraController* newFollowPathLookAtElement(const std::string&, const CSpatialElem&)
{
    return new_camera_controller_follow_path_lookat_element().release();
}

// Both take a unit, which they never read: any value is accepted.
CCameraController* newFollowYaw(const luabind::object&, float, float)
{
    return new_camera_controller_follow_yaw().release();
}

CCameraController* newFollowActorYaw(const luabind::object&)
{
    return new_camera_follow_actor_yaw().release();
}

} // namespace

void register_camera_bindings(lua_State* L)
{
    using namespace luabind;
    // look_at, get_position and get_target are no console words.
    module(L)[
        class_<CCameraController>("CCameraController")
            .def(consoleWord("to_lua_code"), &toLuaCode),
        class_<CCamera>("CCamera")
            .def("look_at", &lookAt)
            .def("get_position", &getCameraPosition)
            .def("get_target", &getCameraTarget)
    ];
    defineFunction(L, "get_camera", &currentCamera);
    defineFunction(L, "set_camera_controller", &setController);
    defineFunction(L, "push_camera_controller", &pushController);
    defineFunction(L, "pop_camera_controller", &popController);
    defineFunction(L, "get_current_camera_controller", &getCurrentController);
    defineFunction(L, "camera_get_front", &cameraGetFront);
    defineFunction(L, "new_camera_controller_free", &newFree);
    defineFunction(L, "new_camera_follow_actor", &newFollowActor);
    defineFunction(L, "new_camera_controller_follow_player", &newFollowPlayer);
    defineFunction(L, "new_camera_align_points", &newAlignPoints);
    defineFunction(L, "new_camera_controller_tracked", &newTrackedByHeights);
    defineFunction(L, "new_camera_controller_tracked", &newTracked);
    defineFunction(L, "new_camera_controller_fixed", &newFixed);
    defineFunction(L, "new_camera_controller_fixed_lookat_element", &newFixedLookAtElement);
    defineFunction(L, "new_camera_controller_follow_path_lookat_element", &newFollowPathLookAtElement);
    defineFunction(L, "new_camera_controller_follow_yaw", &newFollowYaw);
    defineFunction(L, "new_camera_follow_actor_yaw", &newFollowActorYaw);
}
