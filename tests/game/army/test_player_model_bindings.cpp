// The tuning functions over the player's model, his combo timings and the
// core units' statistics, through the real scripter on a game whose player
// controls a militia soldier (the combat fixture's game, with unit
// definitions read).
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/army/CombatFixture.h"
#include "game/army/UnitStats.h"
#include "game/army/VehicleInstance.h"
#include "game/behaviour/HumanDirector.h"
#include "game/combat/ComboManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/LocalServer.h"

namespace {

// The template's life="120" is what the core unit tests read back as field 2 of 'soldier'. No
// archer is ever inserted, so that definition shows that a template alone does not put a name into
// get_core_unit_names().
const char kPlayerModelBindingsTemplates[] = R"(<unit_templates>
	<unit_def name="soldier" category="infantry" meshName="militia" life="120"/>
	<unit_def name="archer" category="archers" meshName="archer" life="80"/>
	<unit_def name="horse" category="mounts" meshName="horse" vehicle_def_name="horse"/>
</unit_templates>)";

// Values pass from float to script number to text and back, so they are compared with a margin:
// 0.35f, for one, is about 0.349999994 as a double.
constexpr double kTolerance = 1e-5;

// One script text and the number it must give. expectNumbers wraps the text in a return, while the
// tuned animation cases hold a whole chunk with its own return and go straight to the scripter.
struct TNumberCase {
    const char* expression;
    double value;
};

// A local game whose player controls a soldier of squadron "guard", with a
// second soldier and a horse beside him, and a combo table for the
// soldier's model and weapon: cut_right leads to cut_left and to lunge,
// cut_left back to cut_right.
class PlayerModelScripts : public CombatFixture {
protected:
    // The order matters: vehicle definitions and templates are read before units are inserted from
    // them, and the combo table comes last because its weapon_config is taken from the inserted
    // player. When an assertion here fails, GoogleTest skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        CombatFixture::SetUp();
        ASSERT_TRUE(army().getVehicleManager().load());
        std::istringstream templates(kPlayerModelBindingsTemplates);
        ASSERT_TRUE(army().parse(templates, "templates"));
        army().createSide("Blue", TSideDef());
        army().createSquadron("guard", 0, false, false);
        game->setSession(new CLocalServer(TServerInfo()));
        player = army().insertUnit(TPoint(40, 0, 40), "soldier");
        other = army().insertUnit(TPoint(42, 0, 40), "soldier");
        // The cast gives null when the inserted unit is not a vehicle, so the assertion below
        // catches a wrong definition as well as a failed insertion.
        mount = dynamic_cast<CVehicleInstance*>(army().insertUnit(TPoint(50, 0, 50), "horse"));
        ASSERT_TRUE(player && other && mount);
        // The weapon configuration is computed from what the soldier holds, so the table fits him
        // without a literal that would go stale with his equipment. The exit to cut_left is
        // written before the one to lunge, and the combo test relies on that when it reads
        // steps[0].
        std::istringstream table("<combo_table><model name=\"militia\" weapon_config=\"" +
                                 CComboManager::weaponConfigOf(*player) +
                                 "\"><idle><change_to_attack button=\"fire1\" new_attack=\"cut_right\"/></idle>"
                                 "<attack name=\"cut_right\">"
                                 "<change_to_attack start=\"0.35\" end=\"0.8\" button=\"fire1\" new_attack=\"cut_left\"/>"
                                 "<change_to_attack start=\"0.1\" end=\"0.3\" button=\"front\" new_attack=\"lunge\"/>"
                                 "</attack><attack name=\"cut_left\">"
                                 "<change_to_attack start=\"0.2\" end=\"0.6\" button=\"fire1\" new_attack=\"cut_right\"/>"
                                 "</attack></model></combo_table>");
        ASSERT_TRUE(game->getComboManager()->parse(table, "combos"));
        // A script helper that turns a string list into one comma-separated text, so a single
        // comparison checks contents, count and order. An empty list gives an empty text.
        ASSERT_TRUE(run("function joined( list ) local out = {} for s in list:get_strings() do "
                        "out[#out + 1] = s end return table.concat( out, ',' ) end"));
    }
    // The combo table and the army are reached through the game, so they are emptied before the
    // base fixture takes its own part down.
    void TearDown() override
    {
        game->getComboManager()->clear();
        army().unload();
        CombatFixture::TearDown();
    }
    // The player takes the soldier over.
    void control()
    {
        // The session learns which unit its own user leads before the human director is installed
        // on that unit. The two assertions make sure that the director exists and that its combo
        // player found the table parsed in SetUp; without a table the combo functions would have
        // nothing to read.
        game->getSession()->assignUnit(CLocalServer::kOwnUserId, player->get_net_id());
        game->getSession()->installDirector(player, CUnitDirector::HUMAN_PLAYER);
        ASSERT_NE(player->getHumanDirector(), nullptr);
        ASSERT_NE(player->getHumanDirector()->getComboPlayer().getTable(), nullptr);
    }
    // True means only that the chunk ran without a script error. A setter that ignores or refuses
    // its value still gives true, so the tests read the value back afterwards.
    bool run(const std::string& code) { return scripter().runString(code, "test"); }
    std::string eval(const std::string& expression)
    {
        // tostring lets numbers, booleans and nil all come back as text. The expression sits
        // inside a call, so it cannot contain statements.
        return scripter().evaluate("return tostring( " + expression + " )", "test");
    }
    // std::stod throws on text that does not start with a number, so an expression giving nil
    // fails the test instead of passing as 0.
    double number(const std::string& expression) { return std::stod(eval(expression)); }
    // Each expression gives its value.
    template <size_t N>
    void expectNumbers(const TNumberCase (&cases)[N])
    {
        // The array is taken by reference so that its length is deduced, and the expression is
        // printed on failure to tell which row broke.
        for (const TNumberCase& test : cases)
            EXPECT_NEAR(number(test.expression), test.value, kTolerance) << test.expression;
    }
    // The core model belongs to the mesh and not to one unit: a change made through one soldier is
    // seen through the other.
    CCoreModel& modelOf(const CUnitInstance& unit) { return unit.getModel()->getCoreModel(); }
    // Lengths are asked of the loaded model, so the expected values follow the animation data
    // instead of repeating it.
    float duration(const char* animation)
    {
        const CCoreModel& model = modelOf(*player);
        return model.getDuration(model.getAnimationId(animation));
    }

    // These point at units inserted into the army; the fixture never deletes them itself.
    CUnitInstance* player = nullptr;
    CUnitInstance* other = nullptr;
    CVehicleInstance* mount = nullptr;
};

} // namespace

