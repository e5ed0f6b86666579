// The engine variables: the named switches and tuning values that the console,
// scripts and saved games change at run time. No variable holds a value of its
// own; each reaches the value where its owner keeps it, so a change takes
// effect at the owner's next use. The variables are registered in groups, one
// per owner, each once its owner exists; the storage must live as long as the
// dictionary (the render context, the engine, its managers, the main camera).

#include "engine/Engine/Engine.h"

#include <memory>

#include "engine/IOManager/IOManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/Forest.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraLimits.h"
#include "engine/render/PostEffects.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "models/particles/ParticleManager.h"

namespace {

// One row ties a variable's name to a member pointer rather than to an address, so the tables can
// be constants that exist before any render context does. registerRenderSwitches turns the pair
// into a real address once it is given a context.
struct TRenderSwitch {
    const char* name;
    // Applies to no particular context until it is combined with one through `.*`; only bool
    // members of TRenderContext fit, so a switch of another type fails to compile here.
    bool TRenderContext::*flag;
};

// The render context's switches, each bound to the variable of its name, in
// two runs around l_particles.
const TRenderSwitch kFirstRenderSwitches[] = {
    {"r_wireframe", &TRenderContext::r_wireframe},
    {"r_forest", &TRenderContext::r_forest},
    {"r_forest_billboards", &TRenderContext::r_forest_billboards},
    {"r_forest_branches", &TRenderContext::r_forest_branches},
    {"r_forest_fronds", &TRenderContext::r_forest_fronds},
    {"r_forest_leaves", &TRenderContext::r_forest_leaves},
    {"r_bounding_boxes", &TRenderContext::r_bounding_boxes},
    {"r_static_meshes", &TRenderContext::r_static_meshes},
    {"r_helpers", &TRenderContext::r_helpers},
    {"r_unit_collision_circle", &TRenderContext::r_unit_collision_circle},
    {"r_unit_collision_radius", &TRenderContext::r_unit_collision_radius},
    {"r_unit_destinations", &TRenderContext::r_unit_destinations},
    {"r_unit_vision_cone", &TRenderContext::r_unit_vision_cone},
    {"r_unit_status", &TRenderContext::r_unit_status},
    {"r_unit_status_extra", &TRenderContext::r_unit_status_extra},
    {"r_unit_anims_status", &TRenderContext::r_unit_anims_status},
    {"r_unit_draw_boxes", &TRenderContext::r_unit_draw_boxes},
    {"r_joints", &TRenderContext::r_joints},
    {"r_bones", &TRenderContext::r_bones},
    {"r_short_bones_volumes", &TRenderContext::r_short_bones_volumes},
    {"r_long_bones_volumes", &TRenderContext::r_long_bones_volumes},
    {"r_ground", &TRenderContext::r_ground},
    {"r_fog", &TRenderContext::r_fog},
    {"r_hardware_skinning", &TRenderContext::r_hardware_skinning},
    {"r_weapons_collector", &TRenderContext::r_weapons_collector},
    {"r_models_collector", &TRenderContext::r_models_collector},
    {"r_post_process_backbuffer", &TRenderContext::r_post_process_backbuffer},
    {"r_actors", &TRenderContext::r_actors},
    {"r_occlusions", &TRenderContext::r_occlusions},
    {"r_grass", &TRenderContext::r_grass},
    {"r_glare", &TRenderContext::r_glare},
    {"r_sky", &TRenderContext::r_sky},
    {"r_grass_transparent", &TRenderContext::r_grass_transparent},
    {"r_sky_fog", &TRenderContext::r_sky_fog},
    {"r_waypoints", &TRenderContext::r_waypoints},
    {"r_mesh", &TRenderContext::r_mesh},
    {"r_volumes", &TRenderContext::r_volumes},
    {"r_pvs", &TRenderContext::r_pvs},
    {"r_trails", &TRenderContext::r_trails},
    {"r_collisions", &TRenderContext::r_collisions},
    {"r_mesh_edges", &TRenderContext::r_mesh_edges},
    {"r_particles", &TRenderContext::r_particles},
};

// The run that follows l_particles. A row's place in its table decides its place in the listings,
// so a new switch goes where it should be listed, not simply where its name sorts.
const TRenderSwitch kLaterRenderSwitches[] = {
    {"r_lightmaps", &TRenderContext::r_lightmaps},
    {"r_textures", &TRenderContext::r_textures},
    {"r_normals", &TRenderContext::r_normals},
    {"r_face_culling", &TRenderContext::r_face_culling},
    {"r_shadows", &TRenderContext::r_shadows},
    {"r_spatial_index", &TRenderContext::r_spatial_index},
    {"r_draw_player", &TRenderContext::r_draw_player},
    {"r_draw_squadron_volumes", &TRenderContext::r_draw_squadron_volumes},
    {"r_display_stats", &TRenderContext::r_display_stats},
    {"r_display_fps", &TRenderContext::r_display_fps},
    {"r_items_info", &TRenderContext::r_items_info},
    {"r_player_names", &TRenderContext::r_player_names},
    {"r_glow", &TRenderContext::r_glow},
    {"r_black_and_white", &TRenderContext::r_black_and_white},
};

using CCameraFloat = CMemberAccessor<CCamera, float>;
using CPatchFloat = CMemberAccessor<CGrassPatch, float>;

// The table is taken by reference to an array, so N is deduced and the loop covers every row;
// adding a row needs no count changed elsewhere.
template <size_t N>
void registerRenderSwitches(CEngine& engine, TRenderContext& context, const TRenderSwitch (&switches)[N])
{
    // `context.*renderSwitch.flag` names the bool inside this very context, and its address
    // selects the bool* overload of registerBool. The row for r_fog, for example, registers
    // &context.r_fog. The address stays in use after the loop, so the context must not be moved.
    for (const TRenderSwitch& renderSwitch : switches)
        engine.registerBool(renderSwitch.name, &(context.*renderSwitch.flag));
}

// The grass's own setters keep the fading distance positive and the density
// within the patch's maximum.
void registerGrassVariables(CEngine& engine, CTerrainGrass& grass)
{
    // The accessors below keep this address, so the grass must go on using the same patch object;
    // with another patch in its place, the variables would still act on the old one.
    CGrassPatch* patch = &grass.getPatch();
    // A member accessor is given the object, then the setter, then the getter, so writes pass
    // through the patch's own checks instead of storing straight into a field.
    engine.registerFloat("r_grass_limit", std::make_unique<CPatchFloat>(patch, &CGrassPatch::setZFar, &CGrassPatch::getZFar));
    engine.registerFloat("r_grass_alpha",
                         std::make_unique<CPatchFloat>(patch, &CGrassPatch::setAlphaRef, &CGrassPatch::getAlphaRef));
    // Density is a whole number, so the accessor type is spelled out here: CPatchFloat fits only
    // float setters and getters.
    engine.registerInt("r_grass_density", std::make_unique<CMemberAccessor<CGrassPatch, int>>(
                                              patch, &CGrassPatch::setDensity, &CGrassPatch::getDensity));
    engine.registerFloat("r_grass_collapse",
                         std::make_unique<CPatchFloat>(patch, &CGrassPatch::setCollapse, &CGrassPatch::getCollapse));
    engine.registerFloat("r_grass_height",
                         std::make_unique<CPatchFloat>(patch, &CGrassPatch::setHeight, &CGrassPatch::getHeight));
    // The radius belongs to the grass itself, not to its patch, hence the different object. The
    // cost grows with the square: radius 3 means 7 x 7 = 49 patches a frame, radius 6 means 169.
    // The range below finds the variable by its name, so it is set after this registration.
    engine.registerInt("r_grass_radius", std::make_unique<CMemberAccessor<CTerrainGrass, int>>(
                                             &grass, &CTerrainGrass::setRadius, &CTerrainGrass::getRadius));
    // Each frame walks (2 radius + 1)^2 patches: the grass file's own bound.
    if (CVariableDictionary* variables = engine.getVariables())
        variables->setRange("r_grass_radius", 0, CTerrainGrass::MAX_RADIUS);
}

// The camera's own setters, since some of them react to a change (the inertia
// waits for a running blend to end).
void registerCameraVariables(CEngine& engine, CCamera& camera)
{
    // The accessors are tied to this camera object, not to whichever camera is current: if another
    // becomes current later, the variables still change this one. The name also differs from the
    // camera's own term, since r_black_bands drives the letterbox value.
    engine.registerFloat("r_black_bands",
                         std::make_unique<CCameraFloat>(&camera, &CCamera::setLetterbox, &CCamera::getLetterbox));
    engine.registerFloat("r_camera_far_plane",
                         std::make_unique<CCameraFloat>(&camera, &CCamera::setFarPlane, &CCamera::getFarPlane));
    engine.registerFloat("r_camera_near_plane",
                         std::make_unique<CCameraFloat>(&camera, &CCamera::setNearPlane, &CCamera::getNearPlane));
    engine.registerFloat("r_camera_inertia",
                         std::make_unique<CCameraFloat>(&camera, &CCamera::setInertia, &CCamera::getInertia));
    // These limits are reached through a function, not through the camera passed in. They must be
    // held by reference: a local copy would die on return and leave the three addresses registered
    // below dangling.
    TCameraLimits& limits = cameraLimits();
    // Bound by address, so a change is a plain store into the shared limits, and no camera setter
    // runs.
    engine.registerFloat("r_camera_min_distance", &limits.minDistance);
    engine.registerFloat("r_camera_max_distance", &limits.maxDistance);
    engine.registerFloat("r_camera_min_height", &limits.minHeight);
    // The controllers decide the distance; scripts may only read it.
    engine.registerFloat("r_camera_distance", std::make_unique<CCameraFloat>(&camera, nullptr, &CCamera::getDistance));
}

// Binds two owners and mixes two ways of binding: plain fields are registered by address, while
// values that have a setter go through an accessor so that the setter runs on every change.
void registerAtmosphereVariables(CEngine& engine, CAtmosphere& atmosphere, Glare& glare)
{
    using CAtmosphereColor = CMemberAccessor<CAtmosphere, TColor>;
    // The four fog shape values are public fields of the atmosphere; writing one stores the number
    // and does nothing more.
    engine.registerFloat("r_fog_min_height", &atmosphere.fogMinHeight);
    engine.registerFloat("r_fog_max_height", &atmosphere.fogMaxHeight);
    engine.registerFloat("r_fog_amplitude", &atmosphere.fogAmplitude);
    engine.registerFloat("r_fog_frequency", &atmosphere.fogFrequency);
    // Unlike the four fields above, the density is changed through its setter, so any work the
    // atmosphere does there also happens for a change made by a script.
    engine.registerFloat("r_fog_density", std::make_unique<CMemberAccessor<CAtmosphere, float>>(
                                              &atmosphere, &CAtmosphere::setFogDensity, &CAtmosphere::getFogDensity));
    engine.registerColor("r_fog_color", std::make_unique<CAtmosphereColor>(&atmosphere, &CAtmosphere::setFogColorValue,
                                                                           &CAtmosphere::getFogColor));
    engine.registerColor("r_models_filter_color",
                         std::make_unique<CAtmosphereColor>(&atmosphere, &CAtmosphere::setModelsFilterColor,
                                                            &CAtmosphere::getModelsFilterColor));
    // The glare colour is kept by Glare, not by the atmosphere, so the CAtmosphereColor alias does
    // not fit and the accessor names its own class.
    engine.registerColor("r_glare_color",
                         std::make_unique<CMemberAccessor<Glare, TColor>>(&glare, &Glare::set_color, &Glare::getColor));
}

// Adds the variable with the dictionary's operation for its type and makes
// its name a completion word.
template <typename T, typename Add>
bool addVariable(CEngine& engine, const std::string& name, std::unique_ptr<CVariableAccessor<T>> accessor, Add add)
{
    // Looked up on each call, so the outcome depends on whether the dictionary exists at that
    // moment. A registration that comes too early is not queued: its accessor is destroyed on
    // return, and the variable has to be registered again.
    CVariableDictionary* variables = engine.getVariables();
    if (!variables) {
        logWarning("Engine: variable '%s' registered before the variable dictionary exists", name.c_str());
        // Leaves before the completion word is added, so the console does not offer a name that
        // has no variable behind it.
        return false;
    }
    // `add` is a pointer to one of the dictionary's member functions, which lets one body serve
    // all four types. The accessor is moved from here and must not be used afterwards; `name` is
    // still needed for the word.
    const bool added = (variables->*add)(name, std::move(accessor));
    engine.registerConsoleWord(name);
    return added;
}

} // namespace

