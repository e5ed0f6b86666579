/*
 * Drives squadrons through their script methods and checks what reaches the C++ squadron, its
 * formator, its destination tracker and its units. The fixture adds a squadron "blue" without
 * units and gives "red" two living units and a dead one, so the tests can tell living units from
 * the total. Scripts look a squadron up by name, and one test keeps such a reference past the
 * squadron's deletion. Warnings are part of the contract: refused values, unknown names and dead
 * references must each be reported.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/orders/FormationFixture.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "net/NetSession.h"

namespace {

// A session that keeps the scripts it sends to the other machines.
class CScriptRecorder : public CLocalSession {
public:
    // The role is fixed at construction, so one test can run the same script as server and as
    // client.
    explicit CScriptRecorder(bool client) : client(client) {}
    bool isClient() const override { return client; }
    // Target and code are kept as one text, so a single comparison checks both; a target of -1
    // gives "-1 " followed by the code.
    void sendScript(const std::string& code, int target) override { sent.push_back(std::to_string(target) + " " + code); }

    std::vector<std::string> sent;

private:
    bool client;
};

// Squadron "red" with three units, the last one dead, and squadron "blue";
// the scripts reach them through the game's own bindings.
class SquadronScripts : public FormationFixture {
protected:
    void SetUp() override
    {
        FormationFixture::SetUp();
        // Registered under its own name, which is what get_squadron( 'blue' ) looks up.
        army->addSquadron(blue.get_name(), &blue);
        join(red, TPoint(10.0f, 0.0f, 10.0f), 0.0f);
        join(red, TPoint(14.0f, 0.0f, 10.0f), 0.0f);
        // The last argument makes this unit a dead one. It lies far off on purpose: counted in, it
        // would move the mean x from 12 to about 24.7, and the formation test would notice.
        join(red, TPoint(50.0f, 0.0f, 50.0f), 0.0f, true);
    }
    // Fails only on a script error, and prints the code. What the call achieved has to be checked
    // by the test itself.
    void runOrFail(const std::string& code) { ASSERT_TRUE(run(code)) << code; }

    CSquadron blue{"blue"};
};

// Positions come out of the formation's arithmetic, so they are compared with a small margin.
constexpr float kSquadronBindingsTolerance = 1e-4f;

} // namespace

TEST_F(SquadronScripts, FormationSettingsReachTheFormatorOnlyWhenThereIsOne)
{
    // There is no formator yet, and both calls must still run. The noise is stored on the squadron
    // itself and handed to the formator created later.
    runOrFail("get_squadron( 'red' ):set_formation_scale( 3 )");
    runOrFail("get_squadron( 'red' ):set_formation_noise_amount( 0.5 )");
    EXPECT_FLOAT_EQ(red.formationNoiseAmount, 0.5f) << "kept without a formator";

    runOrFail("get_squadron( 'red' ):set_formator( new_circle_formator( 1 ) )");
    ASSERT_NE(red.getFormator(), nullptr);
    EXPECT_FLOAT_EQ(red.getFormator()->getNoise(), 0.5f) << "a new formator takes the kept noise";
    runOrFail("get_squadron( 'red' ):set_formation_scale( 2.5 )");
    runOrFail("get_squadron( 'red' ):set_formation_noise_amount( 0.25 )");
    EXPECT_FLOAT_EQ(red.getFormator()->getScale(), 2.5f);
    EXPECT_FLOAT_EQ(red.getFormator()->getNoise(), 0.25f);
    EXPECT_FLOAT_EQ(red.formationNoiseAmount, 0.25f);
}

TEST_F(SquadronScripts, SettingsThatAreNotFiniteAreRefusedWithAWarning)
{
    // A formator and a tracker are set up first, so that each of the three settings has something
    // a bad value could spoil.
    runOrFail("get_squadron( 'red' ):set_formator( new_circle_formator( 1 ) )");
    // Passing null still leaves the squadron with a tracker; the next line already reads its yaw.
    red.setDestinationTracker(nullptr);
    const float yaw = red.getDestinationTracker()->getYaw();
    for (const char* method : {"set_formation_scale", "set_formation_noise_amount", "set_destination_orientation"}) {
        for (const char* value : {"0/0", "1/0", "-1/0"}) {
            // A new recorder for each of the nine combinations, so exactly one warning has to come
            // from each call.
            CWarningRecorder warnings;
            runOrFail(std::string("get_squadron( 'red' ):") + method + "( " + value + " )");
            ASSERT_EQ(warnings.all().size(), 1u) << method << " " << value;
            EXPECT_EQ(warnings.all()[0],
                      std::string("LuaSquadrons: ") + method + " with a value that is not finite is refused");
        }
    }
    // A new circle formator's scale of 1 and noise of 0 are still in place after the refusals, and
    // so is the yaw read beforehand.
    EXPECT_FLOAT_EQ(red.getFormator()->getScale(), 1.0f);
    EXPECT_FLOAT_EQ(red.getFormator()->getNoise(), 0.0f);
    EXPECT_FLOAT_EQ(red.getDestinationTracker()->getYaw(), yaw);
}

TEST_F(SquadronScripts, TheDestinationOrientationTurnsTheSquadronsAndEveryUnitsTracker)
{
    // Without a tracker the call has no effect, and it must not create one either.
    runOrFail("get_squadron( 'red' ):set_destination_orientation( 1 )");
    EXPECT_EQ(red.getDestinationTracker(), nullptr) << "nothing to turn yet";

    red.setDestinationTracker(nullptr);
    // For a unit, null means no tracker at all, unlike for the squadron above. This gives the loop
    // over the units one to pass over.
    members[1]->set_destination_tracker(nullptr);
    runOrFail("get_squadron( 'red' ):set_destination_orientation( 1.25 )");
    ASSERT_NE(red.getDestinationTracker(), nullptr);
    EXPECT_FLOAT_EQ(red.getDestinationTracker()->getYaw(), 1.25f);
    ASSERT_NE(members[0]->getDestinationTracker(), nullptr);
    EXPECT_FLOAT_EQ(members[0]->getDestinationTracker()->getYaw(), 1.25f);
    EXPECT_EQ(members[1]->getDestinationTracker(), nullptr) << "a unit without a tracker is skipped";
}

TEST_F(SquadronScripts, FormingAtOncePutsEveryLivingUnitAtItsPlaceAndKeepsItThere)
{
    // Both statements run in one chunk: the formator must be set before the squadron can form up
    // with it.
    runOrFail("get_squadron( 'red' ):set_formator( new_box_formator( 1, 1 ) )\n"
              "get_squadron( 'red' ):format_immediatly()");
    // The point destination stands at the living units' mean, facing their
    // mean yaw; the box puts place 0 on it and place 1 beside and behind.
    const TPoint centre(12.0f, 0.0f, 10.0f);
    ASSERT_NE(red.getDestinationTracker(), nullptr);
    EXPECT_NEAR(red.getDestinationTracker()->getPosition().x, centre.x, kSquadronBindingsTolerance);
    for (int place = 0; place < 2; ++place) {
        CFormationUnit& unit = *members[size_t(place)];
        TDestination expected;
        // The expected place comes from the squadron's own formator, asked with the mean of the
        // living units, (10 + 14) / 2 = 12, and a yaw of 0. The test therefore checks that the
        // units are put there, not the shape of the box.
        red.getFormator()->place(centre, 0.0f, expected, place);
        EXPECT_NEAR(unit.get_position().x, expected.loc.x, kSquadronBindingsTolerance) << place;
        EXPECT_NEAR(unit.get_position().z, expected.loc.z, kSquadronBindingsTolerance) << place;
        EXPECT_NEAR(unit.getDisplacement().length(), 0.0f, kSquadronBindingsTolerance) << "no move shows: " << place;
        EXPECT_FLOAT_EQ(unit.get_yaw(), expected.yaw) << place;
        // An enabled destination with time to stay is what holds the unit at its place after it
        // was put there.
        EXPECT_TRUE(unit.getDestination().enabled) << place;
        EXPECT_FLOAT_EQ(unit.getDestination().time_to_stay, 10.0f) << place;
    }
    // A fixed number beside the computed ones: place 1 lies 2 behind the centre's z of 10, which
    // gives 8.
    EXPECT_NEAR(members[1]->get_position().z, 8.0f, kSquadronBindingsTolerance) << "one step of the box behind";
    EXPECT_NEAR(members[2]->get_position().x, 50.0f, kSquadronBindingsTolerance) << "the dead stay where they lie";

    // With no units there is no mean position to form around, so the call must return without
    // making a tracker.
    blue.set_formation_scale(2.0f);
    blue.format_immediatly();
    EXPECT_EQ(blue.getDestinationTracker(), nullptr) << "a squadron without units forms nothing";
}

TEST_F(SquadronScripts, EnablingAndShowingGoUnitByUnit)
{
    // Disabling comes first because only a disabled unit may be hidden. Enabling later shows the
    // units again without a call to set_visible.
    runOrFail("get_squadron( 'red' ):set_enabled( false )");
    for (const auto& unit : members)
        EXPECT_FALSE(unit->is_enabled());
    runOrFail("get_squadron( 'red' ):set_visible( false )");
    for (const auto& unit : members)
        EXPECT_FALSE(unit->isVisible());
    runOrFail("get_squadron( 'red' ):set_enabled( true )");
    for (const auto& unit : members) {
        EXPECT_TRUE(unit->is_enabled());
        EXPECT_TRUE(unit->isVisible()) << "an enabled unit shows";
    }

    CWarningRecorder warnings;
    runOrFail("get_squadron( 'red' ):set_visible( false )");
    // Each enabled unit refuses with the same text: reported once, its
    // repeats within the second counted.
    ASSERT_EQ(warnings.all().size(), 1u);
    for (const std::string& warning : warnings.all())
        EXPECT_EQ(warning.rfind("Can't make invisible an active unit in squadron '", 0), 0u) << warning;
    // The refusal leaves the units as they were, still visible.
    for (const auto& unit : members)
        EXPECT_TRUE(unit->isVisible());
}

TEST_F(SquadronScripts, TheOwnerTagGoesToEveryMachineFromTheServerOnly)
{
    // Server and client both set the tag on their own squadron, but only the server passes the
    // script on. Since the script sent is the same setter, a client that runs it does not send it
    // round again.
    const struct {
        bool client;
        std::vector<std::string> sent;
    } cases[] = {
        {false, {"-1 get_squadron(\"red\"):set_owner_tag_id(7)"}},
        {true, {}},
    };
    for (const auto& test : cases) {
        // A new session for each case, so its list of sent scripts starts out empty.
        auto* session = new CScriptRecorder(test.client);
        game->setSession(session);
        runOrFail("get_squadron( 'red' ):set_owner_tag_id( 7 )");
        EXPECT_EQ(eval("get_squadron( 'red' ):get_owner_tag_id()"), "7") << test.client;
        EXPECT_EQ(session->sent, test.sent) << test.client;
        // Back to no owner, so the next case has to set the 7 itself and cannot pass on what this
        // one left.
        red.ownerTagId = -1;
    }
}

TEST_F(SquadronScripts, SquadronsCompareByIdentityAndUnknownNamesAreReported)
{
    // The two lookups of 'red' are separate calls, so equality has to compare the squadron behind
    // the references.
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"get_squadron( 'red' ) == get_squadron( 'red' )", "true"},
        {"get_squadron( 'red' ) == get_squadron( 'blue' )", "false"},
        {"get_squadron( 'red' ) ~= get_squadron( 'blue' )", "true"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(eval(std::string("tostring( ") + test.expression + " )"), test.value) << test.expression;

    // Recorded only from here on, so the full comparison below also proves that the unknown name
    // is reported exactly once.
    CWarningRecorder warnings;
    EXPECT_EQ(eval("tostring( get_squadron( 'ghost' ) )"), "nil");
    EXPECT_EQ(warnings.all(), std::vector<std::string>{"LuaSquadrons: Squadron 'ghost' is not defined"});
}

TEST_F(SquadronScripts, ASquadronHeldPastItsDeletionNoLongerExists)
{
    ASSERT_NE(army->createSquadron("doomed", 0, false, false), nullptr);
    // held is a global of the scripter, so it lives on between the separate chunks run below.
    runOrFail("held = get_squadron( 'doomed' )");
    // Deletes the squadron while the script still holds its reference.
    army->clear();
    // Setters, an action and a plain getter are all tried: each must end in a script error and a
    // warning instead of reaching the deleted squadron.
    for (const char* call : {"held:format_immediatly()", "held:set_owner_tag_id( 1 )", "held:set_visible( true )",
                             "held:set_formation_scale( 2 )", "held:get_name()"}) {
        CWarningRecorder warnings;
        EXPECT_FALSE(run(call)) << call;
        EXPECT_TRUE(warnings.any("object no longer exists")) << call;
    }
}

TEST_F(SquadronScripts, SettingsAreStoredAndThePerceptionPushedToEveryUnit)
{
    const struct {
        const char* code;
        // A plain function pointer is enough because the lambdas capture nothing. It gets the
        // squadron and one unit, so a row can check both the stored value and the one pushed to
        // the unit; rows for settings kept on the squadron alone ignore the unit.
        bool (*applied)(const CSquadron&, const CUnitInstance&);
    } cases[] = {
        {"set_vision_aperture( 45 )",
         [](const CSquadron& s, const CUnitInstance& u) {
             return s.getVisionAperture() == 45.0f && u.getPerception().visionAperture == 45.0f;
         }},
        {"set_vision_depth( 33 )",
         [](const CSquadron& s, const CUnitInstance& u) {
             return s.getVisionDepth() == 33.0f && u.getPerception().visionDepth == 33.0f;
         }},
        {"set_full_perception_radius( 7 )",
         [](const CSquadron& s, const CUnitInstance& u) {
             return s.getFullPerceptionRadius() == 7.0f && u.getPerception().fullRadius == 7.0f;
         }},
        {"set_full_perception_radius_in_combat( 70 )",
         [](const CSquadron& s, const CUnitInstance& u) {
             return s.getFullPerceptionRadiusInCombat() == 70.0f && u.getPerception().fullRadiusInCombat == 70.0f;
         }},
        {"set_neutral( true )",
         [](const CSquadron& s, const CUnitInstance& u) { return s.is_neutral() && u.is_neutral(); }},
        {"set_throw_events( true )", [](const CSquadron& s, const CUnitInstance&) { return s.throwEvents; }},
        {"set_pull_over_bot_limiters( true )",
         [](const CSquadron& s, const CUnitInstance&) { return s.pullOverBotLimiters; }},
        {"set_picture_name( 'red.tga' )",
         [](const CSquadron& s, const CUnitInstance&) { return s.pictureName == "red.tga"; }},
        {"set_weapon_picture_name( 'spear.tga' )",
         [](const CSquadron& s, const CUnitInstance&) { return s.weaponPictureName == "spear.tga"; }},
        {"set_is_persecutor( false )", [](const CSquadron& s, const CUnitInstance&) { return !s.isPersecutor; }},
        {"set_pursuit_enemies( false )", [](const CSquadron& s, const CUnitInstance&) { return !s.canPursue; }},
        {"set_fight( false )", [](const CSquadron& s, const CUnitInstance&) { return !s.canFight; }},
        {"set_immortal( true )", [](const CSquadron& s, const CUnitInstance&) { return s.isImmortal; }},
        {"set_side( 3 )", [](const CSquadron& s, const CUnitInstance&) { return s.side == 3; }},
    };
    // The rows pile up on the same squadron and nothing is reset, as the reads below depend on it.
    // The dead unit is checked as well, so the perception has to reach it too.
    for (const auto& test : cases) {
        runOrFail(std::string("get_squadron( 'red' ):") + test.code);
        for (const auto& unit : members)
            EXPECT_TRUE(test.applied(red, *unit)) << test.code;
    }

    // Neutral, limiters, persecutor, immortal and side show what the rows above wrote. The counts
    // come from the fixture, 2 living of 3, and the owner tag of -1 was never set here.
    // to_net_code() gives the script text that finds this squadron again, the same one that begins
    // the owner tag script sent by the server.
    const struct {
        const char* expression;
        const char* value;
    } read[] = {
        {"is_neutral()", "true"},
        {"must_pull_over_bot_limiters()", "true"},
        {"is_persecutor()", "false"},
        {"is_immortal()", "true"},
        {"get_side()", "3"},
        {"can_be_rided_by_players()", "true"},
        {"get_alive_units_count()", "2"},
        {"get_total_units_count()", "3"},
        {"get_owner_tag_id()", "-1"},
        {"to_net_code()", "get_squadron(\"red\")"},
    };
    for (const auto& test : read)
        EXPECT_EQ(eval(std::string("tostring( get_squadron( 'red' ):") + test.expression + " )"), test.value)
            << test.expression;
}
