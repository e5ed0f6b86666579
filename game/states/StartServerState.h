#pragma once
#include <string>

#include "game/states/GameState.h"
#include "net/ServerInfo.h"

class CSavedGame;

// "start_server": turns the chosen level into a running session (a local one
// for a level of one player) and hands over to the playing state, which
// pushes the level loading over itself: the loading fills the playing
// state's level and returns to it, and when the state was made from a saved
// game continues that game. It lives for one update; when no session can be
// made it pops, leaving the session that was installed and the manager's
// last error for the screen below.
class CStartServerState : public CGameState {
public:
    // The server's record: the level folder, the rules name and the maximum
    // number of players.
    explicit CStartServerState(const TServerInfo& info);
    CStartServerState(const std::string& levelFolder, int maxPlayers, const std::string& rulesName);
    // The saved game's level, as its index.xml describes it, with the saved
    // game's files.
    explicit CStartServerState(const CSavedGame& savedGame);

    // A game on the level, pushed through the game's level-change gate (at
    // the frame's safe point when asked for during a frame); the folder and
    // the rules name are cut to the record's lengths, the rules name in
    // lower case.
    static void requestStart(const std::string& levelFolder, int maxPlayers, const std::string& rules);
    static void requestStart(const TServerInfo& info);
    // The record of a game of `maxPlayers` on the level with those rules.
    static TServerInfo makeServerInfo(const std::string& levelFolder, int maxPlayers, const std::string& rules);

    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "start_server"; }

    const std::string& getLevelFolder() const { return levelFolder; }
    const std::string& getRulesName() const { return serverInfo.getRules(); }
    const TServerInfo& getServerInfo() const { return serverInfo; }
    const std::string& getSavedGameFile() const { return savedGameFile; }
    const std::string& getSavedStatusFile() const { return savedStatusFile; }

private:
    std::string levelFolder;
    TServerInfo serverInfo;
    std::string savedGameFile;
    std::string savedStatusFile;
};
