#include "engine/Engine/Engine.h"

#include "engine/IOManager/IOManager.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/Engine/FontManager.h"
#include "engine/Engine/Splash.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/PostEffects.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShaderRegistry.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Console.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "platform/Direct3DDevice9.h"

CEngine* CEngine::engine = nullptr;

CEngine::CEngine() : config(new GameConfig()) {}

CEngine::~CEngine()
{
    CBillboardBatch::destroyBatches();
    delete sceneTargetA;
    sceneTargetA = nullptr;
    delete sceneTargetB;
    sceneTargetB = nullptr;
    delete backBufferTarget;
    backBufferTarget = nullptr;
    delete blackAndWhite;
    blackAndWhite = nullptr;
    delete motionBlur;
    motionBlur = nullptr;
    delete splash;
    splash = nullptr;
    delete fonts;
    fonts = nullptr;
    delete input;
    input = nullptr;
    delete variables;
    variables = nullptr;
    delete console;
    console = nullptr;
    delete shadows;
    shadows = nullptr;
    delete shaders;
    shaders = nullptr;
    delete textures;
    textures = nullptr;
    delete config;
    config = nullptr;
    renderContext = nullptr;
}

void CEngine::create()
{
    if (!engine)
        engine = new CEngine();
}

void CEngine::destroy()
{
    delete engine;
    engine = nullptr;
    releaseRenderHelpers();
}

void CEngine::initDeviceObjects(TRenderContext& context, HWND mainWindow)
{
    renderContext = &context;
    window = mainWindow;
    matrixStack.setDevice(context.device);
    context.matrixStack = &matrixStack;
    initRenderHelpers(context.device);
    if (!textures)
        startTextures();
    if (!shaders)
        startShaders();
    if (!backBufferTarget)
        startFrameTargets();
    if (!console)
        console = new CConsole();
    if (!input)
        startInput();
    // Registered once: the owners of the values live as long as the engine.
    if (!variables) {
        variables = new CVariableDictionary();
        registerVariables();
    }
}

// Input starts on the main window with the profiles of the configured input
// file; without the file every action stays unbound.
void CEngine::startInput()
{
    input = new IOManager();
    input->init(window, 1);
    const std::string& inputFile = config->input_file;
    if (fileExists(inputFile))
        input->parseFile(resolvePath(inputFile));
    else
        logWarning("The input file '%s' doesn't exists", inputFile.c_str());
}

// Textures are sized and compressed by the quality levels of the configured
// file; without it every texture loads as it is.
void CEngine::startTextures()
{
    textures = new CTextureManager();
    textures->setRenderContext(renderContext);
    const std::string& levelsFile = config->quality_level_filename;
    if (fileExists(levelsFile))
        textures->readQualityLevelsFile(resolvePath(levelsFile));
    else
        logWarning("The quality_levels file '%s' doesn't exists", levelsFile.c_str());
}

// The engine's shaders by name, the shared billboard batches drawn with them,
// and the users of both: blob shadows, the splash and the sprite fonts.
void CEngine::startShaders()
{
    shaders = new CShaderManager();
    shaders->readHardwareFeatures(*renderContext);
    registerEngineShaders(*shaders);
    CBillboardBatch::createBatches(*shaders);
    shadows = new CShadowBatch(*shaders);
    splash = new CSplash(*textures, *renderContext);
    fonts = new CFontManager(*textures, *renderContext);
}

// The targets of the frame and its post effects. A scene target the device
// refuses leaves the frame drawing straight into the back buffer.
void CEngine::startFrameTargets()
{
    sceneTargetA = new CRenderTexture(-1, -1);
    sceneTargetA->create(*renderContext);
    sceneTargetB = new CRenderTexture(-1, -1);
    sceneTargetB->create(*renderContext);
    backBufferTarget = new CBackBufferTarget();
    backBufferTarget->create(*renderContext);
    motionBlur = new CMotionBlur();
    motionBlur->restore(*renderContext);
    blackAndWhite = new CBlackAndWhite(*shaders, "BlackAndWhite");
}

int64_t CEngine::getAvailableTextureMemory() const
{
    if (!renderContext || !renderContext->device)
        return 0;
    return CTextureManager::queryAvailableTextureMemory(*renderContext->device);
}

void CEngine::invalidateDeviceObjects()
{
    for (CRenderTexture* target : {sceneTargetA, sceneTargetB})
        if (target)
            target->release();
    if (motionBlur)
        motionBlur->release();
    if (textures)
        textures->releaseAll();
    if (shadows)
        shadows->invalidate();
    for (CBillboardBatch* batch : {CBillboardBatch::getRotatingBatch(), CBillboardBatch::get3DBatch()})
        if (batch)
            batch->invalidate();
    releaseRenderHelpers();
    renderContext->vertexBufferBytes = 0;
    renderContext->indexBufferBytes = 0;
}

void CEngine::restoreDeviceObjects()
{
    for (CRenderTexture* target : {sceneTargetA, sceneTargetB})
        if (target)
            target->create(*renderContext);
    if (textures)
        textures->restoreAll(*renderContext);
    if (shadows)
        shadows->restore(*renderContext);
    if (motionBlur)
        motionBlur->restore(*renderContext);
    for (CBillboardBatch* batch : {CBillboardBatch::getRotatingBatch(), CBillboardBatch::get3DBatch()})
        if (batch)
            batch->restore(*renderContext);
    initRenderHelpers(renderContext->device);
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
    if (engine)
        engine->progressObserver = this;
}

CEngine::CProgressObserver::~CProgressObserver()
{
    if (engine && engine->progressObserver == this)
        engine->progressObserver = nullptr;
}
