#pragma once
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"

class CUnitInstance;

// Reactions of a unit to a hit: the values of its impact animations.
enum EImpactReaction {
    IMPACT_NOTHING = 0,
    IMPACT_LIGHT = 1,
    IMPACT_MEDIUM = 2,
    IMPACT_HEAVY = 3,
};

// How a receiver reacts, by what it is doing when the hit lands.
struct TImpactCell {
    int idle = IMPACT_NOTHING;
    int attacking = IMPACT_NOTHING;
    int defending = IMPACT_NOTHING;
};

// The impact reactions: a square table of cells, rows by the attacker's
// impact level, columns by the receiver's, read from impacts files.
class CImpactTable : public CXMLParser {
public:
    void clear();
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    int getLevels() const { return levels; }
    // Null outside the table: each level is checked on its own, so that a
    // receiver level past the last column never reads the next row.
    const TImpactCell* getCell(int attackerLevel, int receiverLevel) const;
    // How the receiver reacts to the attacker's blow: 1 without an attacker;
    // else the cell of the attacker's impact level plus its extra damage
    // level and the receiver's impact level, for what the receiver is doing
    // (0 outside the table); -1 when not asked and the receiver is not
    // attacking.
    int getReaction(const CUnitInstance& receiver, const CUnitInstance* attacker, bool asked) const;

private:
    // A level of this table, or -1 after a report.
    int checkLevel(int level) const;
    static int readReaction(const CXMLAttributes& attributes, const char* name);

    int levels = 0;
    // The cells: side x side, kept when a file gives no usable level count.
    int side = 0;
    std::vector<TImpactCell> cells;
    int attackerLevel = -1;
};
