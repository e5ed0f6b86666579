/*
 * Replaces parts of a squadron's and a unit's behaviour with plain recording. Overridden actions
 * append to public vectors or store into public fields, and the overridden getters answer from
 * those fields, which a test can therefore preset as well as read back.
 */
#pragma once
#include <string>
#include <vector>

#include "game/Squadron.h"
#include "game/UnitInstance.h"

// A squadron that records what the timed actions do to it.
class CTestSquadron : public CSquadron {
public:
    using CSquadron::CSquadron;

    void addLife(int amount) override { changes.push_back("life " + std::to_string(amount)); }
    void addUnitRatio(int which, int amount) override
    {
        // addUnitRatio(2, 5) is kept as "ratio 2 5", in one list with addLife, so the order of
        // mixed calls shows.
        changes.push_back("ratio " + std::to_string(which) + " " + std::to_string(amount));
    }
    CSquadron* getEnemySquadron() const override { return enemy; }
    void setEnemySquadron(CSquadron* squadron) override { enemy = squadron; }
    bool anyUnitHasEnemy() const override { return unitFighting; }

    std::vector<std::string> changes;
    CSquadron* enemy = nullptr;
    bool unitFighting = false;
};

class CTestUnit : public CUnitInstance {
public:
    explicit CTestUnit(int id) { setNetId(id); }
    bool has_died() const override { return dead; }
    void setDied(bool died) override { dead = died; }
    void installDirector(int directorKind) override { directors.push_back(directorKind); }
    bool dead = false;
    std::vector<int> directors;
};
