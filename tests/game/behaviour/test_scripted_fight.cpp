// A small fight left to the units' own directors and weapon controllers: two
// squadrons of swordsmen face each other a few metres apart, find their
// enemies, close in and swing at them. Run twice from one seed, the fight
// goes the same way: every unit stands, faces, swings, bleeds and dies at the
// same moments.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/FlatWorld.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "game/army/CombatFixture.h"
#include "game/items/PropManager.h"
#include "game/trackers/TrackerWorld.h"

namespace {

constexpr unsigned kSeed = 1234;
constexpr int kPerSide = 3;
// Across the line, and between the lines.
constexpr float kSpacing = 2.0f;
constexpr float kLinesApart = 6.0f;
constexpr float kFightSeconds = 120.0f;
// A blow fells a swordsman.
constexpr float kLife = 10.0f;
constexpr float kScriptedFightFrame = 0.1f;

// How a fight went: a line a frame with every unit's place, facing,
// director, enemy, swing and life, and the counts of what happened.
struct TFightRecord {
    std::vector<std::string> frames;
    int swings = 0;
    int withEnemy = 0;
    int deaths = 0;
    // Whether every swordsman of a side fell.
    bool blueFell = false;
    bool redFell = false;
};

std::string describe(const CUnitInstance& unit)
{
    char line[160];
    std::snprintf(line, sizeof line, "%d:%.4f,%.4f,%.4f d%d e%d a%d l%.2f|", unit.get_net_id(), unit.get_position().x,
                  unit.get_position().z, unit.get_yaw(), unit.getDirectorType(),
                  unit.getEnemy() ? unit.getEnemy()->get_net_id() : -1, int(unit.isAttacking()), unit.getLife());
    return line;
}

class ScriptedFightTest : public CombatFixture {
protected:
    void SetUp() override
    {
        CombatFixture::SetUp();
        game->setTrackerWorld(&world);
        ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
        // Room on every target for a swordsman's weight, the sword's slots
        // included.
        swordsman = makeCore("swordsman", 10);
        CUnitStats stats = swordsman.getDefaultStats();
        stats.life = kLife;
        swordsman.setStats(stats, nullptr);
    }
    void TearDown() override
    {
        game->setTrackerWorld(nullptr);
        CombatFixture::TearDown();
    }

    // Two fresh squadrons of kPerSide swordsmen fight from the seed, on the
    // game's clock from 0.
    TFightRecord fight()
    {
        seedRandom(kSeed);
        CSquadron blueSide("blue_fighters"), redSide("red_fighters");
        redSide.side = 1;
        std::vector<CUnitInstance*> fighters;
        for (int i = 0; i < kPerSide; ++i) {
            const float x = 50.0f + kSpacing * float(i - kPerSide / 2);
            fighters.push_back(&place(blueSide, swordsman, x, 50.0f - kLinesApart * 0.5f, 0.0f));
            fighters.push_back(&place(redSide, swordsman, x, 50.0f + kLinesApart * 0.5f, 3.14159265f));
        }
        for (CUnitInstance* unit : fighters)
            EXPECT_TRUE(unit->request_change_weapon("sword"));
        TFightRecord record;
        std::vector<bool> wasAttacking(fighters.size(), false), hadEnemy(fighters.size(), false);
        TRenderContext& context = harness.app().getRenderContext();
        context.gameTime = 0.0f;
        for (int frame = 0; frame * kScriptedFightFrame < kFightSeconds; ++frame) {
            // The game's clock drives the controllers' decisions.
            context.gameTime += kScriptedFightFrame;
            run(kScriptedFightFrame);
            std::string line;
            for (size_t i = 0; i < fighters.size(); ++i) {
                const CUnitInstance& unit = *fighters[i];
                line += describe(unit);
                record.swings += unit.isAttacking() && !wasAttacking[i];
                wasAttacking[i] = unit.isAttacking();
                hadEnemy[i] = hadEnemy[i] || unit.getEnemy();
            }
            record.frames.push_back(line);
        }
        record.withEnemy = int(std::count(hadEnemy.begin(), hadEnemy.end(), true));
        record.deaths = int(std::count_if(fighters.begin(), fighters.end(),
                                          [](const CUnitInstance* unit) { return unit->has_died(); }));
        const auto sideFell = [&fighters](size_t first) {
            for (size_t i = first; i < fighters.size(); i += 2)
                if (!fighters[i]->has_died())
                    return false;
            return true;
        };
        record.blueFell = sideFell(0);
        record.redFell = sideFell(1);
        // The units go before their squadrons.
        CombatFixture::TearDown();
        units.clear();
        return record;
    }

    CFlatWorld world;
    CCoreUnit swordsman;
};

} // namespace

TEST_F(ScriptedFightTest, TwoSquadronsOfSwordsmenFightTheSameWayFromTheSameSeed)
{
    const TFightRecord first = fight();
    EXPECT_EQ(first.withEnemy, 2 * kPerSide) << "every swordsman found an enemy";
    // A blow fells a swordsman: each death took a swing.
    EXPECT_GE(first.swings, first.deaths) << "and swung at it";
    EXPECT_NE(first.blueFell, first.redFell) << "the fight ends with one side dead; deaths " << first.deaths;

    const TFightRecord second = fight();
    ASSERT_EQ(second.frames.size(), first.frames.size());
    for (size_t frame = 0; frame < first.frames.size(); ++frame)
        ASSERT_EQ(second.frames[frame], first.frames[frame]) << "frame " << frame;
    EXPECT_EQ(second.swings, first.swings);
    EXPECT_EQ(second.deaths, first.deaths);
}
