// The camera and its stack of controllers. A controller that a factory made is
// Lua's until it is set or pushed; from then on the camera owns it, and the
// current controller is only shown to Lua.
#include "scripting/LuaBindings.h"

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/cameras/CameraControllerFactories.h"
#include "engine/math/Angles.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/CameraTarget.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/HumanDirector.h"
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

// Without a camera the controller is dropped.
void setController(TGiven<CCameraController> controller, float seconds)
{
    if (CCamera* camera = currentCamera())
        set_camera_controller(*camera, controller.take().release(), seconds);
}

void pushController(TGiven<CCameraController> controller, float seconds)
{
    if (CCamera* camera = currentCamera())
        push_camera_controller(*camera, controller.take().release(), seconds);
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

// Where the player unit looks: its director's view angles, which follow its
// player's camera even when that camera is another machine's. A client, and a
// game without a player unit, have only their own camera's direction.
TPoint cameraGetFront()
{
    CGame* game = CGame::instance();
    CUnitInstance* unit = game && !game->isClient() ? game->getPlayerUnit() : nullptr;
    if (const CHumanDirector* director = unit ? unit->getHumanDirector() : nullptr)
        return angles2axis(director->getInputState().yaw, director->getInputState().pitch);
    CCamera* camera = currentCamera();
    return camera ? camera->getFront() : TPoint(0.0f, 0.0f, 1.0f);
}

// The free and follow cameras read the game as their world.
std::unique_ptr<CCameraController> newFree()
{
    CGame* game = CGame::instance();
    return game ? new_camera_controller_free(*game) : nullptr;
}

std::unique_ptr<CCameraController> newFollowPlayer()
{
    CGame* game = CGame::instance();
    return game ? new_camera_controller_follow_player(*game) : nullptr;
}

// The controller takes both trackers over; one tracker has one owner, so a
// tracker given for both is the eye's. Without a camera there is nothing to
// measure: the trackers stay Lua's.
std::unique_ptr<CCameraController> newTracked(TGiven<CTracker> eyeTracker, const TPoint& eyeOffset,
                                              TGiven<CTracker> targetTracker, const TPoint& targetOffset,
                                              float blendOutSeconds)
{
    const CCamera* camera = currentCamera();
    if (!camera)
        return nullptr;
    std::unique_ptr<CTracker> eye = eyeTracker.take();
    std::unique_ptr<CTracker> target;
    if (eye && eye.get() == targetTracker.get())
        logWarning("new_camera_controller_tracked: the same tracker cannot carry both the eye and the target");
    else
        target = targetTracker.take();
    return new_camera_controller_tracked(std::move(eye), eyeOffset, std::move(target), targetOffset, blendOutSeconds,
                                         *camera);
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

std::unique_ptr<CCameraController> newFollowActor(CUnitInstance* unit)
{
    CGame* game = CGame::instance();
    CCamera* camera = currentCamera();
    CCameraTarget* target = cameraTarget(unit, "new_camera_follow_actor");
    if (!game || !camera || !target)
        return nullptr;
    return new_camera_follow_actor(*game, *target, *camera);
}

std::unique_ptr<CCameraController> newAlignPoints(CUnitInstance* unit, const TPoint& point, float degrees)
{
    const CCameraTarget* target = cameraTarget(unit, "new_camera_align_points");
    return target ? new_camera_align_points(*target, point, degrees) : nullptr;
}

std::unique_ptr<CCameraController> newTrackedByHeights(TGiven<CTracker> eyeTracker, float eyeHeight,
                                                       TGiven<CTracker> targetTracker, float targetHeight,
                                                       float blendOutSeconds)
{
    return newTracked(eyeTracker, TPoint(0.0f, eyeHeight, 0.0f), targetTracker,
                      TPoint(0.0f, targetHeight, 0.0f), blendOutSeconds);
}

std::unique_ptr<CCameraController> newFixed(const TPoint& position, const TPoint& target)
{
    return new_camera_controller_fixed(position, target);
}

std::unique_ptr<CCameraController> newFixedLookAtElement(const TPoint& position, const CSpatialElem& element)
{
    return new_camera_controller_fixed_lookat_element(position, element);
}

std::unique_ptr<CCameraController> newFollowPathLookAtElement(const std::string&, const CSpatialElem&)
{
    return new_camera_controller_follow_path_lookat_element();
}

// Both take a unit, which they never read: any value is accepted.
std::unique_ptr<CCameraController> newFollowYaw(const luabind::object&, float, float)
{
    return new_camera_controller_follow_yaw();
}

std::unique_ptr<CCameraController> newFollowActorYaw(const luabind::object&)
{
    return new_camera_follow_actor_yaw();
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
