/*
 * Checks in the running game that an object handed over by a script gets exactly one owner, and
 * that a value outliving its object raises an error instead of reaching freed memory. Scripts
 * build controllers, trackers, mesh instances and particle actions, give them to the camera or to
 * an action, then give them away again or use them after the owner has gone. The engine, camera
 * and Lua state are shared by all tests, so each starts from one fixed camera controller and the
 * globals it made are dropped or overwritten.
 */
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "harness/SequencerTestState.h"
#include "harness/SharedAppTest.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemCore.h"

#include <gtest/gtest.h>

namespace {

// Particles that never end by themselves.
class CSteadyParticles : public CParticleInstance {
public:
    bool update(float) override { return true; }
    // With update always true and kill doing nothing, only deletion ends an instance, so the tests
    // decide when it goes.
    void kill() override {}
    void render(TRenderContext&) override {}
};

class CSteadyDefinition : public CParticleSystemCore {
public:
    using CParticleSystemCore::CParticleSystemCore;
    // Hands out a bare new object, which the caller has to delete.
    CParticleInstance* newInstance() override
    {
        auto* instance = new CSteadyParticles();
        instance->setDefinition(this);
        return instance;
    }
};

} // namespace

// The real game, headless, with its scripter: scripts hand objects to the
// camera, to trackers and to timed actions, and keep values of objects the
// game destroys.
class ScriptOwnership : public SharedAppTest {
protected:
    static void SetUpTestSuite()
    {
        SharedAppTest::SetUpTestSuite();
        // A failed assertion in the base set-up only returns from that function, so it is checked
        // here before the engine is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml"));
        CEngine::instance()->getParticles()->addCore(std::make_unique<CSteadyDefinition>("smoke"));
    }
    // Leaves exactly one controller on the camera, the number the tests count from. The warnings
    // are cleared last, so that nothing logged while preparing counts against a test.
    void SetUp() override
    {
        camera().clearControllers();
        run("set_camera_controller(new_camera_controller_fixed(TPoint(0, 10, -10), TPoint(0, 0, 0)), 0)");
        warnings.clear();
    }

    static CCamera& camera() { return *CEngine::instance()->getRenderContext()->camera; }
    static CScripter& scripter() { return *CGame::instance()->getScripter(); }
    // A failed assertion here leaves only this helper; the calling test goes on.
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    std::string eval(const std::string& expression) { return scripter().evaluate("return " + expression, "test"); }
    // Runs a chunk that must fail with the error, reported once.
    void expectRefused(const std::string& code, const std::string& error)
    {
        warnings.clear();
        EXPECT_FALSE(scripter().runString(code, "test")) << code;
        // Exactly one warning means that the statements before the refused one passed quietly and
        // that the error was not reported twice. It is an assertion because the next line reads
        // the first entry.
        ASSERT_EQ(warnings.all().size(), 1u) << code;
        EXPECT_NE(warnings.all()[0].find(error), std::string::npos) << code << "\n" << warnings.all()[0];
    }
    // The camera still moves and saves its stack after the refusal.
    void expectCameraWorks()
    {
        // Updating makes the camera use every controller it still runs, so one deleted by the
        // refused call would show here.
        for (int frame = 0; frame < 3; ++frame)
            camera().update(0.25f);
        EXPECT_GE(camera().getControllerCount(), 1u);
        EXPECT_NE(eval("get_current_camera_controller():to_lua_code()"), "");
    }

    CWarningRecorder warnings;
};

namespace {

const char kFixed[] = "new_camera_controller_fixed(TPoint(1, 2, 3), TPoint(0, 0, 0))";
const char kAlreadyOwned[] = "object already has an owner";
const char kGone[] = "object no longer exists";

std::string withFixed(const char* code)
{
    std::string text = code;
    // Searching from the start each time ends because the replacement does not itself contain
    // FIXED in capitals. A chunk naming it twice gets two separate controllers.
    for (size_t at = text.find("FIXED"); at != std::string::npos; at = text.find("FIXED"))
        text.replace(at, 5, kFixed);
    return text;
}

} // namespace

