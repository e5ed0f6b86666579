#pragma once
// The battle of bench/battle.cpp, for the benchmarks that stage it: two
// armies on a flat field, each side in squadrons of a hundred, seven in ten
// foot soldiers (swordsmen against spearmen) side by side, the others
// archers behind the middle ones, so a larger army stands in a longer line
// and as large a part of it fights. The lines start 30 m apart; the foot
// squadrons march at each other. The units are the game's own, made from the
// demo's unit templates in the running game, and the random numbers start
// from one seed.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/FlatWorld.h"
#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/PropManager.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/trackers/TrackerWorld.h"
#include "models/skinned/ModelManager.h"

namespace battle {

constexpr int kUnitsPerSquadron = 100;
// Of every ten squadrons of a side, seven are foot soldiers.
constexpr int kFootInTen = 7;
constexpr int kColumns = 25;
constexpr float kSpacing = 1.8f;
// Each side's front rank stands this far from the middle of the field.
constexpr float kHalfGap = 15.0f;
// The archers stand this far behind their foot soldiers' last rank.
constexpr float kArchersBehind = 4.0f;
// The field reaches this far beyond the ends of the lines, and the unit
// grid's cells have this side whatever the field's size.
constexpr float kFieldMargin = 40.0f;
constexpr float kGridCell = 300.0f / 128.0f;
constexpr float kFrame = 1.0f / 30.0f;
// Frames run before the timing starts: the lines close in and engage.
constexpr int kApproachFrames = 150;
constexpr unsigned kSeed = 1000;
constexpr float kPi = 3.14159265f;

struct TSideLayout {
    const char* side;
    const char* definition;
    const char* footCore;
    // +1: the side stands at negative z and faces +z; -1 the other way.
    float facing;
};

const TSideLayout kSides[] = {
    {"Tarnwick", "tarnwick", "soldier", 1.0f},
    {"Raiders", "raiders", "spearman", -1.0f},
};

// A squadron of a hundred in ranks of kColumns across the x axis, its
// front rank `front` metres along the side's facing from z = 0.
inline CSquadron* raiseSquadron(CArmyManager& army, const std::string& name, int side, const TSideLayout& layout,
                         const char* core, float firstX, float front)
{
    CSquadron* squadron = army.createSquadron(name, side, false, false);
    const int ranks = kUnitsPerSquadron / kColumns;
    for (int rank = 0; rank < ranks; ++rank)
        for (int column = 0; column < kColumns; ++column) {
            const float z = -layout.facing * (front + kSpacing * float(rank));
            CUnitInstance* unit = army.insertUnit(TPoint(firstX + kSpacing * float(column), 0.0f, z), core);
            if (unit)
                unit->set_yaw(layout.facing > 0.0f ? 0.0f : kPi);
        }
    squadron->rebuildUnits();
    return squadron;
}

struct TBattleLayout {
    int squadronsPerSide;
    int footSquadrons;
    float lineWidth;
    float fieldHalfSize;

