#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/InputActions.h"
#include "engine/support/Timer.h"
#include "game/army/MessageLog.h"
#include "game/army/PlayerTargetMarker.h"
#include "game/army/TargetSelector.h"
#include "game/combat/SpellKeyRecorder.h"
#include "game/states/GameState.h"

class CCamera;
class CUnitInstance;
namespace UI {
class CScreen;
} // namespace UI
class CWeaponController;

// "playing": the state in which a level is played. Entered as a new phase it
// starts the level (it pushes the level-loading state); left as a phase end
// it tears the level down. On top, it runs the game each frame: input,
// messages, the sequencer, the camera, then draws the world.
class CUnitInstance;

// Around the unit this machine's player controls, under r_collisions: a probe
// 20 units ahead along the camera's heading, the outline the unit stands on,
// and the nearest obstacle on the way to the probe with the point to steer by.
void drawUnitSteeringDebug(TRenderContext& context, const CUnitInstance& unit);

class CPlayingState : public CGameState, public CEngine::CProgressObserver {
public:
    static CPlayingState* create(const std::string& levelFolder, const std::string& savedGameFile);
    CPlayingState(std::string levelFolder, std::string savedGameFile);
    ~CPlayingState() override;

    bool isTimeStopped() const override { return updateCount == 0; }
    // While fast updates run, every frame steps by their step.
    void preUpdate(float& elapsed) override;
    // The "game_state" section: the statements that bring the game screen's
    // controls back.
    void writeState(std::ostream& stream) const override;
    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    void postRender(TRenderContext& context) override;
    void enter(bool kindChanged) override;
    void leave(bool kindChanged) override;
    void onSecondElapsed(float gameTime) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "playing"; }

    // The game messages' effects on the level.
    void onUnitPosition(const TUnitPositionMessage& message) override;
    void onChangeWeapon(const TChangeWeaponMessage& message) override;
    void onUnitHit(const TUnitHitMessage& message) override;
    void onUnitRemoved(int unitId) override;
    void onUnitVitalState(const TUnitVitalStateMessage& message) override;
    void onUnitEnemy(const TUnitEnemyMessage& message) override;
    void onUnitStatus(const CNetStatus& status) override;
    void onPlayerInput(const TPlayerInputMessage& message) override;
    void onConnectionLost() override { lostConnection = true; }
    // Leaves the level at the start of the next update, so a script asking
    // for it mid-frame finishes that frame first: back to the title, with
    // whatever menus the level was started from.
    void requestExit() { exitRequested = true; }
    void onServerTime(float serverTime) override;
    void onActionFlag(const TActionFlagMessage& message) override;
    void onAimOrder(const TAimOrderMessage& message) override;
    void onCastSpell(const TCastSpellMessage& message) override;
    void onRemoveTimedActions(const TRemoveTimedActionsMessage& message) override;
    // The server's pause covers the game (CRestoreResourcesState), unless
    // this machine's own options are open: then the pause shows once they
    // close. Game time stands still until the server resumes.
    void onServerPaused() override;
    void onServerResumed() override { serverPaused = false; }
    // The cover of the server's pause stepped aside (for the options): this
    // state waits for the resume itself.
    void awaitServerResume() { serverPaused = true; }
    void onResynchronise() override;
    void onChatMessage(const TChatMessage& message) override;
    void onItemStatus(const TItemStatus& status) override;
    void onKillingParticleSystem(const TKillingParticleMessage& message) override;
    void onPlayersAssigned() override;

    // Engine warnings while this state observes the engine.
    void step(const std::string& text) override;
    void progress(int, int) override {}

    // The debug overlay, drawn last by postRender: traffic and frame samples
    // for the profiler every frame, the frame rate under r_display_fps and,
    // under r_display_stats, the page chosen with Shift and 1 to 9 (0: the
    // game's state, 1: figures and timings, 2 to 6: a sequencer space, 7:
    // the debug panes, 8: the profiler's graphs).
    void drawDebugOverlay(TRenderContext& context);
    // One line of the overlay, formatted into at most 1023 characters and
    // shown as literal text.
    void printLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "Sequencer Space: <name>", then the space's listing line by line.
    void printSequencerSpace(const char* name, int space);
    // Where the overlay's lines go; the application's screen log unless set.
    using ScreenLog = std::function<void(const std::string& line)>;
    void setScreenLog(ScreenLog log) { screenLog = std::move(log); }
    // The overlay page shown, 0 to 8; one for the whole program, kept
    // from level to level.
    static int getDebugPage() { return debugPage; }
    static void setDebugPage(int page);
    // The screen of the overlay's page of controls, updated and drawn over
    // the game while that page shows; null otherwise.
    UI::CScreen* getStatisticsScreen() const { return statisticsScreen; }

    // The in-game screens, held by this state (never pushed), updated and
    // drawn by it. Each call removes the screen shown (deleted with the next
    // stack update) and shows the named one, unless the name is empty or
    // names the screen just removed: asking for the shown screen hides it.
    // While an options screen is shown the player's controls and the quick
    // keys rest, the cursor is free, and under l_stop_game_on_ui_options
    // game time stands still.
    void showGameUI(const std::string& name);
    void showGameOptions(const std::string& name);
    UI::CScreen* getGameScreen() const { return gameScreen; }
    UI::CScreen* getOptionsScreen() const { return optionsScreen; }

    const std::string& getLevelFolder() const { return levelFolder; }
    int getUpdateCount() const { return updateCount; }
    bool hasLostConnection() const { return lostConnection; }
    // While a state waits over the level (the key after its load), the
    // level's session goes on as in play: the peers' messages are taken in
    // and acted on, and a client says once a second of the clock that it is
    // there, since no second of game time passes to say it.
    void keepSessionWhileCovered();
    // Fast updates: a cinematic runs ahead as fast as frames are made, each
    // frame stepping by `step` seconds and drawing no scene.
    void setFastUpdates(bool on, float step);
    bool hasFastUpdates() const { return fastUpdates; }
    float getFastUpdateStep() const { return fastUpdateStep; }
    bool isExitRequested() const { return exitRequested; }
    // The server's last game time and its step from the one before; this
    // machine's game time when it arrived and how far the server was ahead.
    float getLastServerTime() const { return lastServerTime; }
    float getServerTimeStep() const { return serverTimeStep; }
    float getLocalTimeAtServerTime() const { return localTimeAtServerTime; }
    float getServerTimeLead() const { return serverTimeLead; }
    // The player whose input this machine shows (-1 none) and his last input.
    int getWatchedPlayerId() const { return watchedPlayerId; }
    void setWatchedPlayerId(int playerId) { watchedPlayerId = playerId; }
    const TInputActions& getRemoteInput() const { return remoteInput; }
    // The chat lines received, oldest first ("#<colour>#<text>"), for the
    // game screen's message history.
    const std::vector<std::string>& getChatLines() const { return chatLines; }
    // Whether this machine's unit is past the level's limits alarm, and the
    // limits value where it stood last.
    bool isOutsideLimits() const { return outsideLimits; }
    // The information lines shown at the top left: the user-information
    // channel's, and the network log's under show_info_messages.
    const CMessageLog& getMessageLog() const { return messageLog; }
    // Where the log is drawn on a back buffer of that size: the column that
    // the game screen keeps free between the squadron panels and compass on
    // the left and the side cards on the right, under the chat history and
    // above the chat line.
    static RECT getMessageLogArea(int width, int height);
    int getLimitLevel() const { return limitLevel; }

    // The local player's input of this frame: sent to the server on a client,
    // handed to this state's own input handler elsewhere; only when it
    // changed since the last one sent, or the view turned.
    void sendLocalInput(const TInputActions& current);
    // The player's unit in this frame's fight (nothing without one): the
    // target the facing control chooses becomes its enemy, and while its
    // weapon's action runs (a shot, a cast) aim orders go to it, at most
    // kAimOrdersPerSecond, toward the target or else the point the weapon
    // reaches along the camera's heading. A wizard's cast records the
    // directions pressed meanwhile: a sequence that names one of its spells
    // casts it.
    void updateCombatInput(const TInputActions& actions, const CCamera* camera);
    void sendAimOrder(CUnitInstance& unit);
    const CTargetSelector& getTargetSelector() const { return targetSelector; }
    // Where aim orders point while no target is chosen: shown at the
    // weapon's reach from the start of an action until its end, with the
    // enemy under it.
    const CPlayerTargetMarker& getTargetIndicator() const { return targetIndicator; }
    // The player's commands of this frame, unless the troops may not be
    // commanded (l_can_command_troops): the command buttons' Lua handlers
    // (the pressed button's, or else the first button that gets pressed),
    // the squad keys, and the unit orders, which drop a squadron that has
    // lost every unit and then run their frame.
    void updateCommands(const TInputActions& actions, float elapsed);

    // Queues "on_unit_starts_leaving_game_limits" when this machine's unit
    // reaches the level's limits alarm, then "on_unit_reenters_game_limits"
    // once it is back inside.
    void checkGameLimits();

    // A joined player whose unit falls is told so in the message log, once:
    // the level's hooks for a fallen player run on the server, not here.
    static constexpr const char* kUnitFallenText = "ID_UNIT_FALLEN";

