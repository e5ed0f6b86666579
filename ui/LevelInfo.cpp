/*
 * Links the lists of a level browser by polling their selections. show() scans levels and rules,
 * finds the sibling controls and restores the last started rules; update() then refills the level
 * list when the rules change and the details when the level changes. List rows are used as indices
 * into rulesNames and into the result of levelsOfRules(), so their order must stay the same as
 * that of the rows. "RUN" reads the same selections to request a start, and remembers them for the
 * next show.
 */
#include "ui/LevelInfo.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/states/BootState.h"
#include "game/states/StartServerState.h"
#include "net/LevelDescription.h"
#include "net/NetManager.h"
#include "ui/Container.h"
#include "ui/Label.h"
#include "ui/Listbox.h"

namespace UI {

namespace {

CNetManager* netManager()
{
    CGame* game = CGame::instance();
    return game ? game->getNetManager() : nullptr;
}

std::string text(const char* id)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getText(id) : std::string();
}

} // namespace

void CLevelInfo::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    infoName = attributes.getString("info", "");
    snapshotName = attributes.getString("snapshot", "");
    listName = attributes.getString("list", "");
    rulesName = attributes.getString("rules", "");
    playersName = attributes.getString("players", "");
    hosting = attributes.getBool("hosting", false);
}

CControl* CLevelInfo::findSibling(const std::string& name) const
{
    return name.empty() || !getParent() ? nullptr : getParent()->findControl(name);
}

void CLevelInfo::show()
{
    // With both at -1 the first update that finds a selection treats it as new.
    lastLevelIndex = -1;
    lastRulesIndex = -1;
    if (CNetManager* manager = netManager())
        manager->scanLevels();
    // The rules are the game's: a screen shown without one lists none.
    if (CGame::instance())
        scanRulesScripts();
    infoControl = findSibling(infoName);
    snapshotControl = findSibling(snapshotName);
    levelList = dynamic_cast<CListbox*>(findSibling(listName));
    rulesList = dynamic_cast<CListbox*>(findSibling(rulesName));
    playersList = dynamic_cast<CListbox*>(findSibling(playersName));
    fillRules();
    // The search needs the names fillRules() has just stored; rules that are no longer offered
    // leave the list without a restored choice.
    const auto started = std::find(rulesNames.begin(), rulesNames.end(), startedRules);
    if (rulesList && started != rulesNames.end())
        rulesList->selected_item(int(started - rulesNames.begin()));
    if (levelList)
        levelList->set_values({});
    if (playersList)
        playersList->set_values({});
    if (infoControl)
        infoControl->send_msg("");
}

void CLevelInfo::fillRules()
{
    if (!rulesList || !CGame::instance())
        return;
    rulesNames = getRulesNames();
    const auto singlePlayer = std::find(rulesNames.begin(), rulesNames.end(), kSinglePlayerRules);
    if (singlePlayer != rulesNames.end())
        rulesNames.erase(singlePlayer);
    rulesList->set_values(rulesNames);
}

std::vector<CLevelDescription> CLevelInfo::levelsOfRules(int index) const
{
    const CNetManager* manager = netManager();
    // No manager, no selection (-1) or an index past the names gives an empty list, which callers
    // treat as no level.
    if (!manager || index < 0 || size_t(index) >= rulesNames.size())
        return {};
    const std::string& rules = rulesNames[size_t(index)];
    return hosting ? manager->findLevelsToHost(rules) : manager->findLevelsByName(rules);
}

void CLevelInfo::update(float elapsed)
{
    (void)elapsed;
    if (!rulesList || !levelList)
        return;
    const int rules = rulesList->get_index_selected();
    // Until rules are chosen there is nothing to fill, and the level list is left alone.
    if (rules < 0)
        return;
    if (rules != lastRulesIndex) {
        lastRulesIndex = rules;
        std::vector<std::string> titles;
        for (const CLevelDescription& level : levelsOfRules(rules))
            titles.push_back(level.title);
        levelList->set_values(titles);
        // Runs after the refill, since it selects a row among the new titles, and before the
        // selection is read below, so a restored level is shown in the same update.
        chooseStartedLevel(rules);
    }
    const int level = levelList->get_index_selected();
    if (level == lastLevelIndex)
        return;
    lastLevelIndex = level;
    showLevel(level, rules);
}

