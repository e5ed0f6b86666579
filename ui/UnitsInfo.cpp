/*
 * Keeps a list of sides and a list of the selected side's living units up to date, and turns a
 * "RUN" message into a script call that takes the chosen unit. show finds both lists by name and
 * fills the sides; update then compares the selected side with the last one built and watches for
 * player changes and fallen units. rebuildUnitList fills unitIds together with the list's entries,
 * so an index selected in the list leads to a unit's id. The optional cards are built in show and
 * recounted on each update, a squadron's side number serving as the card's index.
 */
#include "ui/UnitsInfo.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "engine/Engine/Engine.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "net/NetSession.h"
#include "ui/Container.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Listbox.h"

namespace UI {

namespace {

// A side's own portrait is named after its emblem.
const std::string kPortraitsFolder = "data/ui/default/portraits/";

CArmyManager* armyManager()
{
    CGame* game = CGame::instance();
    return game ? game->getArmyManager() : nullptr;
}

// No army, an id the army does not accept and a fallen unit all give null, so callers need a
// single test.
const CUnitInstance* livingUnit(const CArmyManager* army, int unitId)
{
    const CUnitInstance* unit = army && army->isValidUnitId(unitId) ? army->getUnit(unitId) : nullptr;
    return unit && !unit->has_died() ? unit : nullptr;
}

CNetSession* netSession()
{
    CGame* game = CGame::instance();
    return game ? game->getSession() : nullptr;
}

// A core's name as a player reads it: the words of "hedge_witch" stand
// apart, as "hedge witch".
std::string readableKind(const CUnitInstance& unit)
{
    // Units without a core share the empty kind and are numbered together.
    std::string kind = unit.getCore() ? unit.getCore()->getName() : std::string();
    std::replace(kind.begin(), kind.end(), '_', ' ');
    return kind;
}

} // namespace

CUnitsInfo::CUnitsInfo() = default;

CUnitsInfo::~CUnitsInfo() = default;

std::string CUnitsInfo::portraitOf(const TArmySide& side)
{
    // The emblem its definition names comes from a data file.
    const std::string& emblem = side.definition.emblem;
    if (!emblem.empty() && isSafeRelativePath(emblem)) {
        // The resolved name serves only to test that the file exists; the path handed back is the
        // unresolved one, in the same form as the fixed pictures below.
        const std::string own = resolveGameFile(kPortraitsFolder + emblem + ".tga", "CUnitsInfo");
        if (!own.empty() && fileExists(own))
            return kPortraitsFolder + emblem + ".tga";
    }
    const std::string& sideName = side.name;
    if (sideName == "Muertos")
        return "data/ui/default/foto_ilm_carnet.tga";
    if (sideName == "Demonios")
        return "data/ui/default/foto_ipd_carnet.tga";
    // Any side name not matched above ends here, so each side gets some picture path.
    return "data/ui/default/foto_ipa_carnet.tga";
}

void CUnitsInfo::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    unitsListName = attributes.getString("units_control", "");
    sidesListName = attributes.getString("sides_control", "");
    applyName = attributes.getString("apply_control", "");
    // The attributes are percentages and the members fractions: a counter_top of 25 is kept as
    // 0.25. A missing attribute gives 0, also for the width and height, whose members start at 1.
    counterTop = attributes.getFloat("counter_top", 0.0f) / 100.0f;
    counterLeft = attributes.getFloat("counter_left", 0.0f) / 100.0f;
    counterWidth = attributes.getFloat("counter_width", 0.0f) / 100.0f;
    counterHeight = attributes.getFloat("counter_height", 0.0f) / 100.0f;
    countersSpace = attributes.getFloat("counters_space", 0.0f) / 100.0f;
}

CListbox* CUnitsInfo::findList(const std::string& listName) const
{
    if (listName.empty() || !getParent())
        return nullptr;
    CControl* found = getParent()->findControl(listName);
    // The cast of a null pointer is null, so a name that finds nothing and one that finds another
    // kind of control end in the same warning. An empty name returned above without one.
    auto* list = dynamic_cast<CListbox*>(found);
    if (!list)
        logWarning("CUnitsInfo: '%s' names no list box for '%s'", listName.c_str(), getName().c_str());
    return list;
}

