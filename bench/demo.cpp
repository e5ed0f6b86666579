// The demo level as a player sees it once its opening has played and its
// armies have met: the whole frame of the playing state (terrain, grass,
// forest, village, animated scenery, armies, particles, the game screen over
// them and the rest) at
// 1024x768 on the offscreen driver, from the views of play: the follow camera
// behind the captain in the melee (low in the tall grass), the opening view
// over the valley and a camera flying round the melee. Each frame is finished
// before the next starts; besides the wall time it reports the processor time
// of all the program's threads (the software rasteriser's too) per frame,
// which a busy machine disturbs less, the main thread's alone, the fastest
// frame, which a shared machine's load spikes leave alone, the device's draw
// calls, the skinned models drawn and the OpenGL calls per frame. The
// software renderer runs the vertex shaders on the main thread, so its time
// follows the models in view: two versions' frames compare only over as many.
// Then the follow view with and without each of its drawing passes in turn
// (grass, ground, forest, static meshes, armies, particles) on alternate
// frames, which breaks the frame down, the same with the meshes of timed
// actions drawn together and each alone, and the opening view with its armies
// beside the same view once they are gone.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <benchmark/benchmark.h>

#include "GLCallCounter.h"
#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/states/PlayingState.h"
#include "models/skinned/ModelInstance.h"
#include "ui/Screen.h"

namespace {

// The drawing passes a view can be timed without, each alone, to break the
// frame down; the first leaves the frame whole.
const char* const kPassesLeftOut[] = {nullptr,   "r_grass",  "r_ground",    "r_forest",
                                      "r_static_meshes", "r_actors", "r_particles"};
constexpr int kPassCount = int(sizeof(kPassesLeftOut) / sizeof(kPassesLeftOut[0]));

// Game time for the opening's fade, boulder and camera move to end and for
// the two lines to meet around the captain.
constexpr int kOpeningFrames = 12 * 60;
// Frames timed per benchmark: the same stretch of the battle in every run.
constexpr int kTimedFrames = 60;

enum EView { kFollow, kOpening, kFlying };

// Where the level's script puts the camera as the level starts.
const TPoint kOpeningEye(-95.0f, 62.0f, 70.0f);
const TPoint kOpeningTarget(-10.0f, 34.0f, 0.0f);
// The flying camera circles the captain at this distance and height above
// the ground, a full turn over the timed frames.
constexpr float kFlyingRadius = 30.0f;
constexpr float kFlyingHeight = 14.0f;

// The playing state on top, with the level's game screen over the scene.
bool playingWithGameScreen()
{
    const auto* top = dynamic_cast<const CPlayingState*>(CGame::instance()->getStateStack().top());
    return top && top->getGameScreen() && top->getGameScreen()->getScreenName() == "game_hud";
}

CAppHarness& demoLevel()
{
    static CAppHarness harness;
    static bool started = false;
    if (!started) {
        started = true;
        if (harness.start(true)) {
            harness.pushWindowResize(kSceneWidth, kSceneHeight);
            for (int frame = 0; frame < kOpeningFrames && harness.isRunning(); ++frame)
                harness.runFrames(1);
        }
    }
    return harness;
}

bool demoPlays(benchmark::State& state, CAppHarness& harness)
{
    if (sceneGameRuns(harness) && playingWithGameScreen() && harness.app().getRenderContext().camera &&
        CGame::instance()->getPlayerUnit())
        return true;
    state.SkipWithError("no 1024x768 offscreen device, or the demo level does not play on its game screen with the "
                        "captain the player's");
    return false;
}

double cpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A point on the flying camera's circle round `centre`, `turn` of the way
// round (0..1), above the ground there.
TPoint flyingEye(const TPoint& centre, float turn)
{
    const float angle = 2.0f * 3.14159265f * turn;
    const TPoint over(centre.x + kFlyingRadius * std::cos(angle), 0.0f, centre.z + kFlyingRadius * std::sin(angle));
    const CTerrain* terrain = CEngine::instance()->getTerrain();
    const float ground = terrain ? terrain->getGroundPoint(over).y : centre.y;
    return TPoint(over.x, ground + kFlyingHeight, over.z);
}

// The processor time (all threads, and the main thread's own), the draw
// calls and the fastest wall time of a set of finished frames.
struct TFrameTimes {
    int frames = 0;
    double processTime = 0.0;
    double mainThreadTime = 0.0;
    UINT64 drawCalls = 0;
    int models = 0;
    double fastest = std::numeric_limits<double>::infinity();

