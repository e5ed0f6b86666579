// The engine on a device: creating its managers once, and releasing and
// re-creating every device object around a device reset.

#include "engine/Engine/Engine.h"

#include <algorithm>

#include "engine/Engine/FontManager.h"
#include "engine/Engine/ManagedResource.h"
#include "engine/Engine/SceneTexture.h"
#include "engine/Engine/Splash.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/PostEffects.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShaderRegistry.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Console.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelManager.h"

namespace {

// Sets up the engine on a device once, then takes it through device resets. initDeviceObjects
// stores the context, makes the managers and frame targets, and runs the setup that depends on
// them. For a reset, invalidateDeviceObjects releases device objects while the managers stay
// alive, and restoreDeviceObjects rebuilds on those same managers; adoptDevice passes on the
// device the context then holds. These three do nothing until renderContext is set. Objects
// outside the managers join in by registering as managed resources.
const char kSceneTextureName[] = "backbuffer";

// A batch that does not exist is skipped. The context is only handed through to the action, so it
// may be null for an action that ignores it, as the invalidating one does.
void forEachSharedBatch(void (*action)(CBillboardBatch&, TRenderContext*), TRenderContext* context)
{
    for (CBillboardBatch* batch : {CBillboardBatch::getRotatingBatch(), CBillboardBatch::get3DBatch()})
        if (batch)
            action(*batch, context);
}

} // namespace

void CEngine::initDeviceObjects(TRenderContext& context, HWND mainWindow)
{
    // terrain is the first manager created, so a non-null pointer marks an earlier run. A second
    // run would replace the managers while others still hold references to the old ones.
    if (terrain) {
        logWarning("CEngine: the device objects are initialised once per engine");
        return;
    }
    // Must be set before createManagers, which dereferences renderContext for the fonts and the
    // splash.
    renderContext = &context;
    window = mainWindow;
    context.matrixStack = &matrixStack;
    matrixStack.setDevice(context.device);
    createManagers();
    createFrameTargets();
    std::string sceneName = kSceneTextureName;
    // Needs createFrameTargets to have run. The name "backbuffer" stands for a texture made on
    // sceneTargetA, not on backBufferTarget.
    textures->registerTexture(sceneName, new CSceneTexture(*sceneTargetA));
    initRenderHelpers(context.device);
    scanSkyTextures();
    textures->setRenderContext(renderContext);
    shaders->readHardwareFeatures(context);
    staticMeshes->init(*renderContext);
    registerEngineShaders(*shaders);
    registerVariables();
    startInput();
    setDefaultRenderStates();
    for (CRenderTexture* target : {sceneTargetA, sceneTargetB})
        target->create(context);
    backBufferTarget->create(context);
    motionBlur->restore(context);
    shadows = new CShadowBatch(*shaders);
    CBillboardBatch::createBatches(*shaders);
    CollisionableMesh::createRayCollider();
    CCoreTree::registerShaders();
    readQualityLevels();
}

// Managers that take another one by reference come after it: textures before models, fonts and
// splash, terrain before pvs. Keep that order when adding one, or a null pointer is dereferenced.
void CEngine::createManagers()
{
    terrain = new CTerrain();
    grass = new CTerrainGrass();
    forest = new CForest();
    sky = new CSky();
    staticMeshes = new StaticMeshManager();
    glare = new Glare();
    textures = new CTextureManager();
    models = new CModelManager(*textures);
    fonts = new CFontManager(*textures, *renderContext);
    input = new IOManager();
    atmosphere = new CAtmosphere();
    variables = new CVariableDictionary();
    console = new CConsole();
    shaders = new CShaderManager();
    pvs = new CPVS(*terrain);
    particles = new CParticleManager();
    splash = new CSplash(*textures, *renderContext);
}

// The frame's targets are sized to the screen (-1); their device objects are
// made once the default render states are set.
void CEngine::createFrameTargets()
{
    sceneTargetA = new CRenderTexture(-1, -1);
    sceneTargetB = new CRenderTexture(-1, -1);
    backBufferTarget = new CBackBufferTarget();
    // No target is chosen until beginFrame; applyPostEffects and presentSceneTarget return at once
    // while this is null.
    currentTarget = nullptr;
    motionBlur = new CMotionBlur();
    blackAndWhite = new CShaderPostEffect(*shaders, "BlackAndWhite");
}

// Input starts on the main window with the profiles of the configured input
// file; without the file every action stays unbound.
void CEngine::startInput()
{
    input->init(window, 1);
    applyLocaleToInput();
    const std::string& inputFile = config->input_file;
    const std::string path = resolveGameFile(inputFile, "CEngine: config.xml input_file");
    // An empty path for a non-empty name means the name was refused, so nothing is read. An empty
    // name in the configuration is no refusal and goes on to the existence test.
    if (path.empty() && !inputFile.empty())
        return;
    if (fileExists(path))
        input->parseFile(path);
    else
        logWarning("The input file '%s' doesn't exists", inputFile.c_str());
}