    explicit TBattleLayout(int unitsPerSide)
        : squadronsPerSide(unitsPerSide / kUnitsPerSquadron), footSquadrons(squadronsPerSide * kFootInTen / 10),
          lineWidth(float(kColumns) * kSpacing),
          fieldHalfSize(float(footSquadrons) * 0.5f * (lineWidth + kSpacing) + kFieldMargin)
    {
    }
    bool isFoot(int squadron) const { return squadron % squadronsPerSide < footSquadrons; }
};

// The unit files, props and templates the armies are made from, once.
inline void readUnitTemplates()
{
    static bool read = false;
    if (read)
        return;
    read = true;
    CGame* game = CGame::instance();
    CEngine::instance()->getModels()->indexFile("data/geometry/characters/militia/index.xml");
    CEngine::instance()->getModels()->indexFile("data/geometry/characters/archer/index.xml");
    game->getPropManager()->loadFile("data/geometry/items/props.xml");
    game->getArmyManager()->parseFile("data/units/templates.xml");
}

// Both armies, side by side squadrons, in place of any earlier ones;
// answers the units placed.
inline int raiseArmies(const TBattleLayout& layout, std::vector<CSquadron*>& squadrons)
{
    readUnitTemplates();
    CGame* game = CGame::instance();
    CArmyManager& army = *game->getArmyManager();
    // An empty armies document: no units, squadrons or sides are left, and
    // the unit ids start from 0 again, so every size has the whole id range.
    std::istringstream noArmies("<armies units_count=\"0\"></armies>");
    army.parse(noArmies, "no armies");
    game->getProjectileManager()->clear();
    squadrons.clear();
    seedRandom(kSeed);
    static std::unique_ptr<CFlatWorld> field;
    auto wider = std::make_unique<CFlatWorld>(-layout.fieldHalfSize, layout.fieldHalfSize);
    game->setTrackerWorld(wider.get());
    field = std::move(wider);
    army.getUnitGrid().init(TPoint(-layout.fieldHalfSize, 0, -layout.fieldHalfSize),
                            TPoint(layout.fieldHalfSize, 0, layout.fieldHalfSize),
                            int(2.0f * layout.fieldHalfSize / kGridCell));
    const float footDepth = float(kUnitsPerSquadron / kColumns) * kSpacing;
    const int archers = layout.squadronsPerSide - layout.footSquadrons;
    for (int side = 0; side < 2; ++side) {
        const TSideLayout& sideLayout = kSides[side];
        army.createSide(sideLayout.side, *army.findSideDef(sideLayout.definition));
        for (int i = 0; i < layout.squadronsPerSide; ++i) {
            const bool foot = layout.isFoot(i);
            // Foot squadrons side by side; the archers' behind the middle ones.
            const int slot = foot ? i : i - layout.footSquadrons + (layout.footSquadrons - archers) / 2;
            const float firstX = (float(slot) - float(layout.footSquadrons) * 0.5f) * (layout.lineWidth + kSpacing);
            const float front = foot ? kHalfGap : kHalfGap + footDepth + kArchersBehind;
            squadrons.push_back(raiseSquadron(army, std::string(sideLayout.side) + "_" + std::to_string(i), side,
                                              sideLayout, foot ? sideLayout.footCore : "archer", firstX, front));
        }
    }
    return int(army.getLivingUnits().size());
}

// The foot squadrons march to the middle of the field in their boxes; the
// archers hold their ground and shoot.
inline void sendFootToTheMiddle(const TBattleLayout& layout, const std::vector<CSquadron*>& squadrons)
{
    for (size_t i = 0; i < squadrons.size(); ++i) {
        if (!layout.isFoot(int(i)))
            continue;
        CSquadron& squadron = *squadrons[i];
        const TPoint first = squadron.getUnits().front()->get_position();
        squadron.set_formator(std::make_unique<CBoxFormator>(kColumns, kSpacing));
        const float yaw = first.z < 0.0f ? 0.0f : kPi;
        squadron.setDestinationTracker(std::make_unique<CPointDestination>(TPoint(first.x, 0.0f, 0.0f), yaw));
    }
}

inline CAppHarness& battleGame()
{
    return startSceneGame([](CAppHarness&) {});
}

// The army's frame and the projectiles' frame, as the playing state runs
// them; the game's clock moves on with them.
inline void battleFrame()
{
    CGame* game = CGame::instance();
    CEngine::instance()->getRenderContext()->gameTime += kFrame;
    game->getArmyManager()->update(kFrame);
    game->getProjectileManager()->update(kFrame);
}

// The living units that have an enemy.
inline int countFighting()
{
    int fighting = 0;
    for (const CUnitInstance* unit : CGame::instance()->getArmyManager()->getLivingUnits())
        fighting += unit->getEnemy() != nullptr;
    return fighting;
}

} // namespace battle