void CUnitsInfo::show()
{
    CControl::show();
    unitsList = nullptr;
    sidesList = nullptr;
    // With -1 here, the next update sees any real selection as a change of side and fills the
    // units list, which is emptied below.
    lastSideIndex = -1;
    unitsList = findList(unitsListName);
    sidesList = findList(sidesListName);
    CGame* game = CGame::instance();
    if (sidesList) {
        std::vector<std::string> names;
        if (game)
            for (const TArmySide& side : game->getSides())
                names.push_back(side.name);
        sidesList->set_values(names);
    }
    if (unitsList)
        unitsList->set_values({});
    // A top of 0, which a missing attribute also gives, means that the control has no cards.
    if (counterTop > 0.0f)
        buildCards();
}

void CUnitsInfo::buildCards()
{
    // The cards are made afresh on each show, in the order of the game's sides; refreshCounters
    // relies on that order. Without a game there are none.
    cards.clear();
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    float textWidth = 0.0f, lineHeight = 0.0f;
    if (fonts) {
        // The counters are drawn in this control's font: measure with it.
        fonts->applyFont(getFont());
        // The width of this sample is given to every counter, whatever its numbers are.
        textWidth = fonts->getTextWidth("999 / 999");
        lineHeight = fonts->getLineHeight();
    }
    CGame* game = CGame::instance();
    if (!game)
        return;
    const std::vector<TArmySide>& sides = game->getSides();
    for (size_t j = 0; j < sides.size(); ++j) {
        TSideCounterRow row;
        row.sideName = sides[j].name;
        row.picture = std::make_unique<CImage>();
        row.picture->setPicture(portraitOf(sides[j]), true);
        // Each card lies one height and one space below the last: with top 0.1, height 0.05 and
        // space 0.01, the third card (j = 2) starts at 0.06 * 2 + 0.1 = 0.22.
        const TUIRect place{counterLeft, (counterHeight + countersSpace) * float(j) + counterTop, counterWidth,
                            counterHeight};
        row.picture->setLayoutRect(place);
        row.counter = std::make_unique<CLabel>();
        // Half the difference in height centres the text beside the picture: a line of 0.03 by a
        // picture of 0.05 starts 0.01 below the picture's top and ends 0.01 above its bottom.
        row.counter->setLayoutRect({counterLeft + counterWidth + countersSpace,
                                    place.y - (lineHeight - counterHeight) / 2.0f, textWidth, lineHeight});
        row.counter->set_font(getFont());
        cards.push_back(std::move(row));
    }
    refreshCounters();
}

void CUnitsInfo::refreshCounters()
{
    // The counts are taken anew each time, so they must start from zero; with no army every card
    // reads "0 / 0".
    for (TSideCounterRow& row : cards)
        row.alive = row.total = 0;
    if (const CArmyManager* army = armyManager()) {
        for (const auto& entry : army->getSquadrons()) {
            const CSquadron* squadron = entry.second;
            // The side is used as an index below, so a squadron whose side has no card is passed
            // over.
            if (squadron->side < 0 || size_t(squadron->side) >= cards.size())
                continue;
            TSideCounterRow& row = cards[size_t(squadron->side)];
            // Mounts are no men of the side: the battle is decided without them.
            for (const CUnitInstance* unit : squadron->getUnits()) {
                if (unit->isVehicle())
                    continue;
                // The total takes in the fallen: five units with two of them dead read "3 / 5".
                ++row.total;
                row.alive += !unit->has_died();
            }
        }
    }
    for (TSideCounterRow& row : cards) {
        // Two ints of at most 11 characters each, the 3 between them and the closing null make 26,
        // so 32 hold any pair.
        char text[32];
        std::snprintf(text, sizeof text, "%d / %d", row.alive, row.total);
        row.counter->setValue(text);
    }
}

void CUnitsInfo::update(float elapsed)
{
    CControl::update(elapsed);
    if (unitsList && sidesList) {
        const int side = sidesList->get_index_selected();
        CNetSession* session = netSession();
        // Asked before the sides are compared, so the call is made even when the side has changed
        // too. No session counts as no change.
        const bool playersChanged = session && session->takePlayersChange(playersStamp);
        // The branches differ in what happens to the selection: a new side or a change of players
        // rebuilds the list with nothing chosen, while a fall alone keeps the choice. Players
        // matter because their names are part of the entries.
        if (side != lastSideIndex || playersChanged)
            rebuildUnitList(side);
        else if (anyListedUnitFell())
            dropFallenUnits();
    }
    if (!cards.empty())
        refreshCounters();
}

