#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/UsedFileRegistry.h"
#include "engine/app/GameConfig.h"
#include "engine/math/Color.h"
#include "engine/support/XMLParser.h"
#include "game/CameraWorld.h"
#include "game/script/CodeOrigin.h"
#include "game/states/GameStateStack.h"
#include "net/NetManager.h"
#include "platform/WinTypes.h"

class CAnimEffectManager;
class CAnimatedMeshManager;
class CArmyManager;
class CUnitCameraTargets;
class CCollisionGrid;
class CCollisionShape;
class CComboManager;
class CSpatialElem;
struct TRenderContext;
class CCompass;
class CEventDispatcher;
class CImpactTable;
class CItemManager;
class CKillingParticleSystem;
class CLuaCodeParser;
class CMagicManager;
class CMissionManager;
class CModelInstance;
class CNamedEffects;
class CNetSession;
class CObjectWatchRegistry;
class CProjectileManager;
class CSavedGame;
class CPropManager;
class CScripter;
class CSequencer;
class CShortcutManager;
class CSoundDefinition;
class CSoundManager;
class CEffect3D;
class CTrackerWorld;
class CParticleInstance;
class CTexture;
class CUnitGrid;
class CUnitInstance;
struct TArmySide;
class CUnitOrders;
class CVolumeManager;
class CWaypointManager;
struct TInputActions;
struct TPoint;

// The option values that other subsystems read through the game (units,
// projectiles, saved games, the server ...). Each is a game variable (see
// CGame::init); the defaults are the variables' defaults.
struct TGameOptions {
    bool compressSavedGames = false;
    TColor scanningFriendlyUnits{116.0f / 255.0f, 112.0f / 255.0f, 81.0f / 255.0f, 1.0f};
    TColor selectedFriendlyUnits{241.0f / 255.0f, 234.0f / 255.0f, 171.0f / 255.0f, 1.0f};
    TColor scanningEnemyUnits{1.0f, 127.0f / 255.0f, 127.0f / 255.0f, 1.0f};
    TColor selectedEnemyUnit{1.0f, 0.0f, 0.0f, 1.0f};
    bool animateSkeletons = true;
    float distanceToSearchRiders = 20.0f;
    int compressThresholdData = 100;
    float frontYawOffset = 0.0f;
    float playersMaxAutofaceDistance = 20.0f;
    float playersRotationThreshold = 0.05235988f; // 3 degrees
    float projectileCheckEnemiesRadius = 4.0f;
    int savedGameScreenshotWidth = 200;
    float playerLodBias = 1.0f;
    float damagePointsPerExtraDamageLevel = 15.0f;
    bool showHitDetails = false;
    float formationScaleUpperLimit = 7.0f;
    // A peer silent this long, or leaving a block unfinished or what is sent
    // him untaken, has gone: long enough for a machine whose frames stall
    // under load (a screenshot of a busy machine can take a dozen seconds).
    float netTimeoutIntegrity = 30.0f;
    float stopTimeWhenHitUnit = 0.1f;
    float lifeTimeOfHitFriction = 0.75f;
};

// The engine's game time, which the frame advances and a game status sets;
// 0 while the engine has no render context.
float engineGameTime();
// The game time the last frame advanced by; 0 likewise.
float engineGameStep();

// The process-wide game object, created by the application right after the
// engine (createInstance) and deleted by its close step before the engine
// (destroyInstance). It owns the game-side managers, the network session and
// the game-state stack, holds the game's option variables, is the registry
// of the data files a level uses (its answers come from the network session)
// and the camera controllers' view of the world.
//
// The managers exist from init on; before that every manager accessor answers
// null.
class CGame : public CXMLParser, public CUsedFileRegistry, public CCameraWorld {
public:
    static void createInstance();
    static void destroyInstance();
    static CGame* instance() { return game; }

