#pragma once
#include <memory>
#include <string>

#include "engine/render/MatrixStack.h"
#include "engine/support/VariableAccessor.h"
#include "platform/WinTypes.h"

class GameConfig;
class IOManager;
class CUsedFileRegistry;
class CConsole;
class CVariableDictionary;
struct TRenderContext;

// The process-wide engine: it owns what a running game or editor needs to show
// a level. Created by the application before anything else and destroyed
// last; everybody else reaches it through CEngine::instance.
class CEngine {
public:
    // Receives load-progress texts and counts. Constructing one installs it
    // (replacing any previous one); destroying it uninstalls it only when it is
    // still the installed one.
    class CProgressObserver {
    public:
        CProgressObserver();
        virtual ~CProgressObserver();
        virtual void step(const std::string& text) = 0;
        virtual void progress(int done, int total) = 0;
    };

    static void create();
    static CEngine* instance() { return engine; }
    static void destroy();

    // Device initialisation: the render context and window are kept, the
    // render helpers get the device.
    void initDeviceObjects(TRenderContext& context, HWND window);
    void invalidateDeviceObjects();
    void restoreDeviceObjects();
    void setDefaultRenderStates();

    // Frame operations, in the order the render step calls them.
    void beginFrame();
    void applyPostEffects();
    void beginDeviceScene();
    void endDeviceScene();

    void registerConsoleWord(const std::string& name);
    // Each adds a variable to the dictionary, reaching its value through the
    // storage (which must outlive the dictionary) or the accessor, and makes
    // its name a console completion word. A name defined already keeps its
    // first variable: the dictionary reports it and the answer is false.
    bool registerBool(const std::string& name, bool* storage);
    bool registerInt(const std::string& name, int* storage);
    bool registerFloat(const std::string& name, float* storage);
    bool registerColor(const std::string& name, TColor* storage);
    bool registerBool(const std::string& name, std::unique_ptr<CBoolAccessor> accessor);
    bool registerInt(const std::string& name, std::unique_ptr<CIntAccessor> accessor);
    bool registerFloat(const std::string& name, std::unique_ptr<CFloatAccessor> accessor);
    bool registerColor(const std::string& name, std::unique_ptr<CColorAccessor> accessor);
    void reportProgressStep(const std::string& text);
    void reportProgress(int done, int total);

    GameConfig* getConfig() const { return config; }
    CConsole* getConsole() const { return console; }
    CVariableDictionary* getVariables() const { return variables; }
    IOManager* getInput() const { return input; }
    // The registry of the data files a level uses; installed by the registry
    // itself (the game object), never deleted by the engine.
    CUsedFileRegistry* getUsedFiles() const { return usedFiles; }
    void setUsedFiles(CUsedFileRegistry* registry) { usedFiles = registry; }
    TRenderContext* getRenderContext() const { return renderContext; }
    HWND getWindow() const { return window; }
    CMatrixStack& getMatrixStack() { return matrixStack; }

    bool mustExit = false;
    // Game time never runs backwards: a negative (or not-a-number) scale
    // stops it.
    void setTimeScale(float value) { timeScale = value > 0.0f ? value : 0.0f; }
    float getTimeScale() const { return timeScale; }

private:
    float timeScale = 1.0f;

    CEngine();
    virtual ~CEngine();

    void startInput();
    // The engine variables of the owners that exist at device initialisation.
    void registerVariables();

    static CEngine* engine;

    GameConfig* config = nullptr;
    CConsole* console = nullptr;
    IOManager* input = nullptr;
    CVariableDictionary* variables = nullptr;
    CMatrixStack matrixStack;
    TRenderContext* renderContext = nullptr;
    CProgressObserver* progressObserver = nullptr;
    CUsedFileRegistry* usedFiles = nullptr;
    HWND window = nullptr;
};