// control() is deliberately not called here, so the soldier stands in the level but nobody leads
// him. Getters must then give 0 or an empty list, with the bounding radius as the exception at 1.
TEST_F(PlayerModelScripts, WithoutAPlayerEveryFunctionGivesItsDefault)
{
    // Created before the first call, because the last line demands that neither getters nor
    // setters report anything without a player.
    CWarningRecorder warnings;
    const TNumberCase cases[] = {
        {"get_player_animation_info( 'cut_right', 3 )", 0.0},
        {"get_player_combo_info( 'cut_right', 'cut_left', 2 )", 0.0},
        {"get_player_shadow_scale()", 0.0},
        {"get_player_camera_param( 0 )", 0.0},
        {"get_player_radius_bounding_volume()", 1.0},
        {"get_player_anim_names():size()", 0.0},
        {"get_player_combo_names():size()", 0.0},
        {"get_player_combo_exits( 'cut_right' ):size()", 0.0},
    };
    expectNumbers(cases);
    const float shadow = modelOf(*player).getShadowSizeX();
    // The value 9 is finite, so the check for finite numbers cannot be what stops it, and it
    // differs from the stored start of 0.35, so a write that got through would show.
    for (const char* call : {"set_player_animation_info( 'cut_right', 9, 3 )",
                             "set_player_combo_info( 'cut_right', 'cut_left', 9, 0 )", "set_player_shadow_scale( 9 )",
                             "set_player_camera_param( 0, 9 )", "set_player_radius_bounding_volume( 9 )"})
        EXPECT_TRUE(run(call)) << call;
    EXPECT_FLOAT_EQ(modelOf(*player).getShadowSizeX(), shadow);
    EXPECT_FLOAT_EQ(modelOf(*player).getAnimationInfo(modelOf(*player).getAnimationId("cut_right")).startRange, 0.35f);
    EXPECT_TRUE(warnings.all().empty());
}