    void add(int drawn, double process, double mainThread, UINT64 draws, int drawnModels, double wall)
    {
        frames += drawn;
        processTime += process;
        mainThreadTime += mainThread;
        drawCalls += draws;
        models += drawnModels;
        fastest = std::min(fastest, wall);
    }
    void report(benchmark::State& state, const std::string& suffix) const
    {
        const double perFrame = frames ? 1.0 / frames : 0.0;
        state.counters["cpu_ms_all_threads" + suffix] = 1000.0 * processTime * perFrame;
        state.counters["main_thread_ms" + suffix] = 1000.0 * mainThreadTime * perFrame;
        state.counters["draw_calls_per_frame" + suffix] = double(drawCalls) * perFrame;
        state.counters["models_per_frame" + suffix] = double(models) * perFrame;
        state.counters["fastest_frame_ms" + suffix] = frames ? 1000.0 * fastest : 0.0;
    }
};

// What a view can be timed without on alternate frames: switched off (false)
// and back on (true).
using TLeaveOut = std::function<void(bool on)>;

// A drawing pass's engine variable, put back as it was when switched on.
TLeaveOut leaveOutPass(const char* pass)
{
    CVariableDictionary& variables = *CEngine::instance()->getVariables();
    const bool wasOn = g_get(variables, pass) != 0.0;
    return [&variables, pass, wasOn](bool on) { g_set(variables, pass, wasOn && on); };
}

// Times finished frames from the view; a fixed camera of the bench's own
// stands over the follow camera for the other views and goes after them.
// With something to leave out, every other frame is drawn without it, so
// that the frames with it and those without stand on the same stretch of the
// battle; the wall time is that of both.
void timeView(benchmark::State& state, CAppHarness& harness, EView view, const TLeaveOut& leaveOut = nullptr)
{
    CCamera& camera = *harness.app().getRenderContext().camera;
    CCameraControllerFixed* fixed = nullptr;
    if (view != kFollow) {
        fixed = new CCameraControllerFixed(kOpeningEye, kOpeningTarget);
        camera.pushController(fixed);
    }
    const CUnitInstance* captain = CGame::instance()->getPlayerUnit();
    const TPoint centre = captain ? captain->get_position() : kOpeningTarget;
    auto placeCamera = [&](int frame) {
        if (view == kFlying) {
            fixed->setPosition(flyingEye(centre, float(frame) / float(kTimedFrames)));
            fixed->setTarget(centre);
        }
    };
    placeCamera(0);
    harness.runFrames(2);
    glFinish();
    platform::Direct3DDevice9* device = harness.app().getDevice();
    const TRenderContext& context = harness.app().getRenderContext();
    int frames = 0;
    TFrameTimes times[2]; // whole frames, frames without
    uint64_t glCalls = 0;
    {
        CGLCallCounter counter;
        for (auto _ : state) {
            placeCamera(frames);
            const bool without = leaveOut && frames % 2 == 1;
            if (leaveOut)
                leaveOut(!without);
            const double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            const double mainBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            const UINT64 drawsBefore = device->drawCallCount();
            const auto start = std::chrono::steady_clock::now();
            const int drawn = harness.runFrames(1);
            glFinish();
            times[without].add(drawn, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before,
                               cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore, device->drawCallCount() - drawsBefore,
                               context.stats[0].counters[CModelInstance::kModelsCounter],
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            frames += drawn;
        }
        glCalls = counter.calls();
    }
    if (leaveOut)
        leaveOut(true);
    if (fixed)
        camera.popController();
    state.counters["frames"] = frames;
    times[0].report(state, "");
    if (leaveOut)
        times[1].report(state, "_without");
    state.counters["gl_calls_per_frame"] = frames ? double(glCalls) / frames : 0.0;
}

void demoView(benchmark::State& state)
{
    CAppHarness& harness = demoLevel();
    if (!demoPlays(state, harness))
        return;
    const char* pass = kPassesLeftOut[state.range(1)];
    if (!pass) {
        timeView(state, harness, EView(state.range(0)));
        return;
    }
    state.SetLabel(std::string("without ") + pass + " every other frame");
    timeView(state, harness, EView(state.range(0)), leaveOutPass(pass));
}

// The follow view with the static meshes of timed actions (the arrows stuck
// in units) drawn together, and each on its own every other frame.
void demoGatheredMeshes(benchmark::State& state)
{
    CAppHarness& harness = demoLevel();
    if (!demoPlays(state, harness))
        return;
    state.SetLabel("without gathered meshes every other frame");
    timeView(state, harness, kFollow, [](bool on) { CGame::instance()->getSequencer()->setGatheringMeshes(on); });
}

// Run with the armies first: taking them out of play is for good.
void demoArmies(benchmark::State& state)
{
    CAppHarness& harness = demoLevel();
    if (!demoPlays(state, harness))
        return;
    CArmyManager& army = *CGame::instance()->getArmyManager();
    if (state.range(0) == 0)
        for (CUnitInstance* unit : army.getUnits())
            army.moveToValhalla(unit);
    timeView(state, harness, kOpening);
    state.counters["units"] = double(army.getLivingUnits().size());
}

} // namespace

// view: 0 follow camera in the melee, 1 opening view, 2 flying round the
// melee; without: the pass left out every other frame (0 none), named in the
// label.
BENCHMARK(demoView)
    ->ArgNames({"view", "without"})
    ->Args({kFollow, 0})
    ->Args({kOpening, 0})
    ->Args({kFlying, 0})
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (int pass = 1; pass < kPassCount; ++pass)
            benchmark->Args({kFollow, pass});
    })
    ->Iterations(kTimedFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(demoGatheredMeshes)->Iterations(kTimedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
// After the views: it takes the armies away at its end.
BENCHMARK(demoArmies)
    ->ArgName("units")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kTimedFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
