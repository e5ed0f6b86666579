/*
 * Controls the lifetime of the single engine, answers ground queries and passes load progress to
 * an observer. create makes the engine and destroy deletes it; in between, other code reaches it
 * through the static pointer. The managers are deleted in an order that follows their
 * dependencies. The queries and reports tolerate a missing terrain, device, console or observer,
 * so they can be called before those exist.
 */
#include "engine/Engine/Engine.h"

#include <cmath>

#include "engine/Engine/FontManager.h"
#include "engine/Engine/Splash.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Profiler/Profiler.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/Forest.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/PostEffects.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Console.h"
#include "engine/support/FileUtils.h"
#include "engine/support/VariableDictionary.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelManager.h"
#include "ui/ScreenManager.h"

CEngine* CEngine::engine = nullptr;

namespace {

// The settings files the configuration names, as it names them now.
std::vector<std::string> listConfiguredSettingsFiles()
{
    // The engine is looked up at each call instead of being captured, so the list follows the
    // current configuration and is empty when there is no engine.
    const CEngine* engine = CEngine::instance();
    const GameConfig* config = engine ? engine->getConfig() : nullptr;
    if (!config)
        return {};
    return {config->input_file, config->quality_level_filename};
}

} // namespace

// The screen manager needs no device: it lives from the engine's start.
CEngine::CEngine() : config(new GameConfig()), screens(new ScreenManager()) {}

namespace {

// Nulling the member after the delete lets code that runs later in the teardown, and asks the
// engine for it, find null instead of a dangling pointer.
template <typename T>
void deleteAndClear(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

} // namespace

// The managers go in a fixed order: later ones may still use earlier ones
// while they are deleted (the splash and fonts their textures, for instance).
CEngine::~CEngine()
{
    CBillboardBatch::destroyBatches();
    CollisionableMesh::destroyRayCollider();
    deleteAndClear(sceneTargetA);
    deleteAndClear(sceneTargetB);
    deleteAndClear(backBufferTarget);
    deleteAndClear(blackAndWhite);
    deleteAndClear(motionBlur);
    deleteAndClear(terrain);
    deleteAndClear(grass);
    deleteAndClear(splash);
    deleteAndClear(sky);
    deleteAndClear(forest);
    // The pointer of the user interface holds a particle instance.
    deleteAndClear(screens);
    // Mesh particle groups hold instances of static meshes.
    deleteAndClear(particles);
    deleteAndClear(staticMeshes);
    deleteAndClear(glare);
    deleteAndClear(models);
    deleteAndClear(fonts);
    deleteAndClear(input);
    deleteAndClear(atmosphere);
    deleteAndClear(variables);
    deleteAndClear(console);
    deleteAndClear(shadows);
    deleteAndClear(shaders);
    deleteAndClear(pvs);
    deleteAndClear(textures);
    deleteAndClear(config);
    // The profiler lives as long as the process; the next engine starts
    // with no marks left over.
    CProfiler::instance()->resetAllMarks();
    // The context was handed in from outside, so it is only forgotten here, not deleted.
    renderContext = nullptr;
}

void CEngine::create()
{
    // A second call keeps the existing engine. The static pointer is set only after the
    // constructor returns, so instance() is still null while the first members are built.
    if (!engine)
        engine = new CEngine();
    setSettingsFilesLister(listConfiguredSettingsFiles);
}

void CEngine::destroy()
{
    // The lister goes first, so that nobody asks for settings files through an engine that is
    // being deleted.
    setSettingsFilesLister(nullptr);
    delete engine;
    // Cleared only after the delete, so destructors of the managers can still reach the engine
    // through instance().
    engine = nullptr;
    releaseRenderHelpers();
}

float CEngine::getTerrainHeight(const TPoint& point) const
{
    return terrain ? terrain->getGroundPoint(point).y : 0.0f;
}

int CEngine::getTerrainLight(const TPoint& point) const
{
    return terrain ? terrain->getLightAt(point) : 0;
}

// The yaw itself is not part of the result: on level ground any yaw gives the identity, so a
// caller has to apply the heading separately.
TMatrix CEngine::getGroundAlignedMatrix(const CSpatialElem& element) const
{
    const float yaw = element.get_yaw();
    TPoint forward;
    TPoint up;
    if (const CCollisionShape* support = element.getSupport()) {
        // The object's normal, seen from the element's heading frame.
        const TPoint normal = support->getSurfaceNormal(element.get_position());
        // Turns the normal about the vertical axis by the yaw. With yaw 90 degrees, a normal (x,
        // y, z) becomes (-z, y, x).
        up = TPoint(std::cos(yaw) * normal.x - std::sin(yaw) * normal.z, normal.y,
                    std::sin(yaw) * normal.x + std::cos(yaw) * normal.z);
        // Crossing the x axis with up gives a forward with no sideways part, (0, -up.z, up.y)
        // before normalizing; a level surface gives (0, 0, 1).
        forward = TPoint(1.0f, 0.0f, 0.0f).cross(up);
        forward.normalize();
    } else {
        const TPoint& position = element.get_position();
        const float pitch = terrain ? terrain->getSlopeAlong(position, yaw) : 0.0f;
        // The slope a quarter turn from the heading gives the sideways tilt. The sum is wrapped
        // because it can pass the end of the angle range.
        const float roll = terrain ? terrain->getSlopeAlong(position, wrap_angle(yaw + float(M_PI) / 2.0f)) : 0.0f;
        forward = TPoint(0.0f, std::sin(pitch), std::cos(pitch));
        // Up is the cross product of the tangent along the heading and the one across it. When
        // both slopes are non-zero these are not perpendicular, so the product is shorter than 1
        // and needs normalizing.
        up = forward.cross(TPoint(std::cos(roll), std::sin(roll), 0.0f));
        up.normalize();
    }
    // The order of the product matters: up (0, 1, 0) and forward (0, 0, 1) give right (1, 0, 0),
    // while swapping them would mirror the element.
    const TPoint right = up.cross(forward);
    TMatrix matrix = TMatrix::identity();
    const TPoint rows[3] = {right, up, forward};
    // Only the upper 3x3 part is written; the rest stays identity, so the matrix carries no
    // translation.
    for (int row = 0; row < 3; ++row) {
        matrix.set(row, 0, rows[row].x);
        matrix.set(row, 1, rows[row].y);
        matrix.set(row, 2, rows[row].z);
    }
    return matrix;
}

int64_t CEngine::getAvailableTextureMemory() const
{
    // Zero here means that there is no device to ask yet, not that the memory is full.
    if (!renderContext || !renderContext->device)
        return 0;
    return CTextureManager::queryAvailableTextureMemory(*renderContext->device);
}

void CEngine::registerConsoleWord(const std::string& name)
{
    if (console)
        console->addWord(name);
}

void CEngine::reportProgressStep(const std::string& text)
{
    if (progressObserver)
        progressObserver->step(text);
}

void CEngine::reportProgress(int done, int total)
{
    if (progressObserver)
        progressObserver->progress(done, total);
}

CEngine::CProgressObserver::CProgressObserver()
{
    // An observer constructed before the engine exists is not installed later by itself. A
    // replaced observer is not told that it lost its place.
    if (engine)
        engine->progressObserver = this;
}

CEngine::CProgressObserver::~CProgressObserver()
{
    // With A installed and then B, destroying A leaves B in place; destroying B leaves no
    // observer, as A is not put back.
    if (engine && engine->progressObserver == this)
        engine->progressObserver = nullptr;
}