// Without the file every texture loads in its own size and format.
void CEngine::readQualityLevels()
{
    const std::string& levelsFile = config->quality_level_filename;
    const std::string path = resolveGameFile(levelsFile, "CEngine: config.xml quality_level_filename");
    if (path.empty() && !levelsFile.empty())
        return;
    if (fileExists(path))
        textures->readQualityLevelsFile(path);
    else
        logWarning("The quality_levels file '%s' doesn't exists", levelsFile.c_str());
}

// The list keeps the bare pointer and calls nothing on it now. The resource must therefore remove
// itself before it dies, or the next reset calls into a dead object.
void CEngine::addManagedResource(CManagedResource* resource)
{
    managedResources.push_back(resource);
}

// Takes out every entry equal to the pointer and keeps the order of the rest; an unknown pointer
// changes nothing.
void CEngine::removeManagedResource(CManagedResource* resource)
{
    managedResources.erase(std::remove(managedResources.begin(), managedResources.end(), resource),
                           managedResources.end());
}

void CEngine::invalidateDeviceObjects()
{
    if (!renderContext)
        return;
    reportProgressStep("Unloading resources from device...");
    renderContext->vertexBufferBytes = 0;
    renderContext->indexBufferBytes = 0;
    sceneTargetA->release();
    sceneTargetB->release();
    motionBlur->release();
    grass->releaseDeviceObjects();
    terrain->releaseDeviceObjects();
    glare->release();
    // A resource may leave the list while it releases (or restores) itself.
    const std::vector<CManagedResource*> resources = managedResources;
    // Walking the copy keeps the iterators valid, and the search in the live list protects against
    // dead pointers: if releasing A removes B, B is still in the copy but is not called. A
    // resource added meanwhile is not in the copy and gets no call in this pass.
    for (CManagedResource* resource : resources)
        if (std::find(managedResources.begin(), managedResources.end(), resource) != managedResources.end())
            resource->releaseDeviceObjects();
    forEachSharedBatch([](CBillboardBatch& batch, TRenderContext*) { batch.invalidate(); }, nullptr);
    forest->releaseDeviceObjects();
    models->release();
    textures->releaseAll();
    particles->getSimpleParticles().invalidate();
    shadows->invalidate();
    staticMeshes->release();
    releaseRenderHelpers();
}

void CEngine::adoptDevice()
{
    if (!renderContext)
        return;
    // The matrix stack was given its own device pointer at initialisation, so a new device in the
    // context has to be passed on to it. The hardware features are read before the shaders load
    // again, as they are read before registration at start.
    matrixStack.setDevice(renderContext->device);
    shaders->readHardwareFeatures(*renderContext);
    shaders->reloadAllShaders();
}

void CEngine::restoreDeviceObjects()
{
    if (!renderContext)
        return;
    TRenderContext& context = *renderContext;
    initRenderHelpers(context.device);
    reportProgressStep("Restoring resources to device...");
    sceneTargetA->create(context);
    sceneTargetB->create(context);
    reportProgressStep("Restoring Textures...");
    textures->restoreAll(context);
    reportProgressStep("Restoring Forest...");
    forest->restoreDeviceObjects(context);
    reportProgressStep("Restoring Models...");
    models->restore(context);
    reportProgressStep("Restoring Particles...");
    particles->getSimpleParticles().restore(context);
    reportProgressStep("Restoring Shadows...");
    shadows->restore(context);
    reportProgressStep("Restoring Static Meshes...");
    staticMeshes->restore(context);
    reportProgressStep("Restoring Managed resources...");
    const std::vector<CManagedResource*> resources = managedResources;
    for (CManagedResource* resource : resources)
        if (std::find(managedResources.begin(), managedResources.end(), resource) != managedResources.end())
            resource->restoreDeviceObjects(context);
    // Without a valid terrain there is nothing to bake into. The baking reloads the light and
    // colour maps, stamps the tree shadows and ends by uploading the colour map, so it brings that
    // map back after the reset.
    if (terrain->isValid()) {
        reportProgressStep("Restoring Terrain...");
        computeForestShadows();
        terrain->restoreDeviceObjects(context);
    }
    reportProgressStep("Restoring Glare...");
    reportProgressStep("Restoring Motion Blur...");
    motionBlur->restore(context);
    reportProgressStep("Restoring Billboards...");
    forEachSharedBatch([](CBillboardBatch& batch, TRenderContext* target) { batch.restore(*target); }, &context);
}
