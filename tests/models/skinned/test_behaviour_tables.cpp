/*
 * Checks how the behaviour tables of a model definition are read and completed. Each fixture test
 * wraps its table text in a complete walker definition, loads it through the model manager, and
 * then looks at the resulting entries and the recorded warnings. An entry is picked by table name,
 * behaviour and alert level, and holds an animation type, an action flag and the behaviour that
 * defined it. Two tests without the fixture cover the behaviour names, their fallbacks and the Lua
 * constants.
 */
#include <string>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelFolder.h"
#include "models/skinned/ModelManager.h"

namespace {

// The walker with five animation types: "walk" (0, moving), "idle" (1),
// "attack" (2), "step_back" (3) and "hit" (4).
const char kBehaviourTablesAnimations[] = "<animation name=\"walk\" type=\"walk\" velocity=\"2 0 0\"/>"
                           "<animation name=\"idle\" type=\"idle\"/>"
                           "<animation name=\"swing\" type=\"attack\"/>"
                           "<animation name=\"step_back\" type=\"step_back\"/>"
                           "<animation name=\"sway\" type=\"hit\"/>"
                           "<mesh name=\"body\"/>";

// The manager is built from the texture manager, so `textures` must stay declared before it.
class BehaviourTablesTest : public ::testing::Test {
protected:
    // Writes index.xml anew with the five animation types in front of the given tables, so `uses`
    // can name them and type numbers stay the same in each test. Tests check the result for null
    // before they read entries from it.
    const CCoreModel* load(const std::string& tables)
    {
        manager.loadFile(folder.define("<skeleton name=\"walker\">" + std::string(kBehaviourTablesAnimations) + tables + "</skeleton>"));
        return manager.getCoreModel("walker");
    }
    // Throws if the model has no table of that name, so a missing table fails the test instead of
    // reading a wrong entry.
    static const TBehaviourEntry& entry(const CCoreModel* model, const std::string& table, int behaviour, int alert)
    {
        return model->getBehavioursTables().at(table).getEntry(behaviour, alert);
    }

    CTextureManager textures;
    CModelManager manager{textures};
    CModelFolder folder{"test_behaviour_tables"};
    CWarningRecorder warnings;
};

// Put into tables whose test isn't about missing behaviours, as a table lacking either of these
// two is reported. Both are actions, which entries filled from them inherit.
const char kMandatory[] = "<impact uses=\"hit\" is_action=\"1\"/><step_back uses=\"step_back\" is_action=\"1\"/>";

} // namespace

TEST(BehaviourNames, NamesIdsAndFallbacksAgree)
{
    struct TCase {
        int id;
        const char* name;
        int fallback;
    };
    // The first three rows are their own fallback, which ends a chain; the others point to a more
    // general behaviour.
    const TCase cases[] = {
        {CBehaviour::LONG_DISTANCE, "long_distance", CBehaviour::LONG_DISTANCE},
        {CBehaviour::IMPACT, "impact", CBehaviour::IMPACT},
        {CBehaviour::STEP_BACK, "step_back", CBehaviour::STEP_BACK},
        {CBehaviour::RUN_FRONT_RIGHT, "run_front_right", CBehaviour::LONG_DISTANCE},
        {CBehaviour::RUN_LEFT, "run_left", CBehaviour::STRAFE_LEFT},
        {CBehaviour::RUN_BACK, "run_back", CBehaviour::STEP_BACK},
        {CBehaviour::VEHICLE_IMPACT_REAR, "vehicle_impact_rear", CBehaviour::IMPACT},
        {CBehaviour::RIDER_RIGHT_ATTACK, "rider_right_attack", CBehaviour::FIGHT},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CBehaviour::getBehaviourName(c.id), c.name);
        EXPECT_EQ(CBehaviour::getBehaviourId(c.name), c.id);
        EXPECT_EQ(CBehaviour::getFallback(c.id), c.fallback);
    }
    // Id 0 and COUNT lie just outside the named range on either side and give an empty name
    // instead of failing.
    EXPECT_EQ(CBehaviour::getBehaviourName(0), "");
    EXPECT_EQ(CBehaviour::getBehaviourName(CBehaviour::COUNT), "");
    EXPECT_EQ(CBehaviour::getBehaviourId("Fight"), -1) << "names are case-sensitive";
    // Completion can walk the ids upwards once: when RUN_BACK is reached, STEP_BACK with its lower
    // id has already been settled. A new behaviour must therefore get a higher id than its
    // fallback.
    for (int id = 1; id < CBehaviour::COUNT; ++id)
        EXPECT_LE(CBehaviour::getFallback(id), id) << "one pass in id order resolves every chain";
}

TEST(BehaviourNames, ScriptsSeeEachBehaviourAsAnUpperCaseConstant)
{
    lua_State* state = luaL_newstate();
    CBehaviour::registerLuaConstants(state);
    // The numbers are written out rather than taken from the enum, so renumbering the behaviours
    // that scripts see fails here.
    const std::pair<const char*, int> cases[] = {{"LONG_DISTANCE", 1}, {"STEP_BACK", 17}, {"RIDER_RIGHT_ATTACK", 37}};
    for (const auto& c : cases) {
        // Pushes the global table and then its field; popping two values leaves the stack level
        // for the next round.
        lua_getglobal(state, "CBehaviour");
        lua_getfield(state, -1, c.first);
        EXPECT_EQ(lua_tointeger(state, -1), c.second) << c.first;
        lua_pop(state, 2);
    }
    lua_close(state);
}