    // Creates the managers in their fixed order and registers the option
    // variables; called once by device initialisation, before the Lua
    // bindings are registered. The window goes to the sound manager.
    void init(HWND window);

    // Managers.
    CEventDispatcher* getEventDispatcher() const { return eventDispatcher; }
    CMissionManager* getMissionManager() const { return missionManager; }
    CObjectWatchRegistry* getObjectWatchRegistry() const { return watchRegistry; }
    CScripter* getScripter() const { return scripter; }
    CArmyManager* getArmyManager() const { return armyManager; }
    CNetSession* getSession() const { return session; }
    CNetManager* getNetManager() const { return netManager; }
    CGameStateStack& getStateStack() { return *stateStack; }
    CSoundManager* getSoundManager() const { return soundManager; }
    CCollisionGrid* getCollisionGrid() const { return collisionGrid; }
    CWaypointManager* getWaypointManager() const { return waypointManager; }
    // What trackers read of the level; null leaves them the game's own world
    // (CTrackerWorld::current). The level editor and tests install theirs.
    CTrackerWorld* getTrackerWorld() const { return trackerWorld; }
    void setTrackerWorld(CTrackerWorld* world) { trackerWorld = world; }
    CVolumeManager* getVolumeManager() const { return volumeManager; }
    CItemManager* getItemManager() const { return itemManager; }
    CProjectileManager* getProjectileManager() const { return projectileManager; }
    CAnimatedMeshManager* getAnimatedMeshManager() const { return animatedMeshManager; }
    CNamedEffects* getNamedEffects() const { return namedEffects; }
    CCompass* getCompass() const { return compass; }
    CUnitOrders* getUnitOrders() const { return unitOrders; }
    CPropManager* getPropManager() const { return propManager; }
    CAnimEffectManager* getAnimEffectManager() const { return animEffectManager; }
    CComboManager* getComboManager() const { return comboManager; }
    CImpactTable* getImpactTable() const { return impactTable; }
    CMagicManager* getMagicManager() const { return magicManager; }
    CShortcutManager* getShortcutManager() const { return shortcutManager; }
    const TGameOptions& getOptions() const { return options; }

    // The sequencer of the state on top of the stack; null when that state
    // runs none or no state is stacked.
    CSequencer* getSequencer() const;
    // The unit this machine's player controls: his user id, his player
    // record, its unit id, the army's unit; null when a step yields nothing.
    CUnitInstance* getPlayerUnit() const;
    // A new instance of the named skinned model. A model only registered by
    // the logic has its definition file read first; null, after a warning,
    // when the name is neither loaded nor registered.
    CModelInstance* getNewModelInstance(const std::string& name);
    bool isClient() const;
    // A particle system left burning on a fixed spot until its particles are
    // gone; the sequencer of the top state runs it. Null when the system is
    // not defined (its action ends at its first update) or no state runs a
    // sequencer (nothing is made then).
    CParticleInstance* launchFixedParticles(const std::string& systemName, const TPoint& position);
    // The army manager's unit grid; null before the managers exist.
    CUnitGrid* getUnitGrid() const;
    // The army manager's side records, in list order; empty before the
    // managers exist.
    const std::vector<TArmySide>& getSides() const;
    // The emblem held by the first side record with that id; null when no
    // record has it or it holds none.
    CTexture* getSideById(int32_t id) const;
    // Whether some player of the session controls the unit, or the unit
    // that rides it (a vehicle answers for its rider).
    bool isPlayerUnit(const CUnitInstance* unit) const;

