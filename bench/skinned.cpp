// Updating 500 walking characters that cross-fade between walking and running
// now and then: our model instances (their cross-fade, our mixer with its root
// displacement, the skeleton) beside Cal3D's own CalModel::update with its
// CalMixer, driven through the same cross-fade calls. Each frame reads the
// right hand's place, as the game does to put a unit's weapon in it: our
// instances pose their skeleton only when a bone is read, Cal3D's at every
// update. Reported per instance; the ratio of the two is what our layer costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cal3d/bone.h>
#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/mixer.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"

namespace {

constexpr int kInstances = 500;
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kKeyRate = 30.0f;

enum { kIdle, kWalk, kRun };

// A 22-bone human: pelvis, three spine bones, neck and head, and per side a
// clavicle, upper arm, forearm and hand, thigh, calf, foot and toe. Every
// bone is keyed at 30 frames a second in each cycle, as exported animations
// are.
struct THuman {
    CCoreModel core{"human"};
    std::vector<int> bones;

    THuman()
    {
        using caltest::addBone;
        const int pelvis = addBone(core, "Pelvis", -1, CalVector(0, 1.0f, 0));
        int spine = pelvis;
        for (int i = 0; i < 3; ++i)
            spine = addBone(core, "Spine" + std::to_string(i), spine, CalVector(0, 0.15f, 0));
        const int neck = addBone(core, "Neck", spine, CalVector(0, 0.15f, 0));
        addBone(core, "Head", neck, CalVector(0, 0.1f, 0));
        for (float side : {-1.0f, 1.0f}) {
            const int clavicle = addBone(core, "Clavicle", spine, CalVector(side * 0.1f, 0.1f, 0));
            const int upper = addBone(core, "UpperArm", clavicle, CalVector(side * 0.15f, 0, 0));
            const int fore = addBone(core, "ForeArm", upper, CalVector(side * 0.3f, 0, 0));
            addBone(core, "Hand", fore, CalVector(side * 0.25f, 0, 0));
            const int thigh = addBone(core, "Thigh", pelvis, CalVector(side * 0.1f, -0.05f, 0));
            const int calf = addBone(core, "Calf", thigh, CalVector(0, -0.45f, 0));
            const int foot = addBone(core, "Foot", calf, CalVector(0, -0.45f, 0));
            addBone(core, "Toe", foot, CalVector(0, 0, 0.12f));
        }
        caltest::finishSkeleton(core);
        addCycle("idle", 2.0f, 0.0f, 0.1f);
        addCycle("walk", 1.0f, 1.6f, 0.5f);
        addCycle("run", 0.7f, 2.2f, 0.9f);
    }

    void addCycle(const std::string& name, float duration, float stride, float swing)
    {
        const int boneCount = static_cast<int>(core.getCoreSkeleton()->getVectorCoreBone().size());
        std::vector<caltest::TTrack> tracks;
        const int keys = static_cast<int>(duration * kKeyRate) + 1;
        for (int bone = 0; bone < boneCount; ++bone) {
            caltest::TTrack track{bone, {}};
            const CalVector rest = core.getCoreSkeleton()->getCoreBone(bone)->getTranslation();
            for (int k = 0; k < keys; ++k) {
                const float time = duration * k / (keys - 1);
                const float angle = swing * std::sin(6.2831853f * time / duration + bone);
                CalVector translation = rest;
                if (bone == 0)
                    translation.z += stride * time / duration;
                track.keys.push_back({time, translation, caltest::turn(CalVector(1, 0, 0), angle)});
            }
            tracks.push_back(track);
        }
        caltest::addAnimation(core, name, duration, tracks);
    }
};

THuman& human()
{
    static THuman model;
    return model;
}

// The bone read each frame: the last hand added, the right one.
int handBone()
{
    static const int bone = human().core.getBoneId("Hand");
    return bone;
}

// The instance's cross-fade (two cycles, the new one's weight rising at one
// per blend time), done by hand on Cal3D's mixer.
struct TCal3DWalker {
    std::unique_ptr<CalModel> model;
    int oldCycle = -1;
    int newCycle = kWalk;
    float weight = 0.0f;
    float untilSwitch;

    explicit TCal3DWalker(int index) : model(std::make_unique<CalModel>(&human().core)), untilSwitch(startDelay(index))
    {
        model->getMixer()->blendCycle(newCycle, 1.0f, 0.0f);
    }
    static float startDelay(int index) { return 0.5f + 0.01f * (index % 150); }

    void frame(float elapsed)
    {
        CalMixer& mixer = *model->getMixer();
        untilSwitch -= elapsed;
        if (untilSwitch <= 0.0f && oldCycle < 0) {
            oldCycle = newCycle;
            newCycle = newCycle == kWalk ? kRun : kWalk;
            weight = 0.0f;
            untilSwitch = 1.5f;
        }
        if (oldCycle >= 0) {
            weight += elapsed / 0.3f;
            const bool done = weight >= 1.0f;
            if (done)
                weight = 1.0f;
            mixer.blendCycle(oldCycle, 1.0f - weight, 0.0f);
            mixer.blendCycle(newCycle, weight, 0.0f);
            if (done) {
                mixer.clearCycle(oldCycle, 0.0f);
                oldCycle = -1;
            }
        }
        model->update(elapsed);
        benchmark::DoNotOptimize(model->getSkeleton()->getBone(handBone())->getRotationAbsolute());
        benchmark::DoNotOptimize(model->getSkeleton()->getBone(handBone())->getTranslationAbsolute());
    }
};

// The same walker as the game drives a unit's model.
struct TInstanceWalker {
    std::unique_ptr<CModelInstance> instance;
    int cycle = kWalk;
    float untilSwitch;

    explicit TInstanceWalker(int index)
        : instance(std::make_unique<CModelInstance>(human().core)), untilSwitch(TCal3DWalker::startDelay(index))
    {
        instance->blendCycle(cycle, 0.0f);
    }

    void frame(float elapsed)
    {
        untilSwitch -= elapsed;
        if (untilSwitch <= 0.0f) {
            cycle = cycle == kWalk ? kRun : kWalk;
            instance->blendCycle(cycle, 0.3f);
            untilSwitch = 1.5f;
        }
        instance->update(elapsed);
        benchmark::DoNotOptimize(instance->getBoneMatrix(handBone()));
    }
};

template <class Walker> void updateWalkers(benchmark::State& state)
{
    std::vector<Walker> walkers;
    for (int i = 0; i < kInstances; ++i)
        walkers.emplace_back(i);
    for (auto _ : state)
        for (auto& walker : walkers)
            walker.frame(kFrame);
    state.counters["us_per_instance"] =
        benchmark::Counter(kInstances, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_UpdateModelInstances(benchmark::State& state)
{
    updateWalkers<TInstanceWalker>(state);
}

void BM_UpdateCal3DModels(benchmark::State& state)
{
    updateWalkers<TCal3DWalker>(state);
}

BENCHMARK(BM_UpdateModelInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateCal3DModels)->Unit(benchmark::kMillisecond);

} // namespace