// Fields 0 to 6 can be read and field 3 is the record's startRange. Field 6 is the animation's
// length and can only be read.
TEST_F(PlayerModelScripts, AnimationRecordsAreReadAndTunedByFieldNumber)
{
    control();
    // The last four rows are the edges: one field past the end, a negative field, an unknown
    // animation and an empty name. Each gives 0 instead of a script error.
    const TNumberCase read[] = {
        {"get_player_animation_info( 'lunge', 2 )", 2.0},
        {"get_player_animation_info( 'cut_right', 0 )", 0.0},
        {"get_player_animation_info( 'cut_right', 1 )", 5.0},
        {"get_player_animation_info( 'cut_right', 3 )", 0.35},
        {"get_player_animation_info( 'cut_right', 4 )", 0.55},
        {"get_player_animation_info( 'cut_right', 5 )", 1.0},
        {"get_player_animation_info( 'cut_right', 6 )", duration("cut_right")},
        {"get_player_animation_info( 'cut_right', 7 )", 0.0},
        {"get_player_animation_info( 'cut_right', -1 )", 0.0},
        {"get_player_animation_info( 'ghost', 3 )", 0.0},
        {"get_player_animation_info( '', 3 )", 0.0},
    };
    expectNumbers(read);

    // Each chunk sets a field and reads it back in the same run. Writing 99 to field 6 leaves the
    // length alone, and 0/0, which is not a number, leaves field 4 at 0.55.
    const TNumberCase tuned[] = {
        {"set_player_animation_info( 'cut_right', 0.4, 3 ) return get_player_animation_info( 'cut_right', 3 )", 0.4},
        {"set_player_animation_info( 'cut_right', 2, 5 ) return get_player_animation_info( 'cut_right', 5 )", 2.0},
        {"set_player_animation_info( 'cut_right', 1, 0 ) return get_player_animation_info( 'cut_right', 0 )", 1.0},
        {"set_player_animation_info( 'cut_right', 99, 6 ) return get_player_animation_info( 'cut_right', 6 )",
         duration("cut_right")},
        {"set_player_animation_info( 'cut_right', 0/0, 4 ) return get_player_animation_info( 'cut_right', 4 )", 0.55},
    };
    // eval() cannot be used for these rows, since it would put the setter statement inside
    // tostring().
    for (const auto& test : tuned)
        EXPECT_NEAR(std::stod(scripter().evaluate(test.expression, "test")), test.value, kTolerance)
            << test.expression;
    EXPECT_FLOAT_EQ(modelOf(*other).getAnimationInfo(modelOf(*other).getAnimationId("cut_right")).startRange, 0.4f)
        << "every soldier shares the record";

    // The script's list is expected in alphabetical order, so the model's own names are sorted
    // before they are joined for the comparison.
    std::vector<std::string> names = modelOf(*player).getAnimationNames();
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const std::string& name : names)
        sorted += (sorted.empty() ? "" : ",") + name;
    EXPECT_EQ(eval("joined( get_player_anim_names() )"), sorted);
}

// A combo exit is named by its source and target attack. Field 0 is the start of its window and
// field 1 the end, and both can be tuned; field 2 is the source animation's length and is
// read-only.
TEST_F(PlayerModelScripts, ComboExitsAreListedReadAndTuned)
{
    control();
    EXPECT_EQ(eval("joined( get_player_combo_names() )"), "cut_right,cut_left") << "by animation id";
    EXPECT_EQ(eval("joined( get_player_combo_exits( 'cut_right' ) )"), "cut_left,lunge");
    EXPECT_EQ(eval("joined( get_player_combo_exits( 'lunge' ) )"), "") << "no entry";
    // The length in field 2 is given only for an exit that exists: an empty target gives 0 even
    // though cut_right has a length. Exits are directed too, so cut_left to lunge gives 0 although
    // cut_right leads to lunge.
    const TNumberCase read[] = {
        {"get_player_combo_info( 'cut_right', 'cut_left', 0 )", 0.35},
        {"get_player_combo_info( 'cut_right', 'cut_left', 1 )", 0.8},
        {"get_player_combo_info( 'cut_right', 'lunge', 0 )", 0.1},
        {"get_player_combo_info( 'cut_right', 'cut_left', 2 )", duration("cut_right")},
        {"get_player_combo_info( 'cut_right', 'cut_left', 3 )", 0.0},
        {"get_player_combo_info( 'cut_right', 'ghost', 0 )", 0.0},
        {"get_player_combo_info( 'cut_right', '', 2 )", 0.0},
        {"get_player_combo_info( 'cut_left', 'lunge', 0 )", 0.0},
        {"get_player_combo_info( 'lunge', 'cut_left', 1 )", 0.0},
    };
    expectNumbers(read);

    // Only the first two calls have an effect. The third writes to the read-only length and the
    // fourth names an exit that cut_left does not have; both must pass without a script error.
    ASSERT_TRUE(run("set_player_combo_info( 'cut_right', 'cut_left', 0.5, 0 )\n"
                    "set_player_combo_info( 'cut_right', 'lunge', 0.25, 1 )\n"
                    "set_player_combo_info( 'cut_right', 'cut_left', 9, 2 )\n"
                    "set_player_combo_info( 'cut_left', 'lunge', 9, 0 )"));
    EXPECT_NEAR(number("get_player_combo_info( 'cut_right', 'cut_left', 0 )"), 0.5, kTolerance);
    EXPECT_NEAR(number("get_player_combo_info( 'cut_right', 'lunge', 1 )"), 0.25, kTolerance);
    EXPECT_NEAR(number("get_player_combo_info( 'cut_right', 'cut_left', 2 )"), duration("cut_right"), kTolerance);
    // Attacks are keyed by animation id, and steps[0] is the exit to cut_left, the first one in
    // the parsed table. Reading the director's own table shows that the tuning did not land in a
    // separate copy.
    const TComboTable* held = player->getHumanDirector()->getComboPlayer().getTable();
    const int cutRight = modelOf(*player).getAnimationId("cut_right");
    EXPECT_FLOAT_EQ(held->attacks.at(cutRight).steps[0].start, 0.5f) << "the table the player plays with";
}