    // Ground placement and the collision grid. Elements are placed objects;
    // their support is the walkable shape they stand on (null: the terrain).
    void registerInCollisionGrid(CCollisionShape* shape);
    // Sets the element on the terrain or, unless it ignores supports, on the
    // highest walkable shape under it, which becomes its support.
    void placeOnGround(CSpatialElem& element);
    // After the element moved: whether its grid cell changed; its height
    // follows the terrain or its support, whichever is higher.
    bool updateElemPosition(CSpatialElem& element);
    // updateElemPosition, then the unit's volume events.
    bool updateUnitPosition(CUnitInstance& unit, std::string& lastVolumeName);
    // The enter and exit events of the enabled shapes in the unit's cell:
    // items start being picked; other shapes queue their
    // "on_collision_<enter|exit>_<name>" Lua hook with the unit and dispatch
    // "VOL_<0|1>_<name>_<squadron>" and then the same without the squadron.
    void checkUnitVolumes(CUnitInstance& unit, std::string& lastVolumeName);
    // The higher of the terrain and the element's support under it.
    float getGroundHeight(const CSpatialElem& element) const;
    // The same; `onSupport` tells whether the support is strictly higher.
    float getGroundHeightAndSupport(const CSpatialElem& element, bool& onSupport) const;
    // The grid's test of the element's last step (the id hit or -1); an
    // element that ended it at or below the terrain is lifted onto it and
    // the answer is -3.
    int testMoveCollision(CSpatialElem& element);
    // The grid cell under the element, its shapes and the element's support.
    void drawCollisionDebug(TRenderContext& context, const CSpatialElem& element);

    // The camera controllers' view of the world.
    float getGroundHeight(const TPoint& point) const override;
    float getTerrainHeight(const TPoint& point) const override;
    int intersectSegment(CSpatialElem& probe) const override;

    // Installs a new session (not null), deleting the current one, and arms
    // its send timer with the game's net rate before starting it.
    void setSession(CNetSession* newSession);

    // The used-file registry's answers, from the network session.
    int getFileSize(const std::string& path) override;
    bool requestFile(const std::string& path) override;
    // The level CRC: the 32-bit sum of the CRCs of the used files, each
    // computed first when still unknown.
    void computeLevelCrc();
    int getLevelCrc() const { return levelCrc; }

    // Sounds. playSound returns the definition found, played only while
    // sound is enabled; play3DSound returns what plays, null when sound is
    // off, out of reach or the name is unknown (logged); the sound follows
    // the object when its kind does.
    CSoundDefinition* playSound(const std::string& name, int variant);
    CEffect3D* play3DSound(const std::string& name, CSpatialElem& object, int variant);

    // Saved games. The folder of the numbered slots and of the game's own
    // restart point ("data/SavedGames/"), ending with a separator; it must
    // lie inside the game's folder.
    static constexpr const char* kSavedGamesFolder = "data/SavedGames/";
    const std::string& getSavedGamesFolder() const { return savedGamesFolder; }
    void setSavedGamesFolder(const std::string& folder);
    // The restart point of the level being played, saved when it was launched.
    CSavedGame* getOwnSavedGame() const { return ownSavedGame; }
    // Loads the restart point back and tells every player that the level
    // restarted; a level change (requestLevelChange).
    void resetLevel();
    // Level changes (the restart, a loaded game, another level) go through
    // the state stack's gate: carried out at once, or at the frame's safe
    // point when asked for inside a hook or the frame's update, so that no
    // operation under way loses its objects. At once before init.
    void requestLevelChange(std::function<void()> change);
    // The gate; null before init.
    CLevelChangeGate* getLevelChanges() const;
    // Stores the scripts' l_max_chapter as the restart point's furthest
    // chapter and saves the restart point.
    void saveMaxChapter();

    // Lua text the game formats or passes on, run through the scripter under
    // an empty chunk name (the text names itself in error reports); errors
    // are reported by the scripter. runScriptf cuts its text at 1023
    // characters. runScriptFile runs name + ".lua".
    void runScriptf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void runScript(const std::string& code);
    void runScriptFile(const std::string& name);
    // On a network client the text goes to the server; elsewhere it runs here.
    void runOnServer(const std::string& code);

