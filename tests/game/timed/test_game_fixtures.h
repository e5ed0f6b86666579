/*
 * Doubles for a squadron, a unit, a session and an XML reader that tests of timed actions use in
 * place of the game's own. The squadron and the unit turn calls into recorded entries or plain
 * fields, so a test checks what an action did by reading them afterwards. The squadron's morale
 * and ratio calls share one list, which keeps their order.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "harness/SequencerTestState.h"
#include "net/NetSession.h"

// A squadron that records what the timed actions do to it.
class CTestSquadron : public CSquadron {
public:
    using CSquadron::CSquadron;

    void addMorale(int amount) override { changes.push_back("life " + std::to_string(amount)); }
    void addUnitRatio(int which, int amount) override
    {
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

class CClientSession : public CLocalSession {
public:
    bool isClient() const override { return true; }
};

// What the game-status reader does with the sequencer's element: the text of
// its "lua_code" child, as the XML reader hands it back.
class CLuaCodeReader : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes&) override { inCode = name == "lua_code"; }
    void characterData(const std::string& text) override
    {
        // Text may arrive in several pieces, so they are joined. The result is not emptied between
        // parses, so use one reader per document.
        if (inCode)
            code += text;
    }
    // Any closing tag ends the collecting, a nested one included.
    void endElement(const std::string&) override { inCode = false; }

    std::string code;

private:
    bool inCode = false;
};