TEST_F(ScriptOwnership, ACameraControllerHasOneOwnerAndDiesWithIt)
{
    // The first five rows give the camera a controller it already owns, through either function.
    // In the last two a second controller replaces c, the camera deletes it, and the value left in
    // c must raise the other error.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"set_camera_controller(get_current_camera_controller(), 0)", kAlreadyOwned},
        {"push_camera_controller(get_current_camera_controller(), 1)", kAlreadyOwned},
        {"c = FIXED set_camera_controller(c, 0) set_camera_controller(c, 0)", kAlreadyOwned},
        {"c = FIXED push_camera_controller(c, 0) push_camera_controller(c, 0)", kAlreadyOwned},
        {"c = FIXED push_camera_controller(c, 1) set_camera_controller(c, 0)", kAlreadyOwned},
        {"c = FIXED set_camera_controller(c, 0) set_camera_controller(FIXED, 0) c:to_lua_code()", kGone},
        {"c = FIXED set_camera_controller(c, 2) set_camera_controller(FIXED, 0) c:to_lua_code()", kGone},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh stack, since the one before has replaced or pushed controllers.
        SetUp();
        expectRefused(withFixed(c.code), c.error);
        expectCameraWorks();
        // Collecting the value must not delete a controller the camera owns.
        run("c = nil collectgarbage()");
    }
}

TEST_F(ScriptOwnership, ATrackerHasOneOwner)
{
    // The first call makes the tracker its own and the second must be refused, whether both are of
    // one kind or of two. The last row passes it in the other tracker argument of the camera
    // controller, which must be guarded as well.
    const char* cases[] = {
        "new_timed_particles('smoke', t) new_timed_particles('smoke', t)",
        "new_camera_controller_tracked(t, 1, nil, 0, 0) new_camera_controller_tracked(t, 1, nil, 0, 0)",
        "new_camera_controller_tracked(t, 1, nil, 0, 0) new_timed_particles('smoke', t)",
        "new_timed_particles('smoke', t) new_camera_controller_tracked(nil, 1, t, 0, 0)",
    };
    for (const char* code : cases) {
        expectRefused(std::string("local t = new_fixed_loc_tracker(TPoint(1, 2, 3)) ") + code, kAlreadyOwned);
        // Nothing holds the result of the first call any more, so it is collected together with
        // the tracker it owns, which must be deleted only once.
        run("collectgarbage()");
        expectCameraWorks();
    }
}

// The followed element was Lua's and is collected: the tracker finishes, and
// with it the tracked camera, instead of reading the dead element.
TEST_F(ScriptOwnership, AnElementTrackerEndsWhenLuaCollectsItsElement)
{
    // The tracker refers to the element without owning it, so the global e is all that keeps the
    // element alive.
    run("e = CSpatialElem() e:set_position(TPoint(5, 0, 5)) t = new_spatial_elem_tracker(e)");
    run("push_camera_controller(new_camera_controller_tracked(t, 1, nil, 0, 0), 0) t = nil");
    camera().update(0.1f);
    // Two controllers: the fixed one from the set-up and the tracked one pushed on it.
    EXPECT_EQ(camera().getControllerCount(), 2u) << "the tracked camera runs while its element lives";
    run("e = nil collectgarbage() collectgarbage()");
    camera().update(0.1f);
    EXPECT_EQ(camera().getControllerCount(), 1u) << "the tracked camera ends with its element";
    expectCameraWorks();
}

TEST_F(ScriptOwnership, AMeshInstanceHasOneOwner)
{
    // The second row passes one argument more, so that both forms of the call are seen to refuse
    // an owned mesh.
    const char* cases[] = {
        "local m = new_mesh_instance('rock') new_timed_attached_projectile(m) new_timed_attached_projectile(m)",
        "local m = new_mesh_instance('rock') new_timed_attached_projectile(m) new_timed_attached_projectile(m, 0)",
    };
    for (const char* code : cases) {
        expectRefused(code, kAlreadyOwned);
        run("collectgarbage()");
    }
}

// The action owns its particle instance: once the sequencer has ended the
// action, the instance a script kept is gone, and so is the action.
TEST_F(ScriptOwnership, AParticleInstanceDiesWithItsAction)
{
    CGame& game = *CGame::instance();
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    // The action needs a running sequencer, which this state brings; the stack is updated after
    // the push and again after the pop, before anything relies on the change.
    game.getStateStack().push(new CSequencerTestState("ownership_sequencer"));
    game.getStateStack().update(context);
    // Attaching hands the action to the sequencer, so a and i are afterwards only references to
    // objects the game deletes.
    run("a = new_timed_particles('smoke', new_fixed_loc_tracker(TPoint(1, 2, 3))) a:attach(1) "
        "i = a:get_particle_instance()");
    // The instance already stands at its tracker's location, which also proves that i works before
    // the action is removed.
    EXPECT_EQ(eval("i:get_position():to_net_code()"), "TPoint(1,2,3)");
    game.getSequencer()->removeActionsMatching(CTimedAction::REMOVE_PARTICLES_RELOADED, -1);
    // Were the action still there, the two refusals below would prove nothing.
    ASSERT_EQ(game.getSequencer()->getActionCount(), 0u);
    expectRefused("i:set_scale(2)", kGone);
    expectRefused("a:attach(1)", kGone);
    game.getStateStack().pop();
    game.getStateStack().update(context);
}