void CUnitsInfo::rebuildUnitList(int side)
{
    // Remembered here so that the next update does not take the same side for a new one.
    lastSideIndex = side;
    unitIds.clear();
    std::vector<std::string> texts;
    const CArmyManager* army = armyManager();
    const CNetSession* session = netSession();
    // The units of a kind are numbered through the side: "archer 3" tells
    // two archers of one squadron apart, and the entry stays short enough
    // for the narrow list beside the battle.
    // The fallen keep their number, so a living unit's entry never changes.
    std::map<std::string, int> ofKind;
    // Without an army the loop does not run, and both the ids and the entries end up empty.
    for (size_t id = 0; army && id < army->getUnits().size(); ++id) {
        const CUnitInstance* unit = army->getUnits()[id];
        const CSquadron* squadron = unit ? unit->getSquadron() : nullptr;
        if (!squadron || squadron->side != side)
            continue;
        const std::string kind = readableKind(*unit);
        // Counted before the fallen are passed over: when the second of three archers is dead, the
        // list shows "archer 1" and "archer 3".
        const int number = ++ofKind[kind];
        // A fallen unit cannot be led: it is not offered.
        if (unit->has_died())
            continue;
        unitIds.push_back(unit->get_net_id());
        const TNetPlayer* player = session ? session->findPlayerByUnit(unit->get_net_id()) : nullptr;
        texts.push_back(kind + " " + std::to_string(number) + " " + (player ? player->name : std::string()));
    }
    unitsList->set_values(texts);
    // Clears the selection, since an old index could now point at another unit. dropFallenUnits
    // sets it again afterwards.
    unitsList->selected_item(-1);
}

bool CUnitsInfo::anyListedUnitFell() const
{
    const CArmyManager* army = armyManager();
    // If the army is gone, every listed id counts as fallen, and the rebuild that follows empties
    // the list.
    for (const int unitId : unitIds)
        if (!livingUnit(army, unitId))
            return true;
    return false;
}

void CUnitsInfo::dropFallenUnits()
{
    // The player's choice stays chosen while others fall around it.
    const int index = unitsList->get_index_selected();
    // The choice is held as an id because indices shift, and it must be read before the rebuild
    // replaces unitIds. With ids 4, 7, 9 and 9 chosen, the fall of 4 moves the selection from
    // index 2 to 1. If the chosen unit itself fell, no id matches and nothing stays selected.
    const int chosen = index >= 0 && size_t(index) < unitIds.size() ? unitIds[size_t(index)] : -1;
    rebuildUnitList(lastSideIndex);
    for (size_t i = 0; i < unitIds.size(); ++i)
        if (unitIds[i] == chosen)
            unitsList->selected_item(int(i));
}

void CUnitsInfo::render(CUIRenderer& renderer)
{
    for (TSideCounterRow& row : cards) {
        row.counter->render(renderer);
        row.picture->render(renderer);
    }
}

void CUnitsInfo::loadResources()
{
    CControl::loadResources();
    if (applyName.empty() || !getParent())
        return;
    if (CControl* apply = getParent()->findControl(applyName))
        apply->setClickListener(this);
    else
        logWarning("CUnitsInfo: no apply control '%s' for '%s'", applyName.c_str(), getName().c_str());
}

void CUnitsInfo::unloadResources()
{
    // With these null, update leaves the lists alone and send_msg ignores "RUN" until show looks
    // them up again.
    unitsList = nullptr;
    sidesList = nullptr;
    CControl::unloadResources();
}

void CUnitsInfo::send_msg(const std::string& message)
{
    if (message != "RUN" || !unitsList || !sidesList)
        return;
    const int index = unitsList->get_index_selected();
    // Nothing selected gives a negative index, which must not reach unitIds.
    if (index < 0 || size_t(index) >= unitIds.size())
        return;
    const int unitId = unitIds[size_t(index)];
    const CNetSession* session = netSession();
    // A unit that some player already leads is not taken over.
    if (session && session->findPlayerByUnit(unitId))
        return;
    // It fell since the list was last drawn.
    if (!livingUnit(armyManager(), unitId)) {
        dropFallenUnits();
        return;
    }
    // For unit 12 the script is "change_player_to_unit(12)".
    if (CGame* game = CGame::instance())
        game->runScript("change_player_to_unit(" + std::to_string(unitId) + ")");
}

} // namespace UI
