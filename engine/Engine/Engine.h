#pragma once
#include <map>
#include <memory>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Matrix.h"
#include "engine/render/MatrixStack.h"
#include "engine/support/VariableAccessor.h"
#include "engine/support/XMLParser.h"
#include "platform/WinTypes.h"

class GameConfig;
class IOManager;
class CTerrain;
class CTerrainGrass;
class CSky;
class CAtmosphere;
class CForest;
class StaticMeshManager;
class Glare;
class CModelManager;
class CPVS;
class CParticleManager;
class ScreenManager;
class CManagedResource;
class CTexture;
class CSpatialElem;
class CUsedFileRegistry;
class CTextureManager;
class CShaderManager;
class CShadowBatch;
class CSplash;
class CFontManager;
class CConsole;
class CRenderTarget;
class CRenderTexture;
class CBackBufferTarget;
class CPostEffect;
class CMotionBlur;
class CShaderPostEffect;
class CVariableDictionary;
struct TRenderContext;

// The process-wide engine: it owns what a running game or editor needs to show
// a level. Created by the application before anything else and destroyed
// last; everybody else reaches it through CEngine::instance.
//
// The engine is also the reader of the documents that describe a level's
// environment: level.xml and the messages files go through its own element
// handlers.
class CEngine : public CXMLParser {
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

    // Leaves the engine without observer: the installed one is going away.
    void dropProgressObserver() { progressObserver = nullptr; }

    static void create();
    static CEngine* instance() { return engine; }
    static void destroy();

    // Device initialisation, once per engine: keeps the render context and
    // window, creates every manager, registers the shaders and variables and
    // reads the input and quality-levels files.
    void initDeviceObjects(TRenderContext& context, HWND window);
    // Before a device reset: every device object is released, in a fixed
    // order. restoreDeviceObjects re-creates them afterwards, reporting each
    // step to the progress observer.
    void invalidateDeviceObjects();
    void restoreDeviceObjects();
    // Before restoreDeviceObjects on a device that replaced the first one (a
    // mode switch onto another adapter or device type): what lives on the
    // device itself (the matrix stack's device, the compiled shaders) moves
    // to the render context's new device.
    void adoptDevice();
    void setDefaultRenderStates();
    // Device-dependent resources that no manager owns join and leave this
    // list themselves (CManagedResource).
    void addManagedResource(CManagedResource* resource);
    void removeManagedResource(CManagedResource* resource);
    const std::vector<CManagedResource*>& getManagedResources() const { return managedResources; }

    // The level environment of a folder (its name ends with a separator):
    // level.xml in document order, then the shader textures, the static
    // meshes and the messages. Nothing after a failed parse.
    void loadLevelEnvironment(const std::string& folder);
    // Writes folder + "level.xml" as the level editor saves it; false (with a
    // logged error) when the file cannot be written.
    bool saveLevelEnvironment(const std::string& folder);
    void unloadLevelEnvironment();
    // Lists the sky textures of "data/geometry/terrain/sky/".
    void scanSkyTextures();
    std::vector<std::string> getSkyTextureNames() const;
    // The file of a listed sky texture; empty for a name not listed.
    std::string getSkyTexturePath(const std::string& name) const;
    // The sky texture's file title; empty while the sky has no texture.
    std::string getSkyTextureName() const;
    // Named lists of textures loaded from the image files of a folder.
    void loadTextureCategory(const std::string& folder, const std::string& category);
    bool getTextureCategory(const std::string& category, std::vector<CTexture*>& list) const;
    void removeTextureCategory(const std::string& category);
    // Reads the level's forest file once its terrain is loaded, and bakes
    // the trees' shadows into the terrain; nothing without a terrain.
    void loadForest(const std::string& file);
    // Bakes the trees' shadows into fresh copies of the terrain's colour and
    // light maps and uploads the colour map.
    void computeForestShadows();
    void recomputeTerrainShadows();
    // Queues one blob shadow under a placed element for this frame.
    void addUnitShadow(const CSpatialElem& element, bool onSupport, float baseHeight, float width, float length,
                       float opacity);

