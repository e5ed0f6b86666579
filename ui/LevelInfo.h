#pragma once
#include <string>
#include <vector>

#include "ui/Control.h"

class CLevelDescription;

namespace UI {

class CListbox;

// The level browser's hidden coordinator: it fills a list of rules names
// from the rules scripts, fills a list of levels played with the chosen
// rules, shows the chosen level's text and snapshot in two other controls
// of the screen, offers the numbers of players the chosen level takes in a
// fifth list, and starts a game on that level when sent "RUN", for the
// number of players chosen there (the level's maximum when none is). The
// controls are named by its attributes and looked up on every show. The
// levels are those outside campaigns; with "hosting" set (the host's
// browser) also the campaigns' chapters that take more than one player.
// The rules, level and players a game was last started with are chosen
// again when the screen shows again: a server that cannot start leaves the
// player his choice.
class CLevelInfo : public CControl {
public:
    CLevelInfo() { kindName = "level_info"; }

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void update(float elapsed) override;
    void send_msg(const std::string& message) override;
    void loadResources() override {}
    void unloadResources() override;

    const std::vector<std::string>& getRulesNamesShown() const { return rulesNames; }

    // The rules list never offers the rules of the one-player campaign.
    static constexpr const char* kSinglePlayerRules = "SinglePlayer";
    static constexpr const char* kNoSnapshot = "data/ui/default/no_image.tga";

private:
    int lastLevelIndex = -1;
    int lastRulesIndex = -1;
    std::string infoName;
    std::string snapshotName;
    std::string listName;
    std::string rulesName;
    std::string playersName;
    bool hosting = false;
    std::vector<std::string> rulesNames;
    // What "RUN" last started: rules name, level folder, players.
    std::string startedRules;
    std::string startedLevel;
    int startedPlayers = 0;
    CListbox* levelList = nullptr;
    CControl* snapshotControl = nullptr;
    CControl* infoControl = nullptr;
    CListbox* rulesList = nullptr;
    CListbox* playersList = nullptr;

    CControl* findSibling(const std::string& name) const;
    void fillRules();
    // The started level in the list of the rules at that place, when it is there.
    void chooseStartedLevel(int rules);
    // The catalogue's levels of the rules at that place of the rules list.
    std::vector<CLevelDescription> levelsOfRules(int index) const;
    void showLevel(int index, int rules);
    // The number of players chosen for the level: 1 up to its maximum.
    int chosenPlayers(const CLevelDescription& level) const;
    static std::string describe(const CLevelDescription& level);
};

} // namespace UI
