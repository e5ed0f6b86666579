// Skinned characters on the graphics card: 200 instances of one character
// (20 bones, 3000 vertices, 3840 triangles) at 1024 x 768 on the offscreen
// driver, drawn one per draw call with "SkinModel" or collected and drawn in
// batches with "SkinModelBatched" (milliseconds and device draw calls per
// frame).
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <cal3d/cal3d.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "models/skinned/CalTestModels.h"
#include "models/skinned/SkinRenderer.h"
#include "models/skinned/SkinRendererBatchPass.h"

namespace {

constexpr int kBones = 20;
constexpr int kSegments = 4; // of each box face, both ways
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr D3DCOLOR kBackground = 0xFF8090A0u;

// A box of kSegments x kSegments quads a face, around `centre`, on one bone.
void addBox(const CalVector& centre, const CalVector& half, int bone, std::vector<caltest::TVertex>& vertices,
            std::vector<int>& faces)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int side = -1; side <= 1; side += 2) {
            const int first = int(vertices.size());
            for (int i = 0; i <= kSegments; ++i)
                for (int j = 0; j <= kSegments; ++j) {
                    float corner[3];
                    corner[axis] = float(side);
                    corner[(axis + 1) % 3] = 2.0f * float(i) / kSegments - 1.0f;
                    corner[(axis + 2) % 3] = 2.0f * float(j) / kSegments - 1.0f;
                    const CalVector position(centre.x + corner[0] * half.x, centre.y + corner[1] * half.y,
                                             centre.z + corner[2] * half.z);
                    vertices.push_back({position, {{bone, 1.0f}}, float(i) / kSegments, float(j) / kSegments});
                }
            for (int i = 0; i < kSegments; ++i)
                for (int j = 0; j < kSegments; ++j) {
                    const int a = first + i * (kSegments + 1) + j;
                    faces.insert(faces.end(), {a, a + 1, a + kSegments + 1, a + 1, a + kSegments + 2, a + kSegments + 1});
                }
        }
}

// Twenty boxes stacked two wide, each on a root bone of its own.
std::unique_ptr<CalCoreModel> makeCharacter()
{
    auto model = std::make_unique<CalCoreModel>("bench");
    std::vector<caltest::TVertex> vertices;
    std::vector<int> faces;
    for (int bone = 0; bone < kBones; ++bone) {
        caltest::addBone(*model, "bone", -1, CalVector(0, 0, 0));
        addBox(CalVector(float(bone % 2) * 0.3f - 0.15f, 0.1f * float(bone / 2), 0.0f), CalVector(0.14f, 0.05f, 0.1f),
               bone, vertices, faces);
    }
    caltest::finishSkeleton(*model);
    caltest::addMesh(*model, vertices, faces);
    return model;
}

// A field of characters, each swaying in a pose of its own, seen from above.
class CCrowdState : public CGameState {
public:
    explicit CCrowdState(bool batched) : batched(batched), core(makeCharacter())
    {
        camera.setProjection(0.9f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 200.0f);
        camera.lookAt(TPoint(0, 12, -14), TPoint(0, 0, 4));
        renderers.push_back(std::make_unique<CSkinMeshRenderer>());
        renderer = static_cast<CSkinMeshRenderer*>(renderers.back().get());
        renderer->build(*core, 0, "", {}, CShaderManager::getMaxVertexShaderConstants());
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto model = std::make_unique<CalModel>(core.get());
            CalSkeleton& skeleton = *model->getSkeleton();
            skeleton.clearState();
            for (int bone = 0; bone < kBones; ++bone)
                skeleton.getBone(bone)->blendState(1.0f, CalVector(0.02f * std::sin(float(i + bone)), 0, 0),
                                                   caltest::turn(CalVector(0, 1, 0), 0.1f * float(bone + i % 7)));
            skeleton.lockState();
            skeleton.calculateState();
            TMatrix world = TMatrix::identity();
            world.m[3][0] = 1.2f * float(i % kColumns - kColumns / 2);
            world.m[3][2] = 1.2f * float(i / kColumns);
            crowd.push_back({std::move(model), world});
        }
    }

    bool ready() const { return renderer->isReady(); }
    int instancesPerBatch() const { return renderer->getInstancesPerBatch(); }

    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        camera.apply(context, false);
        setRenderMode(context, 0);
        clearTargetAndDepth(kBackground);
        context.r_models_collector = batched;
        context.matrixStack->push();
        for (const TMember& member : crowd) {
            *context.matrixStack->getTop() = member.world;
            TSkinInstanceView view;
            view.skeleton = member.model->getSkeleton();
            renderer->render(context, view);
        }
        context.matrixStack->pop();
        if (batched) {
            CSkinRendererBatchPass pass(context, CEngine::instance()->getShaders());
            pass.drawModel(nullptr, renderers);
        }
    }
    int getKind() const override { return 97; }
    const char* getName() const override { return "skinned crowd benchmark"; }

private:
    struct TMember {
        std::unique_ptr<CalModel> model;
        TMatrix world;
    };

    bool batched;
    CCamera camera;
    std::unique_ptr<CalCoreModel> core;
    std::vector<std::unique_ptr<CSkinRenderer>> renderers;
    CSkinMeshRenderer* renderer = nullptr;
    std::vector<TMember> crowd;
};

// Pixels of the last frame that are not the background: both ways must
// draw the same crowd.
int coveredPixels(const CAppHarness& harness)
{
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    if (!harness.readFrame(pixels, width, height))
        return 0;
    int covered = 0;
    for (uint32_t pixel : pixels)
        covered += (pixel & 0xFFFFFFu) != (kBackground & 0xFFFFFFu);
    return covered;
}

void crowdFrame(benchmark::State& state)
{
    CAppHarness& harness = startSceneGame([](CAppHarness&) {});
    if (!sceneGameRuns(harness)) {
        state.SkipWithError("no 1024x768 offscreen device");
        return;
    }
    TRenderContext& context = harness.app().getRenderContext();
    const bool collector = context.r_models_collector;
    auto* crowd = new CCrowdState(state.range(0) != 0);
    if (!crowd->ready()) {
        delete crowd;
        state.SkipWithError("the character's renderer is not ready");
        return;
    }
    state.counters["instances_per_batch"] = crowd->instancesPerBatch();
    CGame::instance()->getStateStack().push(crowd);
    harness.runFrames(2);
    state.counters["covered_pixels"] = coveredPixels(harness);
    timeSceneFrames(state, harness);
    CGame::instance()->getStateStack().pop();
    harness.runFrames(1);
    context.r_models_collector = collector;
}

} // namespace

BENCHMARK(crowdFrame)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
