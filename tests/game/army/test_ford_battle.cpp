// The Ford of Ashes in the real program: the guard's sergeant is the
// player's, facing the raiders across the ford; the garrison and the raiders
// hold their banks until he leads the fight across; each end of the chapter
// says what happened.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "LevelBattle.h"

namespace {

const char kFord[] = "data/Levels/ford_of_ashes/";
const char kVictory[] = "Victory! The field is yours.";
const char kDefeat[] = "Defeat! Your side has lost the field.";
const char kBroken[] = "The raiders' spearmen are broken: the ford is Tarnwick's.";
const char kFallen[] = "The garrison has fallen to its last man: the raiders hold the ford.";
const char kBurnt[] = "The bridge has burnt and the raiders still hold the road.";

// The sergeant once he is the player's.
CUnitInstance* fordSergeant(CAppHarness& harness)
{
    CGame& game = *CGame::instance();
    for (int frame = 0; frame < 100 && !game.getPlayerUnit(); ++frame)
        harness.runFrames(1);
    return game.getPlayerUnit();
}

// The mean position of the raiders' living spearmen.
TPoint spearmenCentre(const CArmyManager& army)
{
    TPoint sum;
    int living = 0;
    for (const CUnitInstance* unit : army.findSquadron("ford_raiders")->getUnits())
        if (!unit->has_died()) {
            sum = sum + unit->get_position();
            ++living;
        }
    return living ? sum * (1.0f / float(living)) : sum;
}

// The living spearman nearest the unit; null once none lives.
CUnitInstance* nearestSpearman(const CArmyManager& army, const CUnitInstance& from)
{
    CUnitInstance* nearest = nullptr;
    for (CUnitInstance* unit : army.findSquadron("ford_raiders")->getUnits())
        if (!unit->has_died() &&
            (!nearest || unit->get_position().distancexz(from.get_position()) <
                             nearest->get_position().distancexz(from.get_position())))
            nearest = unit;
    return nearest;
}

float cameraYaw(CAppHarness& harness)
{
    return vector2angle(harness.app().getRenderContext().camera->getFront());
}

// The three ends of the chapter, each with its own words: the spearmen
// broken (Victory), the garrison fallen to its last man before the clock ran
// out (Defeat, and no bridge has burnt), the clock run out (Defeat, the
// bridge burnt).
TEST(FordOfAshesBattle, EachEndSaysWhatHappened)
{
    const struct {
        const char* name;
        const char* decide;
        const char* announced;
        const char* told;
        const char* notTold;
    } cases[] = {
        {"the spearmen broken",
         "for id = 0, 100 do local unit = get_unit_by_id( id ) "
         "if unit and unit:get_squadron():get_name() == 'ford_raiders' then unit:kill() end end",
         kVictory, kBroken, kBurnt},
        {"the garrison fallen",
         "for id = 0, 100 do local unit = get_unit_by_id( id ) "
         "if unit and unit:as_vehicle() == nil and "
         "get_all_sides_names():get_string( unit:get_squadron():get_side() ) == 'Tarnwick' then unit:kill() end end",
         kDefeat, kFallen, kBurnt},
        {"the clock run out",
         "local goal = get_mission( FORD_MISSION ) goal:set_timeout( 3 ) goal:set_active( false ) "
         "goal:set_active( true )",
         kDefeat, kBurnt, kFallen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAppHarness harness;
        ASSERT_TRUE(startLevelBattle(harness, kFord, 1, 0.1));
        ASSERT_NE(fordSergeant(harness), nullptr);
        TRenderContext& context = harness.app().getRenderContext();
        levelEvaluate(c.decide);
        const float decided = context.gameTime;
        bool told = false, notTold = false;
        while (levelBattleIsPlaying() && !levelLogShows(c.announced) && context.gameTime < decided + 8.0f) {
            harness.runFrames(1);
            told = told || levelLogShows(c.told);
            notTold = notTold || levelLogShows(c.notTold);
        }
        ASSERT_TRUE(levelLogShows(c.announced));
        EXPECT_TRUE(told || levelLogShows(c.told)) << c.told;
        EXPECT_FALSE(notTold || levelLogShows(c.notTold)) << c.notTold;
        harness.close();
    }
}

// Handed over, the sergeant faces the raiders' spearmen across the ford,
// the camera behind him looking the same way: holding W walks him towards
// them.
TEST(FordOfAshesBattle, TheSergeantFacesTheFightAndWWalksHimToIt)
{
    CAppHarness harness;
    ASSERT_TRUE(startLevelBattle(harness, kFord, 1, 0.1));
    CUnitInstance* sergeant = fordSergeant(harness);
    ASSERT_NE(sergeant, nullptr);
    harness.runFrames(10);
    CArmyManager& army = *CGame::instance()->getArmyManager();
    const TPoint spearmen = spearmenCentre(army);
    const float toSpearmen = vector2angle(spearmen - sergeant->get_position());
    constexpr float kEighthTurn = 0.7854f;
    EXPECT_LT(std::fabs(angle_difference(sergeant->get_yaw(), toSpearmen)), kEighthTurn);
    EXPECT_LT(std::fabs(angle_difference(cameraYaw(harness), toSpearmen)), kEighthTurn);

    const float apart = sergeant->get_position().distancexz(spearmen);
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(30);
    harness.pushKey(SDL_SCANCODE_W, false);
    harness.runFrames(1);
    EXPECT_LT(sergeant->get_position().distancexz(spearmen), apart - 4.0f) << "three seconds of W";
    harness.close();
}

// A player leads the sergeant into the fight with the movement keys, turns
// the view with the look keys towards the nearest spearman and strikes with
// the attack key once within reach, as long as he stands: the garrison
// joins the fight he starts, and the spearmen are broken before the bridge
// burns.
TEST(FordOfAshesBattle, ASergeantLedIntoTheFightBreaksTheSpearmenInTime)
{
    CAppHarness harness(CAppHarness::kUndrawn);
    ASSERT_TRUE(startLevelBattle(harness, kFord, 1, 0.1));
    CUnitInstance* sergeant = fordSergeant(harness);
    ASSERT_NE(sergeant, nullptr);
    TRenderContext& context = harness.app().getRenderContext();
    CArmyManager& army = *CGame::instance()->getArmyManager();
    const float start = context.gameTime;
    constexpr float kReach = 2.2f, kAimed = 0.3f;
    SDL_Scancode held[] = {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN};
    const auto hold = [&harness, &held](int slot, SDL_Scancode key) {
        if (held[slot] == key)
            return;
        if (held[slot] != SDL_SCANCODE_UNKNOWN)
            harness.pushKey(held[slot], false);
        if (key != SDL_SCANCODE_UNKNOWN)
            harness.pushKey(key, true);
        held[slot] = key;
    };
    bool broken = false, struck = false;
    int frame = 0;
    while (levelBattleIsPlaying() && !broken && context.gameTime - start < 600.0f) {
        CUnitInstance* spearman = sergeant->has_died() ? nullptr : nearestSpearman(army, *sergeant);
        if (!spearman) {
            hold(0, SDL_SCANCODE_UNKNOWN);
            hold(1, SDL_SCANCODE_UNKNOWN);
            harness.runFrames(1);
            broken = levelLogShows(kBroken);
            continue;
        }
        const float turn = angle_difference(cameraYaw(harness), vector2angle(spearman->get_position() - sergeant->get_position()));
        hold(0, turn > kAimed ? SDL_SCANCODE_KP_4 : turn < -kAimed ? SDL_SCANCODE_KP_6 : SDL_SCANCODE_UNKNOWN);
        const bool within = spearman->get_position().distancexz(sergeant->get_position()) < kReach;
        hold(1, within ? SDL_SCANCODE_UNKNOWN : SDL_SCANCODE_W);
        if (within && frame % 5 == 0) {
            harness.pushKey(SDL_SCANCODE_F, true);
            harness.runFrames(1);
            harness.pushKey(SDL_SCANCODE_F, false);
            struck = true;
        }
        harness.runFrames(1);
        ++frame;
        broken = levelLogShows(kBroken);
    }
    hold(0, SDL_SCANCODE_UNKNOWN);
    hold(1, SDL_SCANCODE_UNKNOWN);
    EXPECT_TRUE(struck) << "the sergeant reached the spearmen";
    EXPECT_TRUE(broken) << "after " << context.gameTime - start << " s; the sergeant "
                        << (sergeant->has_died() ? "fell" : "stands");
    EXPECT_LT(context.gameTime - start, 600.0f);
    harness.close();
}

} // namespace