TEST_F(PlayerModelScripts, ShadowCameraAndRadiusActOnTheModelHeRides)
{
    control();
    // Camera field 0 is the minimum distance and field 2 the optimal one, as the checks on the
    // model below show. Field 4 lies past the end and gives 0.
    const TNumberCase onFoot[] = {
        {"get_player_shadow_scale()", 0.9},
        {"get_player_camera_param( 0 )", 3.5},
        {"get_player_camera_param( 1 )", 40.0},
        {"get_player_camera_param( 2 )", 6.0},
        {"get_player_camera_param( 3 )", 1.25},
        {"get_player_camera_param( 4 )", 0.0},
        {"get_player_radius_bounding_volume()", 0.9},
    };
    expectNumbers(onFoot);

    CCoreModel& militia = modelOf(*player);
    // The scale is the shadow's X size, and Z follows in proportion: going from 0.9 to 1.8 doubles
    // X, so Z must double as well.
    const float shadowZ = militia.getShadowSizeZ();
    ASSERT_TRUE(run("set_player_shadow_scale( 0.9 )"));
    EXPECT_FLOAT_EQ(militia.getShadowSizeZ(), shadowZ) << "the same size changes nothing";
    ASSERT_TRUE(run("set_player_shadow_scale( 1.8 )"));
    EXPECT_FLOAT_EQ(militia.getShadowSizeZ(), 2.0f * shadowZ) << "the shadow keeps its proportions";
    // Field 5 does not exist, so the second call must change nothing; the minimum distance is
    // still 3.5 afterwards.
    ASSERT_TRUE(run("set_player_camera_param( 2, 8 ) set_player_camera_param( 5, 1 )"));
    EXPECT_FLOAT_EQ(militia.getCameraParams().optimalDistance, 8.0f);
    EXPECT_FLOAT_EQ(militia.getCameraParams().minDistance, 3.5f);
    ASSERT_TRUE(run("set_player_radius_bounding_volume( 1.5 )"));
    EXPECT_FLOAT_EQ(militia.getRadius(), 1.5f);

    CCoreModel& horse = modelOf(*mount);
    // From here on the same functions act on the horse's model, although the player still leads
    // the soldier. That is why the militia's values are checked again after each write.
    ASSERT_NE(mount->attach(*player), nullptr);
    EXPECT_NEAR(number("get_player_shadow_scale()"), horse.getShadowSizeX(), kTolerance);
    ASSERT_TRUE(run("set_player_camera_param( 0, 12 ) set_player_animation_info( 'cut_right', 0.6, 3 )"));
    EXPECT_FLOAT_EQ(horse.getCameraParams().minDistance, 12.0f);
    EXPECT_FLOAT_EQ(militia.getCameraParams().minDistance, 3.5f) << "the rider's model is left alone";
    EXPECT_FLOAT_EQ(militia.getAnimationInfo(militia.getAnimationId("cut_right")).startRange, 0.35f)
        << "the horse has no such animation";
}