// Wraps the address in a value accessor and hands it to the overload that takes an accessor. The
// argument is then a unique_ptr, not a bool*, so the call cannot come back here. The storage stays
// its owner's; only the wrapper is owned.
bool CEngine::registerBool(const std::string& name, bool* storage)
{
    return registerBool(name, std::make_unique<CValueAccessor<bool>>(storage));
}

bool CEngine::registerInt(const std::string& name, int* storage)
{
    return registerInt(name, std::make_unique<CValueAccessor<int>>(storage));
}

bool CEngine::registerFloat(const std::string& name, float* storage)
{
    return registerFloat(name, std::make_unique<CValueAccessor<float>>(storage));
}

bool CEngine::registerColor(const std::string& name, TColor* storage)
{
    return registerColor(name, std::make_unique<CValueAccessor<TColor>>(storage));
}

// Both ways of registering a bool end here, so the dictionary check and the completion word apply
// to plain storage and accessors alike.
bool CEngine::registerBool(const std::string& name, std::unique_ptr<CBoolAccessor> accessor)
{
    return addVariable(*this, name, std::move(accessor), &CVariableDictionary::addBool);
}

bool CEngine::registerInt(const std::string& name, std::unique_ptr<CIntAccessor> accessor)
{
    return addVariable(*this, name, std::move(accessor), &CVariableDictionary::addInt);
}

