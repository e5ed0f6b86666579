#pragma once
#include <iosfwd>
#include <string>

struct TRenderContext;
class CSequencer;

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
    // the text on behalf of the player.
    virtual void onScript(int playerId, const std::string& code);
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

    // Reads the session's incoming messages, each handed to this state's
    // handler, and answers how many were handled: all waiting when
    // `maxMessages` is 0, else at most that many (one for a state that stops
    // after each message). A message of an unknown kind, or one shorter than
    // its payload, ends the reading: the rest of the data is dropped.
    int processNetworkMessages(int maxMessages);

    CSequencer* getSequencer() const { return sequencer; }

private:
    CSequencer* sequencer = nullptr;
    bool ownsSequencer = false;
};