TEST_F(PlayerModelScripts, NumbersThatAreNotFiniteAreRefusedWithAWarning)
{
    control();
    const float shadow = modelOf(*player).getShadowSizeX();
    // In the script 0/0 is not a number and 1/0 is infinite. 1e30 is finite, but field 3 is a
    // ratio cut to a whole number, and 1e30 is far beyond the range of an int.
    for (const char* call : {"set_player_animation_info( 'cut_right', 0/0, 3 )",
                             "set_player_combo_info( 'cut_right', 'cut_left', 1/0, 0 )",
                             "set_player_shadow_scale( 0/0 )", "set_player_camera_param( 0, -1/0 )",
                             "set_player_radius_bounding_volume( 1/0 )", "set_core_unit_info( 'soldier', 0, 0/0 )",
                             "set_core_unit_info( 'soldier', 3, 1e30 )"}) {
        // A new recorder for each call, so the count of one belongs to that call alone.
        CWarningRecorder warnings;
        EXPECT_TRUE(run(call)) << call;
        ASSERT_EQ(warnings.all().size(), 1u) << call;
        // rfind from position 0 can match only at the very start, which makes this a test of the
        // prefix.
        EXPECT_EQ(warnings.all()[0].rfind("LuaPlayerModels: ", 0), 0u) << warnings.all()[0];
    }
    // A warning alone is not enough: the shadow, the combo window and the attack must still hold
    // the values they had before the refused calls.
    EXPECT_FLOAT_EQ(modelOf(*player).getShadowSizeX(), shadow);
    EXPECT_NEAR(number("get_player_combo_info( 'cut_right', 'cut_left', 0 )"), 0.35, kTolerance);
    EXPECT_NEAR(number("get_core_unit_info( 'soldier', 0 )"), 10.0, kTolerance) << "the default attack";
}

// These functions find a core unit by its name, so no player has to be in control. Fields 0 to 2
// are attack, defense and life, fields 3 to 7 the ratios; an unknown name or field 8 reads as 0.
TEST_F(PlayerModelScripts, CoreUnitStatisticsChangeWithinTheRatioRuleAndResetTheirUnits)
{
    EXPECT_EQ(eval("joined( get_core_unit_names() )"), "soldier,horse") << "no archer stands in the level";
    EXPECT_NEAR(number("get_core_unit_info( 'soldier', 2 )"), 120.0, kTolerance);
    EXPECT_NEAR(number("get_core_unit_info( 'ghost', 2 )"), 0.0, kTolerance);
    EXPECT_NEAR(number("get_core_unit_info( 'soldier', 8 )"), 0.0, kTolerance);

    // Changes in order: each case reads the field after its change.
    const struct {
        // The rows depend on each other. Idle and strafe are brought to 0 first, so setting the
        // attack ratio to 0 would leave all three at 0 and is dropped, keeping 10. After 2.9 has
        // become 2, the same attempt keeps 2.
        int field;
        // Held as text so that it goes into the script exactly as written, "2.9" included.
        const char* value;
        double after;
    } cases[] = {
        {0, "30", 30.0},   // attack
        {4, "150", 50.0},  // a defense ratio above 100 is dropped
        {6, "-1", 50.0},   // an orbit ratio below 0 too
        {5, "0", 0.0},     // idle ratio
        {7, "0", 0.0},     // strafe ratio
        {3, "0", 10.0},    // attack ratio: all three 0 is dropped
        {3, "2.9", 2.0},   // truncated toward zero
        {3, "0", 2.0},     // still dropped
        {1, "4.5", 4.5},   // defense
    };
    for (const auto& test : cases) {
        const std::string field = std::to_string(test.field);
        ASSERT_TRUE(run("set_core_unit_info( 'soldier', " + field + ", " + test.value + " )")) << field;
        EXPECT_NEAR(number("get_core_unit_info( 'soldier', " + field + " )"), test.after, kTolerance)
            << field << " " << test.value;
    }
    for (const char* call : {"set_core_unit_info( 'ghost', 0, 1 )", "set_core_unit_info( 'soldier', 8, 1 )",
                             "set_core_unit_info( 'soldier', -1, 1 )"})
        EXPECT_TRUE(run(call)) << call;

    // Life is lowered by hand so that the reset can be seen. The attack then goes from 30 to 31, a
    // real change, and both soldiers must come back with the full 120 and with all the statistics
    // tuned above.
    player->getStats()->life = 12.0f;
    ASSERT_TRUE(run("set_core_unit_info( 'soldier', 0, 31 )"));
    for (CUnitInstance* unit : {player, other}) {
        const CUnitStats& stats = *unit->getStats();
        EXPECT_FLOAT_EQ(stats.attack, 31.0f);
        EXPECT_FLOAT_EQ(stats.defense, 4.5f);
        EXPECT_FLOAT_EQ(stats.life, 120.0f) << "life is reset whatever changed";
        EXPECT_EQ(stats.attackRatio, 2);
        EXPECT_EQ(stats.idleRatio, 0);
    }
    // The core unit's own defaults carry the new attack too, not only the two units already
    // standing.
    EXPECT_EQ(army().findCoreUnit("soldier")->getDefaultStats().attack, 31.0f);
}