    // Variables by name for the screens that show and edit them: the
    // engine's variables first, Lua globals (and "#getter#setter" accessors)
    // otherwise. A string variable's text comes without its quotes.
    bool variableExists(const std::string& name) const;
    std::string getVariableAsText(const std::string& name);
    void setVariableFromText(const std::string& name, const std::string& text);

    // Progress texts of data errors found while loading, cut to 1023
    // characters.
    void reportf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The rules scripts' names (see scanRulesScripts).
    std::vector<std::string>& getRulesNames() { return rulesNames; }
    const std::string& getLevelFolder() const { return levelFolder; }

    // Level logic: the base logic ("data/base/logic.xml", when `withBase`)
    // and then the folder's own logic.xml, read with the game as reader.
    // `folder` ends with a separator. Answers whether the level's own file
    // was read.
    bool loadLevelLogic(const std::string& folder, bool withBase);
    // Empties the game's per-level managers and the engine's level before the
    // base data is read.
    void resetLevelData();
    // The folder's index.xml, through the level catalogue, becomes the
    // current level description (a bare one, named after the folder, when
    // the file is missing). `folder` ends with a separator.
    void readLevelDescription(const std::string& folder);
    // The include and register_model elements of the last logic file read:
    // (element name, file name after the level prefix was replaced), in file
    // order.
    using TLogicInclude = std::pair<std::string, std::string>;
    const std::vector<TLogicInclude>& getLogicIncludes() const { return logicIncludes; }
    // Writes the folder's index.xml (the current level description) and
    // logic.xml (the includes of the last logic read, then the level
    // objects' sections). A file that cannot be written is left as it was.
    // `folder` ends with a separator.
    void saveLevelLogic(const std::string& folder);
    // Lays the collision grid over the terrain, builds the obstacles of the
    // static meshes and of the wall and bot-limiter waypoints, and registers
    // every collidable object of the level in the grid.
    void registerCollisions();
    // The obstacles the game built itself, owned by it.
    const std::vector<std::unique_ptr<CCollisionShape>>& getCollisionShapes() const { return shapes; }
    // Switches the placed static meshes of that name on or off, and with them
    // the obstacles of that name the game built (their outlines, a wall).
    void enableMeshes(const std::string& name, bool on);

    // The sections of logic files and game statuses handed whole to a
    // manager: from the section's start tag to its end tag every element and
    // text goes to its reader alone. Filled once by init.
    void registerStatusSectionReaders();
    // The reader registered for the element name, or null.
    CXMLParser* findStatusSectionReader(const std::string& name) const;

    // Data files read into the game's tables, for the logic's includes and
    // the Lua functions. A missing or malformed file leaves the tables as
    // they were and answers false; names outside the game folder are refused.
    bool loadMagicFile(const std::string& file);
    // The magic tables become those of the file alone.
    bool reloadMagicFile(const std::string& file);
    bool loadComboTableFile(const std::string& file);
    bool loadImpactFile(const std::string& file);
    bool loadShortcutFile(const std::string& file);

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

