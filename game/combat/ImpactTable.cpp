/*
 * Looks up how a hit unit reacts, by the impact levels of attacker and receiver. The cells form a
 * square grid stored row by row, one row per attacker level. While reading, an impacts element
 * sizes the grid, an attacker element selects the row and its receiver elements fill cells, so the
 * size must come first. getReaction then picks one of a cell's three reactions by what the
 * receiver is doing.
 */
#include "game/combat/ImpactTable.h"

#include <algorithm>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"

namespace {

// The order matters: a name's position is the IMPACT_ value that readReaction returns for it.
const char* const kReactionNames[] = {"nothing", "light", "medium", "heavy"};

// Larger tables would be a file error, not a game: they are refused before
// anything is allocated.
constexpr int kMaxLevels = 256;

} // namespace

void CImpactTable::clear()
{
    levels = 0;
    side = 0;
    cells.clear();
    attackerLevel = -1;
}

const TImpactCell* CImpactTable::getCell(int attacker, int receiver) const
{
    if (attacker < 0 || receiver < 0 || attacker >= levels || receiver >= levels)
        return nullptr;
    // In a table of 4 levels, attacker 2 and receiver 3 meet in cell 2 * 4 + 3 = 11.
    return &cells[size_t(attacker) * size_t(side) + size_t(receiver)];
}

// Without an attacker the reaction is light, whatever the table holds. A level sum beyond the
// table gives IMPACT_NOTHING, not the highest row, and defending takes precedence over attacking.
int CImpactTable::getReaction(const CUnitInstance& receiver, const CUnitInstance* attacker, bool asked) const
{
    if (!attacker)
        return IMPACT_LIGHT;
    const int attackerLevel = (attacker->getCore() ? attacker->getCore()->impactLevel : 0) +
                              attacker->getExtraDamageLevel();
    const TImpactCell* cell = getCell(attackerLevel, receiver.getCore() ? receiver.getCore()->impactLevel : 0);
    if (!cell)
        return IMPACT_NOTHING;
    if (!asked && !receiver.isAttacking())
        return -1;
    return receiver.is_defending() ? cell->defending : receiver.isAttacking() ? cell->attacking : cell->idle;
}

int CImpactTable::checkLevel(int level) const
{
    if (level >= 0 && level < levels)
        return level;
    logWarning("While reading impact definition table, level %d is outside the valid range: 0..%d", level, levels - 1);
    return -1;
}

int CImpactTable::readReaction(const CXMLAttributes& attributes, const char* name)
{
    const std::string text = attributes.getString(name, "");
    if (text.empty()) {
        logWarning("Attribute '%s' is mandatory when defining impact reactions", name);
        return IMPACT_NOTHING;
    }
    for (int value = IMPACT_NOTHING; value <= IMPACT_HEAVY; ++value)
        if (text == kReactionNames[value])
            return value;
    logWarning("Attribute '%s' must be one of 'nothing', 'light', 'medium' or 'heavy'", name);
    return IMPACT_NOTHING;
}

void CImpactTable::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "impacts") {
        const int newLevels = attributes.getInt("levels", -1);
        if (newLevels > kMaxLevels) {
            logWarning("While reading impact definition table, %d levels are more than the %d allowed", newLevels,
                       kMaxLevels);
            return;
        }
        // A count below 1 makes every lookup fail but leaves cells and side untouched, so a later
        // valid impacts element can still carry them over.
        levels = newLevels;
        if (levels < 1)
            return;
        // Cells already read keep their row and column.
        std::vector<TImpactCell> resized(size_t(levels) * size_t(levels));
        const int kept = std::min(side, levels);
        // Growing from 2 to 3 levels moves attacker 1, receiver 0 from index 2 to index 3. The
        // copy needs the old side, which therefore changes only after the swap.
        for (int row = 0; row < kept; ++row)
            for (int column = 0; column < kept; ++column)
                resized[size_t(row) * size_t(levels) + size_t(column)] =
                    cells[size_t(row) * size_t(side) + size_t(column)];
        cells.swap(resized);
        side = levels;
    } else if (name == "attacker") {
        attackerLevel = checkLevel(attributes.getInt("level", -1));
    } else if (name == "receiver") {
        const int receiverLevel = checkLevel(attributes.getInt("level", -1));
        if (attackerLevel < 0 || receiverLevel < 0)
            return;
        TImpactCell& cell = cells[size_t(attackerLevel) * size_t(side) + size_t(receiverLevel)];
        cell.attacking = readReaction(attributes, "attacking");
        cell.defending = readReaction(attributes, "defending");
        cell.idle = readReaction(attributes, "idle");
    }
}

void CImpactTable::endElement(const std::string& name)
{
    // A receiver that follows outside an attacker element is then skipped instead of being written
    // into the last row.
    if (name == "attacker")
        attackerLevel = -1;
}