    // Ground queries.
    float getTerrainHeight(const TPoint& point) const;
    int getTerrainLight(const TPoint& point) const;
    // The rotation (rows right, up, forward) that tilts an element in its
    // heading frame onto the ground or the object it stands on.
    TMatrix getGroundAlignedMatrix(const CSpatialElem& element) const;

    // Frame operations, in the order the render step calls them. The frame
    // is drawn into the back buffer, or into scene target A when a post
    // effect is on (or r_post_process_backbuffer asks for it); the effects
    // then pass the picture between the scene targets, the last one into the
    // back buffer. Overlays are drawn between the device scene's begin and end.
    void beginFrame();
    void applyPostEffects();
    void beginDeviceScene();
    void endDeviceScene();
    // Shows the last scene picture (scene target A) again without drawing the
    // world; nothing while the frame draws into the back buffer.
    void presentSceneTarget();
    // Binds the picture shown by presentSceneTarget to the sampler stage;
    // nothing before the first one.
    void bindSceneTexture(int stage);
    // While something on screen reads the scene picture (a unit under the
    // distortion), every frame is drawn into scene target A so that there is
    // a picture of this frame to bind. Counted: each add has its remove.
    void addScenePictureReader() { ++scenePictureReaders; }
    void removeScenePictureReader() { --scenePictureReaders; }
    void present();

    // The world environment's passes, each switched by its render flag.
    void renderSky();
    void renderTerrain();
    void renderStaticMeshes();
    void renderTrees();
    void updateGlare();
    void renderGlare();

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
    CTextureManager* getTextures() const { return textures; }
    CShaderManager* getShaders() const { return shaders; }
    CShadowBatch* getShadows() const { return shadows; }
    CSplash* getSplash() const { return splash; }
    CFontManager* getFonts() const { return fonts; }
    CTerrain* getTerrain() const { return terrain; }
    CTerrainGrass* getGrass() const { return grass; }
    CSky* getSky() const { return sky; }
    CAtmosphere* getAtmosphere() const { return atmosphere; }
    CForest* getForest() const { return forest; }
    StaticMeshManager* getStaticMeshes() const { return staticMeshes; }
    Glare* getGlare() const { return glare; }
    CModelManager* getModels() const { return models; }
    CPVS* getPVS() const { return pvs; }
    CParticleManager* getParticles() const { return particles; }
    ScreenManager* getScreens() const { return screens; }
    // Free texture memory in bytes, which chooses the texture quality level.
    int64_t getAvailableTextureMemory() const;
    CVariableDictionary* getVariables() const { return variables; }
    IOManager* getInput() const { return input; }
    // The registry of the data files a level uses; installed by the registry
    // itself (the game object), never deleted by the engine.
    CUsedFileRegistry* getUsedFiles() const { return usedFiles; }
    void setUsedFiles(CUsedFileRegistry* registry) { usedFiles = registry; }
    TRenderContext* getRenderContext() const { return renderContext; }
    HWND getWindow() const { return window; }
    CMatrixStack& getMatrixStack() { return matrixStack; }
    CRenderTexture* getSceneTargetA() const { return sceneTargetA; }
    CRenderTexture* getSceneTargetB() const { return sceneTargetB; }
    CBackBufferTarget* getBackBufferTarget() const { return backBufferTarget; }
    CRenderTarget* getCurrentTarget() const { return currentTarget; }
    CMotionBlur* getMotionBlur() const { return motionBlur; }
    CShaderPostEffect* getBlackAndWhite() const { return blackAndWhite; }
    const std::set<CPostEffect*>& getActiveEffects() const { return activeEffects; }

    bool mustExit = false;
    // Set by the level editor when it starts.
    bool inEditor = false;
    // Game time never runs backwards: a negative (or not-a-number) scale
    // stops it.
    void setTimeScale(float value) { timeScale = value > 0.0f ? value : 0.0f; }
    float getTimeScale() const { return timeScale; }
    // r_blur: switching the motion blur on starts its accumulation afresh.
    void setBlur(bool on);
    bool getBlur() const;