    // The game-status document: the whole state of the running level as one
    // XML text, every manager writing its own section (most as Lua code that
    // rebuilds its objects). Saved games, the server's status for joining
    // clients, session traces and the level's own backup use it.
    //
    // Sections come in a fixed order, and readers rely on it: waypoints;
    // armies; the units' and squadrons' status; missions; the top state's
    // sequencer; the killing-particle systems; projectiles; items; named
    // effects; ambient sounds; animated meshes; the compass; the top state's
    // own status; the camera; the player's unit; the game's Lua variables;
    // the engine variables. A "lua_code" section runs when its element ends,
    // in document order, so it may name any unit, squadron, waypoint or
    // mission an earlier section rebuilt, but nothing a later one brings
    // back. A reader may assume the level is loaded and the world state the
    // document rebuilds was reset when the root element opened; it must not
    // assume a section it does not own is present (older documents and other
    // programs' statuses leave sections out). A new section goes where what
    // it names is already back, and its reader is registered under its
    // element's name (registerStatusSectionReaders).
    //
    // Writes the document; compressed, the text becomes one "COMP" blob (open
    // the stream in binary mode). False when the scripts' `game` table is too
    // large to write (the document then lacks it and must not be kept).
    bool writeGameStatus(std::ostream& stream, bool compress);
    // Reads a document written by writeGameStatus, compressed or not, into
    // the level already loaded: the world state the document rebuilds is
    // reset first, then every section goes to its reader. False, after a
    // logged error and with the game untouched, when the blob is damaged, the
    // text is not well formed or the status belongs to another level (same
    // program version, other level CRC).
    bool loadGameStatus(std::istream& stream);
    // A status a server sent this client (or a recording's first status):
    // loadGameStatus with its code read as the server's status text, within one
    // budget for all its sections, the game screen's part queued later included.
    bool loadServerGameStatus(std::istream& stream);
    // The file, opened in binary mode, through loadGameStatus; false, with
    // "Cannot open game status '<path>'", when it cannot be opened.
    bool openGameStatus(const std::string& path);

    // Killing-particle systems by id: each registers itself while it lives
    // (the game does not own them). Id -1 takes the next id and moves it on.
    void addKillingParticleSystem(CKillingParticleSystem* system, int id);
    // Null when no system has the id.
    CKillingParticleSystem* getKillingParticleSystem(int id) const;
    void removeKillingParticleSystem(CKillingParticleSystem* system);
    const std::map<int, CKillingParticleSystem*>& getKillingParticleSystems() const { return killingParticleSystems; }
    int getNextKillingParticleId() const { return nextKillingParticleId; }
    // Gives the players back the units they control after a status is read.
    void restorePlayerControl();
    // The description of the level being played, read from its index.xml
    // when its logic loads.
    const CLevelDescription* getCurrentLevelDescription() const { return currentLevelDescription; }
    // The level editor's edit of the description: a copy replaces it
    // (nothing before init).
    void setCurrentLevelDescription(const CLevelDescription& description);
    // The current level's chapter in its campaign; -1 for a level outside
    // any campaign (also before init), which does not wait for a key once
    // loaded.
    int getLevelChapter() const { return currentLevelDescription ? currentLevelDescription->chapter : -1; }
    float getCollisionAperture() const { return collisionAperture; }
    const TInputActions* getInputActions() const { return inputActions; }
    void setInputActions(const TInputActions* actions) { inputActions = actions; }
    const TInputActions* getPlayerInput() const override { return inputActions; }
    // The unit this machine's player controls, as the follow cameras see it.
    CCameraTarget* getLocalPlayerUnit() const override;

    // What saving the configuration takes from the running game: the sound
    // manager's volumes and the scan-camera height offsets.
    TConfigLiveValues getConfigLiveValues() const;

    // Accessor variables.
    void setNetRate(float rate);
    float getNetRate() const { return netRate; }
    void setUserName(std::string name);
    std::string getUserName() const;
    void setHintMessage(std::string text) { hintMessage = std::move(text); }
    std::string getHintMessage() const { return hintMessage; }
    void setCanControlPlayer(bool can) { canControlPlayer = can; }
    bool getCanControlPlayer() const { return canControlPlayer; }
    float getPlayerLife() const;

