#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"

// A unit standing in a squadron: where it is, which way it faces, whether it
// lives.
class CFormationUnit : public CUnitInstance {
public:
    explicit CFormationUnit(CSquadron* squadron) : squadron(squadron) {}
    bool has_died() const override { return dead; }
    void setDied(bool value) override { dead = value; }
    void installDirector(int) override {}
    CSquadron* getSquadron() const override { return squadron; }

    CSquadron* squadron;
    bool dead = false;
};

// The game's army manager with one squadron, "red", that units join, and the
// Lua bindings on the game's scripter.
class FormationFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        army = game->getArmyManager();
        army->addSquadron(red.get_name(), &red);
    }
    void TearDown() override
    {
        army->clear();
        GameFixture::TearDown();
    }
    // A unit of the squadron at the position and yaw; the squadron's list is
    // rebuilt, so places follow the order units joined in.
    CFormationUnit& join(CSquadron& squadron, const TPoint& position, float yaw, bool dead = false)
    {
        members.push_back(std::make_unique<CFormationUnit>(&squadron));
        CFormationUnit& unit = *members.back();
        unit.set_position(position);
        unit.set_yaw(yaw);
        unit.dead = dead;
        unit.setNetId(int(members.size()) - 1);
        army->setUnit(int(members.size()) - 1, &unit);
        squadron.addUnit(&unit);
        squadron.rebuildUnits();
        return unit;
    }
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }
    std::string eval(const std::string& code) { return game->getScripter()->evaluate("return " + code, "test"); }

    CArmyManager* army = nullptr;
    CSquadron red{"red"};
    std::vector<std::unique_ptr<CFormationUnit>> members;
};