    // Localised texts. The table is filled from "messages.xml" files: a text
    // is taken from a "locale" block of the configured locale or of "uk"; a
    // later definition of an id replaces the earlier one.
    //
    // The path's file in the configured locale's sub-folder of its folder
    // when that exists, else in the "uk" sub-folder, else the path itself.
    std::string getLocalizedFileName(const std::string& path) const;
    // Reads the localised variant of folder + "/messages.xml"; nothing for an
    // empty folder or a missing file. Files outside the data folder are
    // refused with a logged error.
    void loadMessages(const std::string& folder);
    // Keys are named in Spanish under the "es" locale, in English under any
    // other.
    void applyLocaleToInput();
    void clearTexts();
    // The text of `id`, empty when it is not defined. A text "*" names a group
    // whose members are the ids id_<digit>...: one of them is chosen at random.
    // Each parameter replaces the next '$'. `chosenId` (may be null) receives
    // the id of the text finally used.
    std::string getText(const std::string& id, const std::vector<std::string>& parameters = {},
                        std::string* chosenId = nullptr) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

private:
    using TTexts = std::map<std::string, std::string>;

    CEngine();
    virtual ~CEngine();

    void createManagers();
    void createFrameTargets();
    void startInput();
    void readQualityLevels();
    // The engine variables in their fixed order.
    void registerVariables();
    void startText(const std::string& id);
    // Forgets a half-read text and leaves every locale block.
    void endTextReading();
    // A member of the group, chosen with the game's random sequence; end()
    // when the group has none.
    TTexts::const_iterator chooseGroupMember(const std::string& group) const;
    // The handlers of level.xml's own elements; false for any other element.
    bool startLevelElement(const std::string& name, const CXMLAttributes& attributes);
    void startLevel(const CXMLAttributes& attributes);
    void startTexture(const CXMLAttributes& attributes);
    void startAtmosphere(const CXMLAttributes& attributes);
    void startUIColors(const CXMLAttributes& attributes);

    static CEngine* engine;

    GameConfig* config = nullptr;
    CTerrain* terrain = nullptr;
    CTerrainGrass* grass = nullptr;
    CSky* sky = nullptr;
    CAtmosphere* atmosphere = nullptr;
    CForest* forest = nullptr;
    StaticMeshManager* staticMeshes = nullptr;
    Glare* glare = nullptr;
    CModelManager* models = nullptr;
    CPVS* pvs = nullptr;
    CParticleManager* particles = nullptr;
    CShadowBatch* shadows = nullptr;
    CShaderManager* shaders = nullptr;
    TRenderContext* renderContext = nullptr;
    CConsole* console = nullptr;
    CFontManager* fonts = nullptr;
    IOManager* input = nullptr;
    CTextureManager* textures = nullptr;
    CVariableDictionary* variables = nullptr;
    ScreenManager* screens = nullptr;
    CProgressObserver* progressObserver = nullptr;
    CSplash* splash = nullptr;
    CUsedFileRegistry* usedFiles = nullptr;
    CMotionBlur* motionBlur = nullptr;
    CShaderPostEffect* blackAndWhite = nullptr;
    CMatrixStack matrixStack;
    // What level.xml gave that no scenery object keeps (the unit shadows'
    // picture, the loading picture, the named textures), as read, so that
    // the level editor's save writes it back.
    struct TLevelTexture {
        std::string name;
        std::string file;
    };
    std::string levelUnitShadows;
    std::string levelSplash;
    std::vector<TLevelTexture> levelTextures;
    // Sky texture title to its path.
    std::map<std::string, std::string> skyTextures;
    // Text id to text, in byte-wise id order (groups rely on it).
    TTexts texts;
    // The text element being read and its character data so far.
    std::string currentTextId;
    std::string textBuffer;
    // Inside a locale block whose texts are taken.
    bool readingLocale = false;
    float timeScale = 1.0f;
    std::map<std::string, std::vector<CTexture*>> textureCategories;
    std::vector<CManagedResource*> managedResources;
    CRenderTexture* sceneTargetA = nullptr;
    CRenderTexture* sceneTargetB = nullptr;
    // What presentSceneTarget showed last, and what the frame draws into.
    CRenderTexture* presentSource = nullptr;
    CRenderTarget* currentTarget = nullptr;
    int scenePictureReaders = 0;
    CBackBufferTarget* backBufferTarget = nullptr;
    // Run in the order of the set: a fixed order for the life of the effects.
    std::set<CPostEffect*> activeEffects;
    HWND window = nullptr;
};