    // Game flags, also game variables.
    bool inCinematic = false;
    bool cinematicSkipped = false;
    bool updateDataFromServers = false;
    bool freezeUnits = false;
    bool collisionsUnits = true;
    bool canPushUnits = true;
    bool canCommandTroops = true;
    bool netHelpers = false;
    bool godMode = false;
    bool stopGameOnUiOptions = true;
    int dropItemsPercentage = 0;

protected:
    CGame();
    virtual ~CGame();

private:
    void createManagers(HWND window);
    void restartLevel();
    // A logic file read with the game as reader, from a clean section state.
    bool parseLogicFile(const std::string& path);
    // The handling of each logic element by its name (the root element, the
    // includes); names it does not know are ignored.
    void handleLogicElement(const std::string& name, const std::string& fileName, const CXMLAttributes& attributes);
    void includeModels(const std::string& index);
    void registerModel(const std::string& fileName);
    void registerMeshObstacles();
    void registerWaypointObstacles();
    // The loading picture the current level description names, on the splash.
    void showLoadingPicture();
    void keepLoadingPicture();
    void registerVariables();
    bool writeStatusDocument(std::ostream& stream);
    // The game's own elements of a game-status document; false for others.
    bool startStatusElement(const std::string& name, const CXMLAttributes& attributes);
    void startGameStatus(const CXMLAttributes& attributes);
    void resetForGameStatus();
    void finishGameStatus();

    static CGame* game;

    CPropManager* propManager = nullptr;
    CWaypointManager* waypointManager = nullptr;
    CMissionManager* missionManager = nullptr;
    CEventDispatcher* eventDispatcher = nullptr;
    CObjectWatchRegistry* watchRegistry = nullptr;
    CVolumeManager* volumeManager = nullptr;
    CScripter* scripter = nullptr;
    CCollisionGrid* collisionGrid = nullptr;
    CArmyManager* armyManager = nullptr;
    CUnitCameraTargets* cameraTargets = nullptr;
    CItemManager* itemManager = nullptr;
    CNetSession* session = nullptr;
    CNetManager* netManager = nullptr;
    CAnimEffectManager* animEffectManager = nullptr;
    CComboManager* comboManager = nullptr;
    CGameStateStack* stateStack = nullptr;
    CAnimatedMeshManager* animatedMeshManager = nullptr;
    CSoundManager* soundManager = nullptr;
    CProjectileManager* projectileManager = nullptr;
    CNamedEffects* namedEffects = nullptr;
    CCompass* compass = nullptr;
    CUnitOrders* unitOrders = nullptr;

    std::map<std::string, CXMLParser*> statusSectionReaders;
    // The game screen's part of a status ("game_state"), and its code read
    // while no playing state was on top, queued once the status is read.
    std::unique_ptr<CLuaCodeParser> gameStateReader;
    std::unique_ptr<CLuaCodeParser> unitOrdersReader;
    std::unique_ptr<CLuaCodeParser> cameraReader;
    std::string pendingScreenCode;
    ECodeOrigin pendingScreenOrigin = ECodeOrigin::GAME;
    std::map<int, CKillingParticleSystem*> killingParticleSystems;
    int nextKillingParticleId = 0;
    // The system whose particles a game status is giving back; null outside
    // a "killing_particle_system" element or for an id nobody holds.
    CKillingParticleSystem* readingSystem = nullptr;
    // The status being read belongs to another level.
    bool statusRefused = false;
    CSavedGame* ownSavedGame = nullptr;
    std::string savedGamesFolder = kSavedGamesFolder;
    CImpactTable* impactTable = nullptr;
    CLevelDescription* currentLevelDescription = nullptr;
    CMagicManager* magicManager = nullptr;
    CShortcutManager* shortcutManager = nullptr;
    // The section being read: its reader, and how deep inside it the reader
    // is (the section's own element counts 1).
    CXMLParser* sectionReader = nullptr;
    int sectionDepth = 0;
    std::vector<std::unique_ptr<CCollisionShape>> shapes;

    CTrackerWorld* trackerWorld = nullptr;
    int levelCrc = 0;
    const TInputActions* inputActions = nullptr;
    std::string levelFolder;
    std::vector<TLogicInclude> logicIncludes;
    bool canControlPlayer = true;
    float netRate = 10.0f;
    float collisionAperture = 130.0f;
    std::string hintMessage;
    TGameOptions options;
    std::vector<std::string> rulesNames;
};