private:
    // Watches the unit this machine's player leads, on a client.
    void tellOfFallenUnit();

    // A button that calls "on_button_down_", "on_hold_", "on_button_up_" and
    // "on_fast_click_" followed by its name (with a prefix in combinations).
    struct TCommandButton {
        int slot;
        std::string name;
        bool isAttack;
        double pressTime = 0.0;
        bool holdFired = false;
    };
    // A hold within this many seconds of the press is still a quick click.
    static constexpr double kFastClickSeconds = 0.2;
    // The squad keys '1' to '6' select the unit orders' slots 0 to 5; held
    // this long, a key stores the current squadron in its slot, and again
    // every such period while it stays down.
    static constexpr int kSquadKeys = 6;
    static constexpr double kSquadKeyHoldSeconds = 1.0;
    static constexpr uint8_t kNoSquadKey = 255;

    void updateCommandButtons(const TInputActions& actions);
    void processCommandButton(TCommandButton& button, const std::string& prefix, const TInputActions& actions);
    // While the orders scan and the command button is down, the attack
    // buttons call the handlers named with the command button's name first.
    void processCombinations(const TCommandButton& command, const TInputActions& actions);
    // Lets go of both active buttons without their release handlers.
    void dropActiveButtons();
    void updateSquadKeys();
    // The tracked key down: its press time once, then a store each period.
    void holdSquadKey(double now);
    // A key tracked and let go: selects its slot's squadron unless it was
    // held for a store.
    void releaseSquadKey(double now);
    // The first squad key down becomes the tracked one.
    void findSquadKey();
    // When the current squadron has no living unit left, the scan ends
    // without its callback, nothing stays selected, and the preview and its
    // turning stop.
    void dropLostSquadron();
    // Queues the handler with the unit orders' scan point and target.
    void queueScanCall(const std::string& handler);
    void chooseCameraController(TRenderContext& context);
    // The frame's update but for the screens' loading.
    void updatePlay(TRenderContext& context);
    void readPlayerControl(const TRenderContext& context);
    // The align flag of the input follows the aim button of the weapon of
    // the player's unit, and the follow camera's raised view its kind.
    void readWeaponAim(TInputActions& actions);
    void chooseEnemy(CUnitInstance& unit, CUnitInstance* target);
    void showTargetIndicator(const CWeaponController& weapon);
    void castRecordedSpell(CUnitInstance& wizard);
    // Under r_player_names: the names of the other players over their units.
    void drawPlayerNames(TRenderContext& context);
    // A campaign chapter rests behind its options screen: the world is not
    // drawn and the picture taken as the screen opened shows instead.
    bool showsFrozenPicture() const;
    // That picture over the whole screen, in black and white.
    void drawFrozenPicture(TRenderContext& context);
    // The quick-save, quick-load and swap-character keys, each handed to its
    // script hook when just pressed; true when the rest of the update is
    // skipped.
    bool runQuickKeys();
    void addChatLine(const std::string& line);
    // An options screen that stops the game pauses it for the peers too: a
    // server's players wait, a client's unit stands (the session's
    // gamePaused); closing it resumes the game for them. Both go on the
    // stream.
    void tellPeersOfPause();
    void coverServerPause();
    // A host that leaves its level tells its players before its link closes
    // (the player-leaves message with its own id), so that they can tell a
    // host who left from a lost connection.
    void tellPeersOfLeaving();
    void leaveToTitle();
    // Why a joined game ended, for the menus (net_get_last_error): the host
    // left when his record went before the link closed, else the
    // connection was lost.
    void reportLostServer();
    // A paused game passes no second of game time, so while it is paused a
    // client says it is there once a second of the clock: its server must
    // not take the pause for a lost player.
    void keepAliveWhilePaused();
    // The message log as the handler of the user-information channel and,
    // under show_info_messages, of the network log; removed with the level.
    void installLogHandlers();
    void removeLogHandlers();

    static constexpr float kAimOrdersPerSecond = 4.0f;
    static constexpr int kMessageLogLines = 20;
    static constexpr float kMessageLogLineTime = 5.0f;

    // Chat lines kept for the message history.
    static constexpr size_t kMaxChatLines = 100;

    void feedProfilerSeries(const TRenderContext& context);
    void readDebugPageKeys();
    void printStatePage(const TRenderContext& context);
    void printFiguresPage(TRenderContext& context);
    void printPlayerLines();
    // Shows the named screen of a page of controls in place of the one
    // shown; an empty name only hides. A name the screen files do not
    // define shows as a line of the overlay.
    void showStatisticsScreen(std::string name);
    void drawStatisticsScreen(TRenderContext& context);

    // Replaces `screen` as showGameUI tells.
    static void replaceScreen(UI::CScreen*& screen, const std::string& name);
    // The cursor and the controls follow whether an options screen is shown.
    void applyOptionsInput();
    // While the game_status key is held over the game screen the pointer is
    // free for its controls (the side cards' unit picker): the mouse neither
    // turns the view nor strikes, and letting go takes the pointer back.
    void holdPointerFree(IOManager& input);

    static int debugPage;
    ScreenLog screenLog;
    UI::CScreen* optionsScreen = nullptr;
    UI::CScreen* gameScreen = nullptr;
    UI::CScreen* statisticsScreen = nullptr;

    std::string levelFolder;
    std::string savedGameFile;
    int updateCount = 0;
    bool lostConnection = false;
    bool exitRequested = false;
    bool peersToldPaused = false;
    // The server paused the game and this state, not the cover, waits for
    // its resume.
    bool serverPaused = false;
    bool fastUpdates = false;
    float fastUpdateStep = 0.0f;
    bool skipNextUpdate = false;
    float lastServerTime = 0.0f;
    float serverTimeStep = 0.0f;
    float localTimeAtServerTime = 0.0f;
    float serverTimeLead = 0.0f;
    int watchedPlayerId = -1;
    TInputActions remoteInput;
    TInputActions lastSentInput;
    std::vector<TCommandButton> commandButtons;
    TCommandButton* activeCommandButton = nullptr;
    TCommandButton* activeAttackButton = nullptr;
    uint8_t squadKey = kNoSquadKey;
    bool squadKeyHeld = false;
    double squadKeyPressTime = 0.0;
    std::vector<std::string> chatLines;
    CMessageLog messageLog{kMessageLogLines, kMessageLogLineTime};
    bool logHandlersInstalled = false;
    bool outsideLimits = false;
    // The living unit this machine's player led at the last update; -1 for none.
    int ledUnitId = -1;
    int limitLevel = 0;
    CTargetSelector targetSelector;
    bool lastActionFlag = false;
    CRateTimer aimOrderTimer{kAimOrdersPerSecond};
    CRateTimer pausedKeepAlive{1.0f};
    CRateTimer coveredKeepAlive{1.0f};
    CPlayerTargetMarker targetIndicator;
    CSpellKeyRecorder keySequence;
};
