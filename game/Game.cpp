/*
 * Owns the game's managers, the state stack and the network session, and answers questions that
 * need several of them at once. createInstance() makes the object, and init() must then build the
 * managers. Lookups of the local player's unit go from the session's player entry to the army's
 * unit table, while sequencer requests go to the state on top of the stack.
 */
#include "game/Game.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "engine/Engine/Engine.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/math/CollisionShape.h"
#include "engine/support/FileEntries.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitCameraTargets.h"
#include "game/items/PropManager.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/combat/ComboManager.h"
#include "game/combat/ImpactTable.h"
#include "game/items/ItemManager.h"
#include "game/combat/MagicManager.h"
#include "game/combat/ProjectileManager.h"
#include "game/orders/UnitOrders.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "game/level/MissionManager.h"
#include "game/level/SavedGame.h"
#include "game/script/EventDispatcher.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/FixedLocTracker.h"
#include "media/SoundManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/effects/AnimEffectManager.h"
#include "models/effects/NamedEffects.h"
#include "net/LuaCodeParser.h"
#include "net/NetSession.h"
#include "ui/Compass.h"
#include "ui/ShortcutManager.h"

CGame* CGame::game = nullptr;

namespace {

const TRenderContext* engineContext()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getRenderContext() : nullptr;
}

} // namespace

float engineGameTime()
{
    const TRenderContext* context = engineContext();
    return context ? context->gameTime : 0.0f;
}

float engineGameStep()
{
    const TRenderContext* context = engineContext();
    return context ? context->gameStep : 0.0f;
}

namespace {

// Texts formatted for scripts and reports are cut to this many characters.
constexpr size_t kFormatBufferSize = 1024;

GameConfig* configuration()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getConfig() : nullptr;
}

// Nulling matters during teardown: a getter such as getUnitGrid() that is called later finds null
// instead of a deleted object. The pointer still holds the old address while the destructor itself
// runs.
template <typename T>
void deleteAndNull(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

} // namespace

void CGame::createInstance()
{
    if (!game)
        game = new CGame();
}

void CGame::destroyInstance()
{
    if (!game)
        return;
    // The static pointer is cleared only after the delete, so destructors run from here can still
    // reach the game through it.
    delete game;
    game = nullptr;
}

CGame::CGame() = default;

CGame::~CGame()
{
    inputActions = nullptr;
    deleteAndNull(ownSavedGame);
    statusSectionReaders.clear();
    sectionReader = nullptr;
    deleteAndNull(currentLevelDescription);
    deleteAndNull(unitOrders);
    deleteAndNull(compass);
    deleteAndNull(namedEffects);
    deleteAndNull(animatedMeshManager);
    deleteAndNull(projectileManager);
    deleteAndNull(itemManager);
    shapes.clear();
    deleteAndNull(shortcutManager);
    deleteAndNull(magicManager);
    deleteAndNull(impactTable);
    deleteAndNull(comboManager);
    deleteAndNull(animEffectManager);
    deleteAndNull(collisionGrid);
    // A different manager made current meanwhile is left in place. Otherwise the pointer is
    // cleared before the delete, so current() does not hand out a dead manager.
    if (CArmyManager::current() == armyManager)
        CArmyManager::setCurrent(nullptr);
    // Built on a reference to the army manager, so it goes first.
    deleteAndNull(cameraTargets);
    deleteAndNull(armyManager);
    deleteAndNull(soundManager);
    deleteAndNull(scripter);
    // The states go before the dispatcher and the watch registry, so that
    // their receivers and watchers can still unregister.
    deleteAndNull(stateStack);
    deleteAndNull(missionManager);
    deleteAndNull(eventDispatcher);
    deleteAndNull(watchRegistry);
    deleteAndNull(volumeManager);
    deleteAndNull(waypointManager);
    deleteAndNull(propManager);
    deleteAndNull(netManager);
    deleteAndNull(session);
}

void CGame::init(HWND window)
{
    createManagers(window);
    registerStatusSectionReaders();
    soundManager->initialize();
    if (const GameConfig* config = configuration())
        soundManager->setVolumes(config->volume, config->volume_voices);
    registerVariables();
}