TEST_F(BehaviourTablesTest, EntriesTakeTheirTypeForOneOrBothAlertLevels)
{
    // An entry without `alert` fills both levels, while "fight" is given once per level with
    // different types. "Fight" and "dance" are unknown names: the first adds no entry, the second
    // leaves "death" defined but without an animation type.
    const CCoreModel* model = load("<behaviours>" + std::string(kMandatory) +
                                   "<long_distance uses=\"walk\"/>"
                                   "<fight uses=\"idle\" alert=\"0\"/><fight uses=\"attack\" alert=\"1\" is_action=\"1\"/>"
                                   "<defend uses=\"\"/>"
                                   "<Fight uses=\"walk\"/>"
                                   "<death uses=\"dance\"/>"
                                   "</behaviours>");
    ASSERT_NE(model, nullptr);
    struct TCase {
        int behaviour, alert;
        int type;
        bool action;
        int definedBy;
    };
    // A filled entry copies its fallback at the same alert level, with the action flag and the id
    // of the behaviour that defined it. RIDER_LEFT_ATTACK at alert 1 thus gets type 2 as an action
    // from FIGHT. RUN_LEFT falls back to STRAFE_LEFT, which this table doesn't define, so it stays
    // at -1 and NONE.
    const TCase cases[] = {
        {CBehaviour::LONG_DISTANCE, 0, 0, false, CBehaviour::LONG_DISTANCE},
        {CBehaviour::LONG_DISTANCE, 1, 0, false, CBehaviour::LONG_DISTANCE},
        {CBehaviour::FIGHT, 0, 1, false, CBehaviour::FIGHT},
        {CBehaviour::FIGHT, 1, 2, true, CBehaviour::FIGHT},
        // An empty "uses" defines the behaviour without an animation: no fallback.
        {CBehaviour::DEFEND, 0, -1, false, CBehaviour::DEFEND},
        {CBehaviour::DEATH, 1, -1, false, CBehaviour::DEATH},
        // Filled at completion from their fallbacks.
        {CBehaviour::RUN_FRONT_LEFT, 0, 0, false, CBehaviour::LONG_DISTANCE},
        {CBehaviour::LONG_DISTANCE_RIGHT, 1, 0, false, CBehaviour::LONG_DISTANCE},
        {CBehaviour::RUN_BACK, 1, 3, true, CBehaviour::STEP_BACK},
        {CBehaviour::VEHICLE_IMPACT_LEFT, 0, 4, true, CBehaviour::IMPACT},
        {CBehaviour::RIDER_LEFT_ATTACK, 1, 2, true, CBehaviour::FIGHT},
        {CBehaviour::RUN_LEFT, 0, -1, false, CBehaviour::NONE},
    };
    for (const TCase& c : cases) {
        // Names the failing row, since the three checks below are the same for each case.
        SCOPED_TRACE(CBehaviour::getBehaviourName(c.behaviour) + " alert " + std::to_string(c.alert));
        const TBehaviourEntry& e = entry(model, "default", c.behaviour, c.alert);
        EXPECT_EQ(e.animationType, c.type);
        EXPECT_EQ(e.isAction, c.action);
        EXPECT_EQ(e.behaviourId, c.definedBy);
    }
    EXPECT_TRUE(warnings.any("CBehavioursTable: Can't recognize behaviour 'Fight'"));
    EXPECT_TRUE(warnings.any("Animation Type 'dance' is not defined for model 'walker'"));
    EXPECT_FALSE(warnings.any("is mandatory"));
}

TEST_F(BehaviourTablesTest, AlertLevelsOutsideTheTableAreRefused)
{
    // Levels 0 and 1 exist, so "2" is out of range and "one" isn't a number. Both entries are
    // dropped whole rather than moved to a valid level.
    const CCoreModel* model = load("<behaviours>" + std::string(kMandatory) +
                                   "<fight uses=\"attack\" alert=\"2\"/><idle_action uses=\"idle\" alert=\"one\"/>"
                                   "<defend uses=\"idle\" alert=\"-1\"/></behaviours>");
    ASSERT_NE(model, nullptr);
    // Both levels are checked, so a refused entry that was clamped or read as 0 would show up.
    for (int alert = 0; alert < CBehavioursTable::ALERT_LEVELS; ++alert) {
        EXPECT_EQ(entry(model, "default", CBehaviour::FIGHT, alert).behaviourId, CBehaviour::NONE);
        EXPECT_EQ(entry(model, "default", CBehaviour::IDLE_ACTION, alert).behaviourId, CBehaviour::NONE);
        EXPECT_EQ(entry(model, "default", CBehaviour::DEFEND, alert).animationType, 1) << "-1: both levels";
    }
    EXPECT_TRUE(warnings.any("behaviour 'fight' of model 'walker' has alert '2'"));
    EXPECT_TRUE(warnings.any("behaviour 'idle_action' of model 'walker' has alert 'one'"));
}

