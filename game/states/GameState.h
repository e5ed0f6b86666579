#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

struct TRenderContext;
class CMessageReader;
class CNetSession;
class CNetStatus;
class CSequencer;
struct TActionFlagMessage;
struct TAimOrderMessage;
struct TCastSpellMessage;
struct TChangeWeaponMessage;
struct TChatMessage;
struct TItemStatus;
struct TKillingParticleMessage;
struct TMessageSender;
enum class ECodeOrigin;
struct TPlayerInputMessage;
struct TRemoveTimedActionsMessage;
struct TUnitEnemyMessage;
struct TUnitHitMessage;
struct TUnitPositionMessage;
struct TUnitVitalStateMessage;

// A game state: boot, loading, level loading, waiting for a key, playing,
// restoring resources, a user-interface screen. States live on the game's
// state stack (CGameStateStack) and only the top one runs. Each frame the
// application hands the top state, in this order:
//   isTimeStopped       whether game time stands still this frame;
//   preUpdate           the frame's elapsed seconds, which it may replace;
//   onSecondElapsed     once for every whole second of game time crossed;
//   update, render      through the stack;
//   postRender          after the engine's scene and the console.
// enter and leave tell a state that it became or stopped being the top; the
// flag says whether the other state is of another kind (a change of phase).
//
// A state runs timed actions on a sequencer chosen at construction: its own,
// the one of the state on top when it is built (so actions pass up the
// stack), or none.
class CGameState {
public:
    enum ESequencerMode { NO_SEQUENCER = 0, OWN_SEQUENCER = 1, SHARED_SEQUENCER = 2 };

    explicit CGameState(int sequencerMode = NO_SEQUENCER);
    CGameState(const CGameState&) = delete;
    CGameState& operator=(const CGameState&) = delete;
    virtual ~CGameState();

    virtual void preUpdate(float& elapsed) { (void)elapsed; }
    virtual bool isTimeStopped() const { return false; }
    virtual void writeState(std::ostream& stream) const { (void)stream; }
    virtual void update(TRenderContext& context) = 0;
    virtual void render(TRenderContext& context) = 0;
    // User interface and on-screen texts, drawn after the post effects.
    virtual void postRender(TRenderContext& context) { (void)context; }
    virtual void enter(bool kindChanged) { (void)kindChanged; }
    virtual void leave(bool kindChanged) { (void)kindChanged; }
    // Raises the timer event of the second just completed ("TIME_<n>", n the
    // whole part of `gameTime`), lets the session count its traffic and, on
    // a server or in a local game, sends the game time to the clients and,
    // when a mission changed, the missions document (compressed, to all).
    virtual void onSecondElapsed(float gameTime);
    virtual int getKind() const = 0;
    virtual const char* getName() const = 0;

    // A loading state handles at most one network message per call.
    virtual bool stopAfterEachMessage() const { return false; }
    // Lua text sent by player `playerId` (negative: meant for everybody). A
    // client runs only what is meant for it; a server or a local game runs
    // the text on behalf of the player. Text from another machine is read as
    // data in the language and allow-lists of its origin, at its sender's cost.
    virtual void onScript(int playerId, const std::string& code, ECodeOrigin origin);
    // Player `playerId` joined the game (`lateJoin`: after the level started):
    // he gets the game status, his record plays (outside a campaign the
    // players are told), "on_player_joins_game()" runs for him, and a late
    // joiner's level hooks are queued.
    virtual void onPlayerJoins(int playerId, bool lateJoin);
    // The server's missions document: it replaces the missions.
    virtual void onMissionsStatus(const std::string& text);
    // The server's count of seconds run on a mission's time limit; a mission
    // this machine does not know is ignored with a warning.
    virtual void onMissionValue(const std::string& missionName, int value);

