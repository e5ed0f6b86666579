#pragma once
#include <stdexcept>
#include <string>

#include "game/states/LoadingState.h"

// Ends a level load: thrown by the loading state's steps, caught by its
// update. The text is the reason shown as the last step.
class CCancelLoadingException : public std::runtime_error {
public:
    explicit CCancelLoadingException(const std::string& text) : std::runtime_error(text) {}
};

// "loading_level": pushed by the playing state when its level starts; loads
// the level in one long update with progress on the splash, then pops itself
// and hands over to the wait-for-key state. Escape held at any reported step
// cancels the load: this state and the playing state below it are popped.
class CLevelLoadingState : public CLoadingState {
public:
    CLevelLoadingState(std::string levelFolder, std::string savedGameFile);

    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    void enter(bool kindChanged) override;
    // A finished load of the level on this machine records its number of
    // steps in the level's index.xml, which scales the bar of the next load;
    // a cancelled load and a client's write nothing.
    void leave(bool kindChanged) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "loading_level"; }

    // Progress reports: each first checks Escape and lets a server poll its
    // network, and a step is counted. The bar and the text's percentage show
    // the same fraction of the whole load.
    void step(const std::string& text) override;
    void progress(int done, int total) override;

    // The server's player list: the local player takes the unit it gives
    // him, and a client's load goes on.
    void onPlayersAssigned() override;

    int getNotificationCount() const { return notificationCount; }
    bool isAborted() const { return aborted; }

private:
    bool loadLevel();
    // A client's steps with its server: the data-file check and the game
    // status, then the wait for the player list.
    void synchroniseWithServer();
    static bool isPlayback();
    static void joinOwnGame();
    void launch(TRenderContext& context);
    void checkEscape();
    // A server answers LAN queries and takes joining players on while its
    // level loads; what its players send waits for the playing state. A
    // client's server answers outside the message stream meanwhile, and a
    // playback replays its recording from the first frame of play on, so
    // neither reads anything here.
    void pollServerNetwork();
    // A client's server lets go of a player who says nothing for the peers'
    // time limit, loading or not: each step of the load, and each second of
    // the game clock within one, says this machine is still there.
    void keepServerLink(bool stepBegins);
    // The steps the level's last load reported (0 when none is known).
    static int expectedSteps();
    float fractionOfLoad(float partOfStep) const;
    [[noreturn]] void abortLoading(const std::string& text);
    // The client's data could not be made the server's: the player is told
    // why by the text id.
    [[noreturn]] void abortSynchronising(const std::string& errorText);

    std::string levelFolder;
    std::string savedGameFile;
    bool aborted = false;
    bool synchronisingFailed = false;
    bool finishedLocalLoad = false;
    bool playersAssigned = false;
    int notificationCount = 0;
    double serverLinkKeptAt = 0.0;
    float loadedFraction = 0.0f;
    // The text's percentage is the fraction in these parts: fine enough that
    // it truncates as the bar's own percentage does.
    static constexpr unsigned kFractionSteps = 10000;
};
