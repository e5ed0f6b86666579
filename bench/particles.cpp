// Particle systems: 100,000 particles moved along their tracks (time per
// particle), and 20 registered systems of 500 billboards each drawn in the
// registry's shared batches at 1024 x 768 on the offscreen driver
// (milliseconds and device draw calls per frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemCore.h"

namespace {

// The step of the update calls: 120 of them make the two seconds of warm-up in both benchmarks.
constexpr float kFrame = 1.0f / 60.0f;

// A busy group: a cone of particles with gravity, spin, an animated sheet
// and three keys on every track.
std::unique_ptr<CParticleSystemCore> busyCore(int count)
{
    // Only the particle count varies. The group's name must stay "busy", since particlesDraw
    // creates its instances by that name.
    const std::string text =
        "<group_particles><particles name=\"busy\" count=\"" + std::to_string(count) +
        "\" life=\"2000\" life_var=\"500\" range_angle=\"40\" direction=\"0 1 0\" weight=\"1.5\" spin=\"30\" "
        "spin_var=\"20\" velocity_var=\"0.5\" size_var=\"0.2\" effect=\"1\" texture_spritesX=\"2\" "
        "texture_spritesY=\"2\" texture_change_vel=\"100\">"
        "<velocity time=\"0\" value=\"2\"/><velocity time=\"0.5\" value=\"1\"/><velocity time=\"1\" value=\"0.5\"/>"
        "<size time=\"0\" value=\"0.2\"/><size time=\"0.5\" value=\"0.5\"/><size time=\"1\" value=\"0.1\"/>"
        "<color time=\"0\" rgba=\"1 1 0.5 0\"/><color time=\"0.2\" rgba=\"1 0.8 0.3 1\"/>"
        "<color time=\"1\" rgba=\"1 0.2 0 0\"/><texture filename=\"spark.tga\"/></particles></group_particles>";
    auto core = std::make_unique<CParticleSystemCore>("busy");
    core->loadFromText(text);
    return core;
}

void particlesUpdate(benchmark::State& state)
{
    constexpr int kInstances = 25;
    constexpr int kPerInstance = 4000;
    // A fixed seed, set before any particle is emitted, gives each run the same random sequence.
    seedRandom(1);
    std::unique_ptr<CParticleSystemCore> core = busyCore(kPerInstance);
    std::vector<std::unique_ptr<CParticleInstance>> instances;
    // The instances are declared after the core they come from, so they are destroyed before it.
    for (int index = 0; index < kInstances; ++index)
        instances.emplace_back(core->newInstance());
    // Two seconds in, every slot has been emitted and the pools stay full.
    for (int frame = 0; frame < 120; ++frame)
        for (auto& instance : instances)
            instance->update(kFrame);
    // One iteration moves all 25 * 4,000 = 100,000 particles by one step.
    for (auto _ : state)
        for (auto& instance : instances)
            instance->update(kFrame);
    // The flags multiply the count by the iterations, divide by the time and invert the result,
    // which gives seconds per particle: an iteration of 1 ms shows as 10 ns.
    state.counters["per_particle"] = benchmark::Counter(double(kInstances * kPerInstance),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// Draws the registered particle systems through its own camera. Its update is empty, so the state
// itself moves nothing between frames.
class CParticleSceneState : public CGameState {
public:
    CParticleSceneState() { camera.setProjection(1.0f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 500.0f); }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        // The context must point at this camera before renderRegistered receives it.
        context.camera = &camera;
        camera.apply(context, false);
        clearTargetAndDepth(0xFF203040);
        // Reset in each frame, so the counters read after the timed run are those of the last
        // frame and not a sum over all frames.
        context.stats[0].reset();
        CEngine::instance()->getParticles()->renderRegistered(context);
    }
    int getKind() const override { return 95; }
    const char* getName() const override { return "particles benchmark"; }

    CCamera camera;
};

void particlesDraw(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count;
    // static storage keeps the systems alive between the calls.
    static std::vector<std::unique_ptr<CParticleInstance>> systems;
    CAppHarness& harness = startSceneGame([](CAppHarness&) {
        CParticleManager& particles = *CEngine::instance()->getParticles();
        // The core has to be added before createInstance can find it by name.
        particles.addCore(busyCore(500));
        auto* scene = new CParticleSceneState();
        scene->camera.lookAt(TPoint(0.0f, 4.0f, -14.0f), TPoint(0.0f, 2.0f, 0.0f));
        CGame::instance()->getStateStack().push(scene);
        for (int index = 0; index < 20; ++index) {
            systems.emplace_back(particles.createInstance("busy", true));
            // Four rows of five, 3 apart, with x from -6 to 6 and z from 0 to 9. Index 7 stands at
            // x = 2 * 3 - 6 = 0 and z = 3.
            systems.back()->set_position(TPoint(float(index % 5) * 3.0f - 6.0f, 0.0f, float(index / 5) * 3.0f));
        }
        // Steps the systems through two seconds before any frame is timed, so that they are drawn
        // with particles already emitted.
        for (int frame = 0; frame < 120; ++frame)
            for (auto& system : systems)
                system->update(kFrame);
    });
    // An empty list means that the setup above did not fill the scene, and there would be nothing
    // to measure.
    if (!sceneGameRuns(harness) || systems.empty()) {
        state.SkipWithError("no 1024x768 offscreen device");
        return;
    }
    // Two untimed frames keep the work of the first drawing out of the result.
    harness.runFrames(2);
    timeSceneFrames(state, harness);
    const TRenderStats& frame = harness.app().getRenderContext().stats[0];
    state.counters["sprites"] = frame.counters[CBillboardBatch::kBillboardsCounter];
    state.counters["batch_calls"] = frame.counters[CBillboardBatch::kDrawCallsCounter];
}

} // namespace

BENCHMARK(particlesUpdate)->Unit(benchmark::kMillisecond);
// Measured by wall clock, so time a frame spends outside this thread's processor time counts too.
BENCHMARK(particlesDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