void CLevelInfo::chooseStartedLevel(int rules)
{
    // Only the rules last started can hold the started level; a level of the same name under other
    // rules is not chosen.
    if (size_t(rules) >= rulesNames.size() || rulesNames[size_t(rules)] != startedRules)
        return;
    const std::vector<CLevelDescription> levels = levelsOfRules(rules);
    for (size_t index = 0; index < levels.size(); ++index)
        if (levels[index].makeServerInfo().getName() == startedLevel)
            levelList->selected_item(int(index));
}

void CLevelInfo::showLevel(int index, int rules)
{
    const std::vector<CLevelDescription> levels = index < 0 ? std::vector<CLevelDescription>() : levelsOfRules(rules);
    // An index of -1 turns into a huge size_t and the list is empty then, so this one test covers
    // both no selection and an index past the end.
    if (size_t(index) >= levels.size()) {
        if (infoControl)
            infoControl->send_msg("");
        if (snapshotControl)
            snapshotControl->send_msg(kNoSnapshot);
        if (playersList)
            playersList->set_values({});
        return;
    }
    const CLevelDescription& level = levels[size_t(index)];
    if (infoControl)
        infoControl->send_msg(describe(level));
    if (snapshotControl)
        snapshotControl->send_msg(level.getSnapshot());
    if (playersList) {
        std::vector<std::string> counts;
        // Row i stands for i + 1 players: a maximum of 4 gives "1" to "4", and a maximum of 0 an
        // empty list.
        for (int count = 1; count <= level.max_players; ++count)
            counts.push_back(std::to_string(count));
        playersList->set_values(counts);
        // The rules index is in range here, because levelsOfRules() returns levels only for a
        // valid one. Three started players select row 2.
        if (level.makeServerInfo().getName() == startedLevel && rulesNames[size_t(rules)] == startedRules)
            playersList->selected_item(startedPlayers - 1);
    }
}

int CLevelInfo::chosenPlayers(const CLevelDescription& level) const
{
    // No selection is -1 and becomes 0, as does a missing list, and both fall back to the maximum.
    // Row 2 of a level for 8 gives 3; a level with a maximum of 0 still gives 1.
    const int chosen = playersList ? playersList->get_index_selected() + 1 : 0;
    return chosen >= 1 && chosen <= level.max_players ? chosen : std::max(level.max_players, 1);
}

// The lines of a text area: title, author and players, the heading of the
// description, the description.
std::string CLevelInfo::describe(const CLevelDescription& level)
{
    // Each "|" ends a line of the text area.
    return CLabel::lookUpText(level.title) + " |" + text("ID_AUTHOR") + level.author + "| " + text("ID_MAX_PLAYERS") +
           std::to_string(level.max_players) + "|" + text("ID_INFO") + "|" + CLabel::lookUpText(level.description);
}

void CLevelInfo::send_msg(const std::string& message)
{
    if (message != "RUN" || !levelList || !rulesList)
        return;
    const int level = levelList->get_index_selected();
    const int rules = rulesList->get_index_selected();
    if (level < 0 || rules < 0)
        return;
    // The levels are fetched anew and the index checked against them, as the list holds only
    // titles.
    const std::vector<CLevelDescription> levels = levelsOfRules(rules);
    if (size_t(level) >= levels.size())
        return;
    const TServerInfo info = levels[size_t(level)].makeServerInfo();
    startedRules = rulesNames[size_t(rules)];
    startedLevel = info.getName();
    startedPlayers = chosenPlayers(levels[size_t(level)]);
    CStartServerState::requestStart(info.getName(), startedPlayers, info.getRules());
}

void CLevelInfo::unloadResources()
{
    // The controls belong to the screen, not to this one. With the pointers cleared, update() and
    // "RUN" do nothing until the next show() looks them up again.
    levelList = nullptr;
    snapshotControl = nullptr;
    infoControl = nullptr;
    rulesList = nullptr;
    playersList = nullptr;
}

} // namespace UI