// The managers of later subsystems join this order where they stand in it.
void CGame::createManagers(HWND window)
{
    propManager = new CPropManager();
    waypointManager = new CWaypointManager();
    missionManager = new CMissionManager();
    missionManager->setClock(engineGameTime);
    eventDispatcher = new CEventDispatcher();
    watchRegistry = new CObjectWatchRegistry();
    volumeManager = new CVolumeManager();
    scripter = new CScripter();
    collisionGrid = new CCollisionGrid();
    armyManager = new CArmyManager();
    CArmyManager::setCurrent(armyManager);
    // A kill mission in percentage mode weighs its victims by the army's
    // squadron: without it such a mission never ends.
    missionManager->setLivingPercentage([this](const std::string& name) {
        // Looked up at each call instead of captured: the destructor deletes the army manager
        // before the mission manager, and the null test covers that interval. The result is -1
        // when the squadron is unknown.
        const CSquadron* squadron = armyManager ? armyManager->findSquadron(name) : nullptr;
        return squadron ? squadron->getLivingPercentage() : -1;
    });
    cameraTargets = new CUnitCameraTargets(*armyManager);
    itemManager = new CItemManager();
    netManager = new CNetManager();
    session = new CLocalSession();
    session->setSendRate(netRate);
    animEffectManager = new CAnimEffectManager();
    comboManager = new CComboManager();
    stateStack = new CGameStateStack();
    animatedMeshManager = new CAnimatedMeshManager();
    soundManager = new CSoundManager(window);
    projectileManager = new CProjectileManager();
    namedEffects = new CNamedEffects();
    compass = new CCompass();
    unitOrders = new CUnitOrders();
    impactTable = new CImpactTable();
    currentLevelDescription = new CLevelDescription();
    magicManager = new CMagicManager();
    shortcutManager = new CShortcutManager();
    ownSavedGame = new CSavedGame(CSavedGame::kResetSlot);
}

// The answer changes with the stack: pushing or popping a state makes another state's sequencer
// the current one.
CSequencer* CGame::getSequencer() const
{
    if (!stateStack || stateStack->empty())
        return nullptr;
    return stateStack->top()->getSequencer();
}

CParticleInstance* CGame::launchFixedParticles(const std::string& systemName, const TPoint& position)
{
    CSequencer* sequencer = getSequencer();
    if (!sequencer) {
        logWarning("No sequencer runs to launch the particles '%s'", systemName.c_str());
        return nullptr;
    }
    auto action = std::make_unique<CTimedParticles>(systemName, new CFixedLocTracker(position));
    // Fetched before the move below, which leaves action empty.
    CParticleInstance* instance = action->get_particle_instance();
    // No duration: the effect lasts until its particles are gone.
    sequencer->addAction(std::move(action), 0.0f, 0.0f);
    return instance;
}

// Follows own user id, player entry and unit id in turn; -1 means no user or no unit. The result
// can also be null when the unit table has nothing for the id.
CUnitInstance* CGame::getPlayerUnit() const
{
    if (!session || !armyManager)
        return nullptr;
    const int userId = session->getOwnUserId();
    if (userId == -1)
        return nullptr;
    const TNetPlayer* player = session->getPlayer(userId);
    if (!player || player->unitId == -1)
        return nullptr;
    return armyManager->getUnit(player->unitId);
}

bool CGame::isClient() const
{
    return session && session->isClient();
}

CUnitGrid* CGame::getUnitGrid() const
{
    return armyManager ? &armyManager->getUnitGrid() : nullptr;
}

const std::vector<TArmySide>& CGame::getSides() const
{
    // Static, so the reference returned without an army manager stays valid.
    static const std::vector<TArmySide> noSides;
    return armyManager ? armyManager->getSides() : noSides;
}

// Matches on the side's id, not on its position in the list, and returns the emblem of the first
// match.
CTexture* CGame::getSideById(int32_t id) const
{
    for (const TArmySide& side : getSides())
        if (side.id == id)
            return side.emblemTexture;
    return nullptr;
}

CCameraTarget* CGame::getLocalPlayerUnit() const
{
    return cameraTargets ? cameraTargets->targetOf(getPlayerUnit()) : nullptr;
}