bool CEngine::registerFloat(const std::string& name, std::unique_ptr<CFloatAccessor> accessor)
{
    return addVariable(*this, name, std::move(accessor), &CVariableDictionary::addFloat);
}

// The operation passed must match the accessor's type, as with the other three: addVariable
// deduces T from the accessor and calls `add` with it, so a mismatched pair does not compile.
bool CEngine::registerColor(const std::string& name, std::unique_ptr<CColorAccessor> accessor)
{
    return addVariable(*this, name, std::move(accessor), &CVariableDictionary::addColor);
}

// The variables in their fixed order (listings and completion follow it).
void CEngine::registerVariables()
{
    // The render context, grass, forest, atmosphere, glare and input are dereferenced below
    // without a test, so they must all exist before this runs; only the camera may be absent.
    TRenderContext& context = *renderContext;
    registerRenderSwitches(*this, context, kFirstRenderSwitches);
    // A static member of the particle manager, so its address can be taken with no instance at
    // hand. It sits between the two tables to keep its place in the order.
    registerBool("l_particles", &CParticleManager::timedEffectsAdvance);
    registerRenderSwitches(*this, context, kLaterRenderSwitches);
    registerBool("must_exit", &mustExit);
    // Kept in the render context like the switches above, but registered on its own because its
    // place in the order is after must_exit.
    registerBool("s_enable_sounds", &context.s_enable_sounds);
    // What each mode means is the terrain renderer's business.
    registerInt("r_ground_mode", &context.groundMode);
    registerGrassVariables(*this, *grass);
    // Goes to the motion blur object directly, whereas r_blur at the end goes through the engine,
    // so the amount and the switch are changed independently.
    registerFloat("r_blur_amount", std::make_unique<CMemberAccessor<CMotionBlur, float>>(
                                       motionBlur, &CMotionBlur::setAmount, &CMotionBlur::getAmount));
    registerFloat("r_forest_wind", &forest->windStrength);
    registerFloat("r_forest_zcull", &forest->zCull);
    // Through the setter, which never lets game time run backwards.
    registerFloat("r_time_scale",
                  std::make_unique<CMemberAccessor<CEngine, float>>(this, &CEngine::setTimeScale, &CEngine::getTimeScale));
    // The camera that is current at device initialisation is the main camera.
    if (context.camera)
        registerCameraVariables(*this, *context.camera);
    else
        logWarning("CEngine: no camera at device initialisation; the camera variables are not registered");
    registerAtmosphereVariables(*this, *atmosphere, *glare);
    // Must be a reference, since the addresses of its two fields are registered below and have to
    // point into the input's own mouse.
    Mouse& mouse = input->getMouse();
    registerFloat("c_mouse_look_sensibility_x", &mouse.lookSensitivityX);
    registerFloat("c_mouse_look_sensibility_y", &mouse.lookSensitivityY);
    // Goes through the engine's setter rather than to a stored flag, and comes last, which also
    // makes it the last of these variables in the listings.
    registerBool("r_blur", std::make_unique<CMemberAccessor<CEngine, bool>>(this, &CEngine::setBlur, &CEngine::getBlur));
}