    // The game messages (GameMessages.h gives the payloads). The base does
    // nothing with them; the playing state gives them their effect and the
    // loading and restore states take the few that matter while on top.
    // Unit and player ids that a message is about have been checked against
    // their tables before a handler is called.
    virtual void onUnitStatus(const CNetStatus& status) { (void)status; }
    virtual void onUnitVitalState(const TUnitVitalStateMessage& message) { (void)message; }
    virtual void onUnitEnemy(const TUnitEnemyMessage& message) { (void)message; }
    virtual void onChatMessage(const TChatMessage& message) { (void)message; }
    virtual void onUnitHit(const TUnitHitMessage& message) { (void)message; }
    // The session has just taken the server's player list.
    virtual void onPlayersAssigned() {}
    // The server's link closed; the reading stops right after.
    virtual void onConnectionLost() {}
    // A client's game time, and with it its missions, timed actions and
    // scripts, runs on its server's clock, also while its level still loads.
    virtual void onServerTime(float serverTime);
    // A client's game time when the server says its own: the server's, except
    // that a clock a little ahead stops at the whole second it passed rather
    // than step that second again.
    static float followServerTime(float localTime, float serverTime);
    virtual void onPlayerInput(const TPlayerInputMessage& message) { (void)message; }
    virtual void onUnitPosition(const TUnitPositionMessage& message) { (void)message; }
    virtual void onChangeWeapon(const TChangeWeaponMessage& message) { (void)message; }
    virtual void onItemStatus(const TItemStatus& status) { (void)status; }
    virtual void onUnitRemoved(int unitId) { (void)unitId; }
    virtual void onActionFlag(const TActionFlagMessage& message) { (void)message; }
    virtual void onAimOrder(const TAimOrderMessage& message) { (void)message; }
    virtual void onCastSpell(const TCastSpellMessage& message) { (void)message; }
    virtual void onServerPaused() {}
    virtual void onServerResumed() {}
    // The server asks this machine to load the level again.
    virtual void onResynchronise() {}
    // A replayed record's time marker: nothing acts on it.
    virtual void onMessage71(int first, int second)
    {
        (void)first;
        (void)second;
    }
    virtual void onRemoveTimedActions(const TRemoveTimedActionsMessage& message) { (void)message; }
    virtual void onKillingParticleSystem(const TKillingParticleMessage& message) { (void)message; }
    // A kind the game does not know; the rest of that data is dropped.
    virtual void onUnhandledMessage(int kind) { (void)kind; }

    // Reads the session's incoming messages, each handed to this state's
    // handler, and answers how many were handled: all waiting when
    // `maxMessages` is 0, else at most that many (one for a state that stops
    // after each message). The reading also stops after 0.03 seconds, unless
    // more than 35% of the incoming buffer is still waiting; what is left
    // waits for the next call. A message of an unknown kind, or one shorter
    // than its payload or than what is left of its block, ends the reading
    // with one logged line: the rest of the data is dropped. A message naming
    // a unit or player that this machine does not know is logged and
    // ignored. Block markers are not counted: the messages of a received
    // block act for the user of the channel it came on (see
    // CNetSession::noteReceivedBlock); a server's peers may send only the
    // kinds a client writes, and as datagrams only their input and their
    // units' orders, else the reading ends as for a broken message.
    int processNetworkMessages(int maxMessages);

    CSequencer* getSequencer() const { return sequencer; }

    // How the reading of one message ended: read (and handled), the reading
    // must stop after it, a block marker, or refused (the rest dropped).
    enum class EMessageRead {
        READ,
        STOP,
        MARKER,
        CUT_SHORT,
        UNKNOWN_KIND,
        FORGED_MARKER,
        NOT_FROM_CLIENT,
        NOT_BY_DATAGRAM,
        TOO_LARGE,
        UNSOUND_BLOB
    };

private:
    // Reads one message's payload and hands it on, acting for the sender.
    EMessageRead readMessage(uint8_t kind, CMessageReader& reader, CNetSession& session, const TMessageSender& sender);
    EMessageRead readUnitMessage(uint8_t kind, CMessageReader& reader);
    EMessageRead readSessionMessage(uint8_t kind, CMessageReader& reader, CNetSession& session,
                                    const TMessageSender& sender);

    CSequencer* sequencer = nullptr;
    bool ownsSequencer = false;
    // On a client, the whole second of the server's time told last (-1: none
    // yet): the missions' clocks the server sends after it count from it.
    int serverSecond = -1;
};