// The unit is looked up in the session by net id, rather than compared with getPlayerUnit(). A
// vehicle with id 7 ridden by unit 12 is therefore looked up as 12, and as 7 once nobody rides it.
bool CGame::isPlayerUnit(const CUnitInstance* unit) const
{
    // A vehicle is the player's while his unit rides it.
    if (unit && unit->get_rider())
        unit = unit->get_rider();
    return unit && session && session->findPlayerByUnit(unit->get_net_id()) != nullptr;
}

// Takes ownership of the new session and deletes the old one, so pointers to the old session end
// here. The argument must be neither null nor the session already held. The send rate is set
// before start().
void CGame::setSession(CNetSession* newSession)
{
    delete session;
    session = newSession;
    session->setSendRate(netRate);
    session->start();
}

int CGame::getFileSize(const std::string& path)
{
    return session ? session->getFileSize(path) : CUsedFileRegistry::getFileSize(path);
}

bool CGame::requestFile(const std::string& path)
{
    if (!session)
        return false;
    VFileEntries wanted;
    wanted.addFile(path);
    return session->downloadMissingFiles(wanted);
}

// Adds the checksums as unsigned 32-bit numbers, so the order of the files does not matter and
// overflow wraps: 0xFFFFFFFF plus 2 gives 1.
void CGame::computeLevelCrc()
{
    uint32_t sum = 0;
    for (TFileEntry& entry : getFileList().getEntries()) {
        // Zero stands for not computed yet, so known checksums are reused.
        if (entry.crc == 0)
            entry.computeCrc();
        sum += entry.crc;
    }
    levelCrc = int(sum);
}

// The definition is returned even when sounds are switched off or no context exists, so a non-null
// result does not mean that anything was played.
CSoundDefinition* CGame::playSound(const std::string& name, int variant)
{
    if (!soundManager)
        return nullptr;
    CSoundDefinition* definition = soundManager->findSound(name, variant);
    const TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    if (definition && context && context->s_enable_sounds)
        soundManager->playDefinition(*definition);
    return definition;
}

CEffect3D* CGame::play3DSound(const std::string& name, CSpatialElem& object, int variant)
{
    const TRenderContext* context = CEngine::instance() ? CEngine::instance()->getRenderContext() : nullptr;
    // Tested before the lookup, unlike in playSound(): with sounds off the result is null even for
    // a known name, and an unknown one is not logged.
    if (!soundManager || !context || !context->s_enable_sounds)
        return nullptr;
    CSoundDefinition* definition = soundManager->findSound(name, variant);
    if (!definition) {
        logWarning("Warn sound '%s' not exist", name.c_str());
        return nullptr;
    }
    return soundManager->play3D(*definition, object);
}

void CGame::reportf(const char* format, ...)
{
    char text[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    // The buffer size includes the terminator, so a longer text keeps its first 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep(text);
}

// Starts from the stored configuration, or a default one when there is none, then overwrites the
// volumes and the scan height offsets with the values in use now. Without a sound manager the
// stored volumes stay.
TConfigLiveValues CGame::getConfigLiveValues() const
{
    const GameConfig* config = configuration();
    TConfigLiveValues live(config ? *config : GameConfig());
    if (soundManager) {
        live.volume = soundManager->getVolume();
        live.volumeVoices = soundManager->getVoicesVolume();
    }
    const TCameraSettings& camera = getSettings();
    for (int kind = 0; kind < SCAN_KIND_COUNT; ++kind)
        live.scanHeightOffsets[kind] = camera.scanHeightOffsets[kind];
    return live;
}

// The rate is stored even without a session; createManagers() and setSession() pass it to the
// session they install.
void CGame::setNetRate(float rate)
{
    netRate = rate;
    if (session)
        session->setSendRate(rate);
}

// Without a configuration the name is dropped, and getUserName() returns an empty string.
void CGame::setUserName(std::string name)
{
    GameConfig* config = configuration();
    if (config && config->user_name != name)
        config->user_name = std::move(name);
}

std::string CGame::getUserName() const
{
    const GameConfig* config = configuration();
    return config ? config->user_name : std::string();
}

float CGame::getPlayerLife() const
{
    const CUnitInstance* unit = getPlayerUnit();
    return unit ? unit->getLife() : 0.0f;
}
