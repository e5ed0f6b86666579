/*
 * Checks that the named variables of the console are tied to live values in the engine, the render
 * context, the camera and other owners. Tables pair each name with a way to read its owner, and
 * the tests write through the dictionary and read the owner back, or the other way round. Further
 * tests cover refused and clamped values, game time, registration of new names and console
 * completion. Warnings and the clock are replaced by file-level functions, so the fixture must
 * install the recorder before the start and undo these process-wide changes afterwards.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/Forest.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/CameraLimits.h"
#include "engine/render/PostEffects.h"
#include "engine/support/Console.h"
#include "engine/support/Log.h"
#include "engine/support/VariableDictionary.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "harness/AppHarness.h"
#include "models/particles/ParticleManager.h"
#include "platform/Clock.h"

namespace {

// The render context's switches with the values a new context holds.
struct TEngineVariablesSwitchCase {
    const char* name;
    // A pointer to member, applied as `context().*flag`, so one loop can read and write a
    // different switch for each row.
    bool TRenderContext::*flag;
    bool byDefault;
};

// r_blur is missing on purpose: switching it on also restarts the blur's accumulation, which
// SwitchingTheBlurOnRestartsItsAccumulation checks.
const TEngineVariablesSwitchCase kSwitches[] = {
    {"r_wireframe", &TRenderContext::r_wireframe, false},
    {"r_forest", &TRenderContext::r_forest, true},
    {"r_forest_billboards", &TRenderContext::r_forest_billboards, true},
    {"r_forest_branches", &TRenderContext::r_forest_branches, true},
    {"r_forest_fronds", &TRenderContext::r_forest_fronds, true},
    {"r_forest_leaves", &TRenderContext::r_forest_leaves, true},
    {"r_bounding_boxes", &TRenderContext::r_bounding_boxes, false},
    {"r_static_meshes", &TRenderContext::r_static_meshes, true},
    {"r_helpers", &TRenderContext::r_helpers, false},
    {"r_unit_collision_circle", &TRenderContext::r_unit_collision_circle, false},
    {"r_unit_collision_radius", &TRenderContext::r_unit_collision_radius, false},
    {"r_unit_destinations", &TRenderContext::r_unit_destinations, false},
    {"r_unit_vision_cone", &TRenderContext::r_unit_vision_cone, false},
    {"r_unit_status", &TRenderContext::r_unit_status, false},
    {"r_unit_status_extra", &TRenderContext::r_unit_status_extra, false},
    {"r_unit_anims_status", &TRenderContext::r_unit_anims_status, false},
    {"r_unit_draw_boxes", &TRenderContext::r_unit_draw_boxes, false},
    {"r_joints", &TRenderContext::r_joints, false},
    {"r_bones", &TRenderContext::r_bones, false},
    {"r_short_bones_volumes", &TRenderContext::r_short_bones_volumes, false},
    {"r_long_bones_volumes", &TRenderContext::r_long_bones_volumes, false},
    {"r_ground", &TRenderContext::r_ground, true},
    {"r_fog", &TRenderContext::r_fog, true},
    {"r_hardware_skinning", &TRenderContext::r_hardware_skinning, true},
    {"r_weapons_collector", &TRenderContext::r_weapons_collector, true},
    {"r_models_collector", &TRenderContext::r_models_collector, true},
    {"r_post_process_backbuffer", &TRenderContext::r_post_process_backbuffer, false},
    {"r_actors", &TRenderContext::r_actors, true},
    {"r_occlusions", &TRenderContext::r_occlusions, true},
    {"r_grass", &TRenderContext::r_grass, true},
    {"r_glare", &TRenderContext::r_glare, true},
    {"r_sky", &TRenderContext::r_sky, true},
    {"r_grass_transparent", &TRenderContext::r_grass_transparent, true},
    {"r_sky_fog", &TRenderContext::r_sky_fog, false},
    {"r_waypoints", &TRenderContext::r_waypoints, false},
    {"r_mesh", &TRenderContext::r_mesh, true},
    {"r_volumes", &TRenderContext::r_volumes, false},
    {"r_pvs", &TRenderContext::r_pvs, true},
    {"r_trails", &TRenderContext::r_trails, true},
    {"r_collisions", &TRenderContext::r_collisions, false},
    {"r_mesh_edges", &TRenderContext::r_mesh_edges, false},
    {"r_particles", &TRenderContext::r_particles, true},
    {"r_lightmaps", &TRenderContext::r_lightmaps, true},
    {"r_textures", &TRenderContext::r_textures, true},
    {"r_normals", &TRenderContext::r_normals, false},
    {"r_face_culling", &TRenderContext::r_face_culling, true},
    {"r_shadows", &TRenderContext::r_shadows, true},
    {"r_spatial_index", &TRenderContext::r_spatial_index, false},
    {"r_draw_player", &TRenderContext::r_draw_player, true},
    {"r_draw_squadron_volumes", &TRenderContext::r_draw_squadron_volumes, false},
    {"r_display_stats", &TRenderContext::r_display_stats, true},
    {"r_display_fps", &TRenderContext::r_display_fps, false},
    {"r_items_info", &TRenderContext::r_items_info, false},
    {"r_player_names", &TRenderContext::r_player_names, false},
    {"r_glow", &TRenderContext::r_glow, false},
    {"r_black_and_white", &TRenderContext::r_black_and_white, false},
    {"s_enable_sounds", &TRenderContext::s_enable_sounds, true},
};

// A variable whose value lives in an object other than the render context's
// switches. `byDefault` is the value fixed for it; without one it shows its
// owner's value. Variables without a `written` value are checked by tests of
// their own (the read-only distance, must_exit that ends the program).
struct TOwnedCase {
    const char* name;
    int type;
    // Widens to double whatever type the owner holds, so that ints, bools and floats share one
    // table. It looks the owner up when called, because the table is built before an engine
    // exists.
    double (*ownerValue)(CGameApplication& app);
    std::optional<double> byDefault;
    // The values used are exact in binary, such as 0.375 or 0.625, so they come back unchanged
    // through float and double and can be compared with EXPECT_EQ.
    std::optional<float> written;
};

// This and the three helpers below fetch the owner anew at each call. A stored reference would
// dangle once a test's engine has ended and the next test starts its own.
CCamera& camera(CGameApplication& app)
{
    return app.getMainCamera();
}

Mouse& mouse()
{
    return CEngine::instance()->getInput()->getMouse();
}

CGrassPatch& patch()
{
    return CEngine::instance()->getGrass()->getPatch();
}

CAtmosphere& atmosphere()
{
    return *CEngine::instance()->getAtmosphere();
}

// The rows are written in order and earlier values stay in place. The camera's minimum distance
// becomes 5 while the maximum is 75, and then the maximum becomes 60, so the two limits never
// cross.
const TOwnedCase kOwned[] = {
    {"r_ground_mode", VARIABLE_INT, [](CGameApplication& app) { return double(app.getRenderContext().groundMode); },
     0.0, 3.0f},
    {"must_exit", VARIABLE_BOOL, [](CGameApplication&) { return double(CEngine::instance()->mustExit); }, 0.0,
     std::nullopt},
    {"r_time_scale", VARIABLE_FLOAT, [](CGameApplication&) { return double(CEngine::instance()->getTimeScale()); }, 1.0,
     0.25f},
    {"r_black_bands", VARIABLE_FLOAT, [](CGameApplication& app) { return double(camera(app).getLetterbox()); },
     std::nullopt, 0.125f},
    {"r_camera_far_plane", VARIABLE_FLOAT, [](CGameApplication& app) { return double(camera(app).getFarPlane()); },
     std::nullopt, 500.0f},
    {"r_camera_near_plane", VARIABLE_FLOAT,
     [](CGameApplication& app) { return double(camera(app).getNearPlane()); }, std::nullopt, 0.5f},
    {"r_camera_inertia", VARIABLE_FLOAT, [](CGameApplication& app) { return double(camera(app).getInertia()); },
     std::nullopt, 0.375f},
    {"r_camera_distance", VARIABLE_FLOAT, [](CGameApplication& app) { return double(camera(app).getDistance()); },
     std::nullopt, std::nullopt},
    {"c_mouse_look_sensibility_x", VARIABLE_FLOAT, [](CGameApplication&) { return double(mouse().lookSensitivityX); },
     std::nullopt, 0.75f},
    {"c_mouse_look_sensibility_y", VARIABLE_FLOAT, [](CGameApplication&) { return double(mouse().lookSensitivityY); },
     std::nullopt, 0.625f},
    {"l_particles", VARIABLE_BOOL, [](CGameApplication&) { return double(CParticleManager::timedEffectsAdvance); }, 1.0,
     0.0f},
    {"r_grass_limit", VARIABLE_FLOAT, [](CGameApplication&) { return double(patch().getZFar()); }, std::nullopt, 30.0f},
    {"r_grass_alpha", VARIABLE_FLOAT, [](CGameApplication&) { return double(patch().getAlphaRef()); }, std::nullopt,
     0.25f},
    {"r_grass_density", VARIABLE_INT, [](CGameApplication&) { return double(patch().getDensity()); }, std::nullopt, 50.0f},
    {"r_grass_collapse", VARIABLE_FLOAT, [](CGameApplication&) { return double(patch().getCollapse()); }, std::nullopt,
     0.75f},
    {"r_grass_height", VARIABLE_FLOAT, [](CGameApplication&) { return double(patch().getHeight()); }, std::nullopt, 2.0f},
    {"r_grass_radius", VARIABLE_INT, [](CGameApplication&) { return double(CEngine::instance()->getGrass()->getRadius()); },
     std::nullopt, 4.0f},
    {"r_blur_amount", VARIABLE_FLOAT,
     [](CGameApplication&) { return double(CEngine::instance()->getMotionBlur()->getAmount()); }, 0.5, 0.75f},
    {"r_forest_wind", VARIABLE_FLOAT, [](CGameApplication&) { return double(CEngine::instance()->getForest()->windStrength); },
     std::nullopt, 0.5f},
    {"r_forest_zcull", VARIABLE_FLOAT, [](CGameApplication&) { return double(CEngine::instance()->getForest()->zCull); },
     std::nullopt, 100.0f},
    {"r_camera_min_distance", VARIABLE_FLOAT, [](CGameApplication&) { return double(cameraLimits().minDistance); }, 3.5,
     5.0f},
    {"r_camera_max_distance", VARIABLE_FLOAT, [](CGameApplication&) { return double(cameraLimits().maxDistance); }, 75.0,
     60.0f},
    {"r_camera_min_height", VARIABLE_FLOAT, [](CGameApplication&) { return double(cameraLimits().minHeight); }, 1.0,
     2.0f},
    {"r_fog_min_height", VARIABLE_FLOAT, [](CGameApplication&) { return double(atmosphere().fogMinHeight); },
     std::nullopt, 10.0f},
    {"r_fog_max_height", VARIABLE_FLOAT, [](CGameApplication&) { return double(atmosphere().fogMaxHeight); },
     std::nullopt, 500.0f},
    {"r_fog_amplitude", VARIABLE_FLOAT, [](CGameApplication&) { return double(atmosphere().fogAmplitude); },
     std::nullopt, 0.5f},
    {"r_fog_frequency", VARIABLE_FLOAT, [](CGameApplication&) { return double(atmosphere().fogFrequency); },
     std::nullopt, 2.0f},
    {"r_fog_density", VARIABLE_FLOAT, [](CGameApplication&) { return double(atmosphere().getFogDensity()); },
     std::nullopt, 0.25f},
};

// The colour variables, each with the owner's colour.
struct TColorCase {
    const char* name;
    TColor (*ownerValue)();
};

const TColorCase kColors[] = {
    {"r_fog_color", [] { return atmosphere().getFogColor(); }},
    {"r_models_filter_color", [] { return atmosphere().getModelsFilterColor(); }},
    {"r_glare_color", [] { return CEngine::instance()->getGlare()->getColor(); }},
};

// At file level because the warning handler is a plain function pointer and can carry no fixture
// with it; the same holds for fakeNow and fakeCounter.
std::vector<std::string> warnings;
int recordWarning(const char* text, int)
{
    warnings.emplace_back(text);
    return 0;
}

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}
// Turns seconds into counts of the fake counter: half a second adds 500,000,000. The game time
// tests hold only while the frame timer divides by the same rate.
constexpr double kCountsPerSecond = 1e9;

// Every completion word of the console, by cycling through the matches of the
// empty prefix.
std::set<std::string> completionWords(const CConsole& console)
{
    std::set<std::string> words;
    const std::string first = console.complete("", 0);
    words.insert(first);
    // Relies on the console wrapping round to its first match once n passes the last one; that
    // repeat is the only thing that ends the loop.
    for (int n = 1;; ++n) {
        const std::string word = console.complete("", n);
        if (word == first)
            return words;
        words.insert(word);
    }
}

class EngineVariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the start, so that the registration's reports are seen.
        warnings.clear();
        setWarningHandler(recordWarning, 0);
        ASSERT_TRUE(harness.start());
        ASSERT_NE(CEngine::instance()->getVariables(), nullptr);
    }
    // Runs while the harness is still alive, but touches nothing that belongs to the engine, since
    // the must_exit test has already ended it by then.
    void TearDown() override
    {
        // The process-wide values outlive the engine.
        cameraLimits() = TCameraLimits();
        CParticleManager::timedEffectsAdvance = true;
        platform::setCounterOverride(nullptr);
        setWarningHandler(showWarningBox, 0);
    }

    // Dereferences the current engine, so it must not be called after the program has ended.
    CVariableDictionary& variables() { return *CEngine::instance()->getVariables(); }
    TRenderContext& context() { return harness.app().getRenderContext(); }

    // Game time from here on advances only by frameOf.
    void freezeClock()
    {
        // Taken from the real counter before the override goes in, so the frozen clock continues
        // from the present instead of jumping. After the override this call would only return
        // fakeNow itself.
        fakeNow = platform::queryPerformanceCounter();
        platform::setCounterOverride(fakeCounter);
        harness.app().FrameMove(); // starts the frame timer from the frozen clock
    }
    void frameOf(double seconds)
    {
        // The clock moves before FrameMove, so this one step sees exactly the given time.
        fakeNow += int64_t(seconds * kCountsPerSecond);
        harness.app().FrameMove();
    }

    CAppHarness harness;
};

TEST_F(EngineVariablesTest, RenderSwitchesStartAtTheirDefaultsAndSetTheRenderContext)
{
    for (const TEngineVariablesSwitchCase& c : kSwitches) {
        SCOPED_TRACE(c.name);
        const TVariable* variable = variables().findVariable(c.name);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->type, VARIABLE_BOOL);
        // g_get answers a double for bool variables as well, 1.0 for true and 0.0 for false.
        EXPECT_EQ(g_get(variables(), c.name), c.byDefault ? 1.0 : 0.0);

        g_set(variables(), c.name, !c.byDefault);
        EXPECT_EQ(context().*c.flag, !c.byDefault);
        // Only this switch moved: its neighbours still read their defaults.
        for (const TEngineVariablesSwitchCase& other : kSwitches) {
            if (other.flag != c.flag) {
                EXPECT_EQ(context().*other.flag, other.byDefault) << other.name;
            }
        }
        // Written straight to the context and read back by name, which shows that the variable
        // refers to the switch and keeps no copy. It also restores the default that the neighbour
        // check of the next rows expects.
        context().*c.flag = c.byDefault;
        EXPECT_EQ(g_get(variables(), c.name), c.byDefault ? 1.0 : 0.0);
    }
}

TEST_F(EngineVariablesTest, OwnedVariablesShowAndChangeTheirOwnersValues)
{
    CGameApplication& app = harness.app();
    for (const TOwnedCase& c : kOwned) {
        SCOPED_TRACE(c.name);
        const TVariable* variable = variables().findVariable(c.name);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(variable->type, c.type);
        // Read from the owner, not through the dictionary, so the comparison with g_get below has
        // an independent side.
        const double before = c.ownerValue(app);
        if (c.byDefault) {
            EXPECT_EQ(before, *c.byDefault);
        }
        EXPECT_EQ(g_get(variables(), c.name), before);
        if (!c.written)
            continue;
        // Guards the test itself: if the owner already held the value, a write that did nothing
        // would go unnoticed.
        ASSERT_NE(before, *c.written);
        g_set(variables(), c.name, double(*c.written));
        EXPECT_EQ(c.ownerValue(app), *c.written);
        EXPECT_EQ(g_get(variables(), c.name), *c.written);
    }
}

TEST_F(EngineVariablesTest, ColourVariablesShowAndChangeTheirOwnersColours)
{
    // Red, green and blue all differ, so channels stored in the wrong order are noticed.
    const TColor written(0.25f, 0.5f, 0.75f, 0.5f);
    for (const TColorCase& c : kColors) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(variables().findVariable(c.name), nullptr);
        EXPECT_EQ(variables().findVariable(c.name)->type, VARIABLE_COLOR);
        // Compared in packed form, which leaves out float differences too small to change a
        // channel's byte.
        EXPECT_EQ(g_get_color(variables(), c.name).toARGB(), c.ownerValue().toARGB());
        g_set(variables(), c.name, written);
        EXPECT_EQ(c.ownerValue().toARGB(), written.toARGB());
    }
}

TEST_F(EngineVariablesTest, EightyNineVariablesAreRegistered)
{
    std::set<std::string> names = {"r_blur"};
    for (const TEngineVariablesSwitchCase& c : kSwitches)
        names.insert(c.name);
    for (const TOwnedCase& c : kOwned)
        names.insert(c.name);
    for (const TColorCase& c : kColors)
        names.insert(c.name);
    // 57 switches, 28 owned values, 3 colours and r_blur make 89. The set holds the names listed
    // in these tables, not the dictionary's contents, so a variable registered elsewhere does not
    // change the total; a new table row does.
    EXPECT_EQ(names.size(), 89u);
    for (const std::string& name : names)
        EXPECT_NE(variables().findVariable(name), nullptr) << name;
}

TEST_F(EngineVariablesTest, GrassSettersKeepTheirValuesSound)
{
    CGrassPatch& grass = patch();
    grass.setMaxGrassCount(300);
    g_set(variables(), "r_grass_density", 1000.0);
    // The density is cut down to the maximum count, so 1000 becomes 300.
    EXPECT_EQ(grass.getDensity(), 300);
    g_set(variables(), "r_grass_limit", 40.0);
    g_set(variables(), "r_grass_limit", 0.0);
    g_set(variables(), "r_grass_limit", -5.0);
    // Zero and negative limits are ignored and the 40 stays. The inverse is kept along with the
    // limit, and a limit of zero would have no finite inverse.
    EXPECT_EQ(grass.getZFar(), 40.0f);
    EXPECT_FLOAT_EQ(grass.getInverseZFar(), 1.0f / 40.0f);
}

TEST_F(EngineVariablesTest, VariablesThatSizeWorkRefuseValuesOutsideTheirRange)
{
    const struct {
        const char* name;
        double highest;
    } ranged[] = {{"r_grass_radius", 64.0}, {"r_saved_game_screenshot_width", 4096.0}};
    for (const auto& c : ranged) {
        SCOPED_TRACE(c.name);
        // g_set answers the value the variable holds afterwards, so an accepted write returns what
        // was given and a refused one returns the old value.
        ASSERT_EQ(g_set(variables(), c.name, c.highest), c.highest);
        // 1e308 does not fit an int, so the range has to be checked before any conversion. The
        // -1.0 shows that values are refused and not clamped, as clamping would move the variable
        // to its lower end. The last value is one past the limit, 65 or 4097.
        for (const double value : {2147483647.0, 1e9, 1e308, -1.0, c.highest + 1.0}) {
            // Cleared for each value, so that the count of one below belongs to this write alone.
            warnings.clear();
            EXPECT_EQ(g_set(variables(), c.name, value), c.highest) << value;
            EXPECT_EQ(g_get(variables(), c.name), c.highest) << value;
            ASSERT_EQ(warnings.size(), 1u) << value;
            EXPECT_NE(warnings[0].find(std::string("Variable '") + c.name + "'"), std::string::npos) << warnings[0];
        }
    }
    // The game goes on drawing.
    EXPECT_EQ(harness.runFrames(1), 1);
}

TEST_F(EngineVariablesTest, SwitchingTheBlurOnRestartsItsAccumulation)
{
    CMotionBlur& blur = *CEngine::instance()->getMotionBlur();
    EXPECT_EQ(g_get(variables(), "r_blur"), 0.0);
    ASSERT_EQ(harness.runFrames(1), 1);
    g_set(variables(), "r_blur", true);
    EXPECT_TRUE(context().r_blur);
    // The restart is pending as soon as the variable is set, before a frame has run; the next
    // frame uses it up.
    EXPECT_TRUE(blur.isRestarting());
    ASSERT_EQ(harness.runFrames(1), 1);
    EXPECT_FALSE(blur.isRestarting()) << "the frame copied the scene into its accumulation";
    g_set(variables(), "r_blur", false);
    EXPECT_FALSE(context().r_blur);
}

TEST_F(EngineVariablesTest, StartUpValuesOfTheSkyAndTheGameLens)
{
    EXPECT_EQ(g_get(variables(), "r_sky"), 1.0);
    // Written in mixed case to show that names are looked up without regard to case.
    EXPECT_EQ(g_get(variables(), "R_Time_Scale"), 1.0);
    // The application gives the main camera its lens after device initialisation;
    // the variables show it because they read the camera itself.
    EXPECT_EQ(g_get(variables(), "r_camera_far_plane"), 25000.0);
    EXPECT_EQ(g_get(variables(), "r_camera_near_plane"), 1.0);
}

TEST_F(EngineVariablesTest, CameraDistanceIsReadOnly)
{
    const float distance = harness.app().getMainCamera().getDistance();
    // Ten more than the current distance, so a write that got through could not be mistaken for
    // the old value.
    g_set(variables(), "r_camera_distance", double(distance) + 10.0);
    EXPECT_EQ(harness.app().getMainCamera().getDistance(), distance);
    EXPECT_EQ(g_get(variables(), "r_camera_distance"), distance);
}

TEST_F(EngineVariablesTest, TimeScaleIsNeverNegative)
{
    struct TCase {
        double given;
        float stored;
    };
    // -1e-30 is still a nonzero negative number as a float, so rounding alone would not make it
    // zero. NaN compares false with everything, so a plain test for less than zero would let it
    // through.
    const TCase cases[] = {
        {-2.0, 0.0f},
        {-1e-30, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {0.0, 0.0f},
        {3.5, 3.5f},
    };
    for (const TCase& c : cases) {
        // Puts the scale at 1 before each case, so that a stored 0 comes from the value under test
        // and not from the case before it.
        g_set(variables(), "r_time_scale", 1.0);
        g_set(variables(), "r_time_scale", c.given);
        const float stored = CEngine::instance()->getTimeScale();
        EXPECT_EQ(stored, c.stored) << c.given;
        // Negative zero compares equal to zero, so the check above would accept it; only the sign
        // bit tells them apart.
        EXPECT_FALSE(std::signbit(stored)) << c.given;
        EXPECT_EQ(g_get(variables(), "r_time_scale"), c.stored) << c.given;
    }
}

TEST_F(EngineVariablesTest, TimeScaleSetsTheSpeedOfGameTime)
{
    freezeClock();
    g_set(variables(), "r_time_scale", 0.5);
    context().gameTime = 4.0f;
    frameOf(1.0);
    // One second at half speed adds 0.5 to the 4.0 set above. The next frame adds 0.5 * 3 = 1.5
    // and arrives at 6.0.
    EXPECT_NEAR(context().gameTime, 4.5f, 1e-5f);
    g_set(variables(), "r_time_scale", 3.0);
    frameOf(0.5);
    EXPECT_NEAR(context().gameTime, 6.0f, 1e-5f);
}

TEST_F(EngineVariablesTest, NegativeTimeScaleStopsGameTimeWhileFramesGoOn)
{
    ASSERT_EQ(harness.runFrames(1), 1);
    g_set(variables(), "r_time_scale", -2.0);
    const float before = context().gameTime;
    EXPECT_EQ(harness.runFrames(3), 3);
    // Real time still passes between frames; only the step of game time is zero, which leaves
    // gameTime exactly equal and not merely close.
    EXPECT_GT(context().elapsed, 0.0f);
    EXPECT_EQ(context().gameStep, 0.0f);
    EXPECT_EQ(context().gameTime, before);
}

TEST_F(EngineVariablesTest, MustExitEndsTheProgramAtItsNextFrame)
{
    ASSERT_EQ(harness.runFrames(2), 2);
    g_set(variables(), "must_exit", true);
    // The exit is noticed before another frame completes, so none of the five is counted. Engine
    // and game are gone afterwards, and the fixture's accessors can no longer be used.
    EXPECT_EQ(harness.runFrames(5), 0);
    EXPECT_FALSE(harness.isRunning());
    EXPECT_EQ(CEngine::instance(), nullptr);
    EXPECT_EQ(CGame::instance(), nullptr);
}

TEST_F(EngineVariablesTest, EveryVariableIsAConsoleCompletionWord)
{
    const std::set<std::string> words = completionWords(*CEngine::instance()->getConsole());
    for (const TEngineVariablesSwitchCase& c : kSwitches)
        EXPECT_EQ(words.count(c.name), 1u) << c.name;
    for (const TOwnedCase& c : kOwned)
        EXPECT_EQ(words.count(c.name), 1u) << c.name;
    // Typing a prefix and Tab completes to the variable.
    EXPECT_EQ(CEngine::instance()->getConsole()->complete("r_camera_ne", 0), "r_camera_near_plane");
}

TEST_F(EngineVariablesTest, StartUpRegistersEveryNameOnce)
{
    // The warnings were gathered from SetUp onwards. Others are allowed here; only reports that
    // mention a variable, such as the one for a name defined twice, fail the test.
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("Variable"), std::string::npos) << warning;
}

// The game registers its own variables with the same operations.
TEST_F(EngineVariablesTest, RegisteredStorageOfEachTypeIsReachedByName)
{
    // The engine works on the addresses of the locals below, so they must stay alive for as long
    // as their names are read or set.
    CEngine& engine = *CEngine::instance();
    bool flag = false;
    int count = 4;
    float speed = 1.5f;
    TColor tint(0.25f, 0.5f, 0.75f, 1.0f);
    // Registered in mixed case, yet found and offered for completion as l_flag, so names are kept
    // in lower case.
    EXPECT_TRUE(engine.registerBool("L_Flag", &flag));
    EXPECT_TRUE(engine.registerInt("l_count", &count));
    EXPECT_TRUE(engine.registerFloat("l_speed", &speed));
    EXPECT_TRUE(engine.registerColor("l_tint", &tint));

    EXPECT_EQ(variables().findVariable("l_flag")->type, VARIABLE_BOOL);
    EXPECT_EQ(variables().findVariable("l_count")->type, VARIABLE_INT);
    EXPECT_EQ(variables().findVariable("l_speed")->type, VARIABLE_FLOAT);
    EXPECT_EQ(variables().findVariable("l_tint")->type, VARIABLE_COLOR);
    EXPECT_EQ(g_get(variables(), "l_count"), 4.0);
    EXPECT_EQ(g_get(variables(), "l_speed"), 1.5);
    EXPECT_EQ(g_get_color(variables(), "l_tint").toARGB(), tint.toARGB());

    g_set(variables(), "l_flag", true);
    g_set(variables(), "L_COUNT", 9.0);
    g_set(variables(), "l_speed", 0.25);
    g_set(variables(), "l_tint", TColor(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_TRUE(flag);
    EXPECT_EQ(count, 9);
    EXPECT_EQ(speed, 0.25f);
    EXPECT_EQ(tint.toARGB(), TColor(1.0f, 0.0f, 0.0f, 0.5f).toARGB());

    // Collected after the registrations, because the words are gathered once and would not include
    // names added later.
    const std::set<std::string> words = completionWords(*engine.getConsole());
    for (const char* name : {"l_flag", "l_count", "l_speed", "l_tint"})
        EXPECT_EQ(words.count(name), 1u) << name;
}

// An accessor that counts the values it is given, so a test can see which of
// two registrations under one name is in use.
template <typename T>
class CCountingAccessor : public CVariableAccessor<T> {
public:
    // The starting value does not count as a set. The counter belongs to the test and can be
    // shared by several accessors, so it must outlive them.
    CCountingAccessor(T value, int& sets) : value(value), sets(sets) {}
    void set(T newValue) override
    {
        value = newValue;
        ++sets;
    }
    T get() const override { return value; }

private:
    T value;
    int& sets;
};

TEST_F(EngineVariablesTest, ReadyAccessorsOfEachTypeAreUsedForTheirNames)
{
    CEngine& engine = *CEngine::instance();
    int sets = 0;
    // The engine takes over the accessor, so the test keeps no pointer to it and follows it
    // through the shared counter.
    EXPECT_TRUE(engine.registerBool("l_b", std::make_unique<CCountingAccessor<bool>>(true, sets)));
    EXPECT_TRUE(engine.registerInt("l_i", std::make_unique<CCountingAccessor<int>>(-7, sets)));
    EXPECT_TRUE(engine.registerFloat("l_f", std::make_unique<CCountingAccessor<float>>(2.5f, sets)));
    EXPECT_TRUE(engine.registerColor("l_c", std::make_unique<CCountingAccessor<TColor>>(TColor(), sets)));
    EXPECT_EQ(g_get(variables(), "l_b"), 1.0);
    EXPECT_EQ(g_get(variables(), "l_i"), -7.0);
    EXPECT_EQ(g_get(variables(), "l_f"), 2.5);
    g_set(variables(), "l_b", false);
    g_set(variables(), "l_i", 3.0);
    g_set(variables(), "l_f", 1.0);
    g_set(variables(), "l_c", TColor(1.0f, 1.0f, 1.0f, 1.0f));
    // One write for each of the four types; the reads before them left the counter alone.
    EXPECT_EQ(sets, 4);
    EXPECT_EQ(g_get_color(variables(), "l_c").toARGB(), 0xFFFFFFFFu);
}

TEST_F(EngineVariablesTest, ASecondRegistrationOfANameKeepsTheFirst)
{
    CEngine& engine = *CEngine::instance();
    bool other = false;
    float otherScale = 7.0f;
    warnings.clear();
    // Differs from r_sky only in case and therefore counts as the same name. The warning repeats
    // the name as it was given, not in lower case.
    EXPECT_FALSE(engine.registerBool("R_Sky", &other));
    EXPECT_FALSE(engine.registerFloat("r_time_scale", &otherScale));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Variable 'R_Sky' it's already defined!!");
    EXPECT_EQ(warnings[1], "Variable 'r_time_scale' it's already defined!!");

    // Goes to the storage registered first, so the context's switch changes and the refused bool
    // stays as it was.
    g_set(variables(), "r_sky", false);
    EXPECT_FALSE(context().r_sky);
    EXPECT_FALSE(other);
    // The first registration's clamp still guards the engine's value.
    g_set(variables(), "r_time_scale", -1.0);
    EXPECT_EQ(CEngine::instance()->getTimeScale(), 0.0f);
    EXPECT_EQ(otherScale, 7.0f);
}

} // namespace