TEST_F(BehaviourTablesTest, OnlyTheFirstTableReportsMissingMandatoryBehaviours)
{
    // Neither table has "impact" or "step_back". "axe" sorts before "default", so it is the one
    // that reports, although it comes second in the text.
    const CCoreModel* model = load("<behaviours><fight uses=\"attack\"/></behaviours>"
                                   "<behaviours config=\"axe\" base=\"default\" aproximation=\"3\"/>");
    ASSERT_NE(model, nullptr);
    for (const char* name : {"impact", "step_back"}) {
        // Counts exact matches, because a repeated warning would go unnoticed by a check that it
        // merely exists.
        size_t reported = 0;
        for (const std::string& text : warnings.all())
            reported += text == "Behaviour '" + std::string(name) + "' is mandatory. Check model walker";
        // Once per alert level, for the table first in name order: the same
        // text within a second is reported once.
        EXPECT_EQ(reported, 1u) << name;
    }
    // STEP_BACK is the fallback of RUN_BACK and is itself missing, so there is nothing to copy.
    EXPECT_EQ(entry(model, "default", CBehaviour::RUN_BACK, 0).behaviourId, CBehaviour::NONE);
    EXPECT_EQ(entry(model, "axe", CBehaviour::FIGHT, 1).animationType, 2) << "copied from its base";
    EXPECT_FLOAT_EQ(model->getBehavioursTables().at("axe").aproximation, 3.0f);
}

TEST_F(BehaviourTablesTest, TablesBuildOnTheirBaseWithTheirOwnSettings)
{
    // "bow" appears twice: the second, empty definition is refused, and the checks below still see
    // the values of the first. "club" names a base that doesn't exist.
    const CCoreModel* model = load("<behaviours short_distance=\"0.5\" self_rotation_threshold_bots=\"45\">" +
                                   std::string(kMandatory) + "<fight uses=\"attack\"/></behaviours>"
                                   "<behaviours config=\"bow\" default_uses=\"idle\"><defend uses=\"walk\"/></behaviours>"
                                   "<behaviours config=\"bow\"/>"
                                   "<behaviours config=\"club\" base=\"sword\"/>");
    ASSERT_NE(model, nullptr);
    const CBehavioursTable& defaults = model->getBehavioursTables().at("default");
    EXPECT_FLOAT_EQ(defaults.shortDistance, 0.5f);
    // 45 degrees in the file become 0.785398 radians. The players' threshold isn't given and keeps
    // its default of 1.047198, which is 60 degrees.
    EXPECT_NEAR(defaults.selfRotationThresholdBots, 0.785398f, 1e-5f);
    EXPECT_NEAR(defaults.selfRotationThresholdPlayers, 1.047198f, 1e-5f);
    const CBehavioursTable& bow = model->getBehavioursTables().at("bow");
    EXPECT_FLOAT_EQ(bow.shortDistance, 0.3f) << "a missing attribute takes the default, not the base's value";
    EXPECT_EQ(bow.getEntry(CBehaviour::FIGHT, 0).animationType, 1) << "default_uses sets every entry's type";
    EXPECT_EQ(bow.getEntry(CBehaviour::FIGHT, 0).behaviourId, CBehaviour::FIGHT);
    // The table's own <defend> wins over default_uses: type 0 (walk) instead of 1 (idle).
    EXPECT_EQ(bow.getEntry(CBehaviour::DEFEND, 0).animationType, 0);
    EXPECT_TRUE(warnings.any("Behaviour Table bow already defined!"));
    EXPECT_TRUE(warnings.any("Behaviour Table base sword is not defined!"));
    EXPECT_TRUE(model->hasBehavioursTable("club")) << "made empty";
    EXPECT_EQ(model->getBehavioursTables().at("club").getEntry(CBehaviour::FIGHT, 0).behaviourId, CBehaviour::NONE);
}

TEST_F(BehaviourTablesTest, RulesOnDefendAndOnDestinationAreReported)
{
    // Each of the three entries breaks one rule: "defend" is marked as an action, "defend_action"
    // isn't, and "on_destination" uses the type whose animation has the velocity "2 0 0".
    const CCoreModel* model = load("<behaviours>" + std::string(kMandatory) +
                                   "<defend uses=\"idle\" is_action=\"1\"/><defend_action uses=\"idle\"/>"
                                   "<on_destination uses=\"walk\"/></behaviours>");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(warnings.any("While loading model 'walker', 'defend' behaviour can't be an action"));
    EXPECT_TRUE(warnings.any("While loading model 'walker', 'defend_action' behaviour must be an action"));
    EXPECT_TRUE(warnings.any("a behaviour of type 'on_destination' uses an animation type 'walk' which has included "
                             "the animation 'walk' which has a nonzero speed"));
    // A broken rule brings a warning but doesn't change the entry, so code that reads the table
    // can still meet a "defend" marked as an action.
    EXPECT_TRUE(entry(model, "default", CBehaviour::DEFEND, 0).isAction) << "kept as read";
}
