// Skinned characters on the graphics card: 200 walking militia soldiers at
// 1024 x 768 on the offscreen driver, drawn one per draw call with
// "SkinModel" or collected and drawn in batches by the model manager with
// "SkinModelBatched" (milliseconds and device draw calls per frame).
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
#include "engine/render/Texture.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/SkinRenderer.h"

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr D3DCOLOR kBackground = 0xFF8090A0u;
const char kCharacterFile[] = "data/geometry/characters/militia/index.xml";
const char kCharacter[] = "militia";

// A field of militia soldiers, each at its own step of the walk, seen from
// above; drawn one per draw call or collected for the model manager's
// batched pass.
class CCrowdState : public CGameState {
public:
    CCrowdState(CCoreModel& character, bool batched) : character(character), batched(batched)
    {
        // The aspect ratio is that of the scene's target, and both sides are converted to float
        // first so the division keeps its fraction.
        camera.setProjection(0.9f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 200.0f);
        camera.lookAt(TPoint(0, 12, -14), TPoint(0, 0, 4));
        renderer = character.getRenderer(0);
        const int walk = character.getAnimationId("walk");
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto model = std::make_unique<CalModel>(&character);
            // With no blend delay the walk has its full weight at the first update, even for the
            // soldiers whose update below is 0 s long.
            model->getMixer()->blendCycle(walk, 1.0f, 0.0f);
            // The only pose update: render draws these skeletons as they stand, so animation costs
            // stay out of the frame times. The steps run from 0 to 1.1 s and repeat after 23
            // soldiers; as a row holds 20, neighbours in a column differ.
            model->update(0.05f * float(i % 23));
            TMatrix world = TMatrix::identity();
            // The remainder and the halved column count are taken in integers, then scaled to 1.2
            // units. Soldier 45 is in column 5 of row 2: x = 1.2 * (5 - 10) = -6, z = 2.4.
            world.m[3][0] = 1.2f * float(i % kColumns - kColumns / 2);
            world.m[3][2] = 1.2f * float(i / kColumns);
            crowd.push_back({std::move(model), world});
        }
    }

    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        camera.apply(context, false);
        setRenderMode(context, 0);
        clearTargetAndDepth(kBackground);
        // Set in each frame, because the flag belongs to the shared context; crowdFrame puts the
        // old value back.
        context.r_models_collector = batched;
        // One texture serves the whole crowd, so the unbatched path sets it once, before the loop.
        if (!batched && !character.getTextures().empty())
            character.getTextures().front()->set(0);
        context.matrixStack->push();
        for (const TMember& member : crowd) {
            *context.matrixStack->getTop() = member.world;
            TSkinInstanceView view;
            view.skeleton = member.model->getSkeleton();
            renderer->render(context, view);
        }
        context.matrixStack->pop();
        // Must follow the loop, which has by then handed over every soldier of this frame.
        if (batched)
            CEngine::instance()->getModels()->renderBatchedModels(context);
    }
    int getKind() const override { return 97; }
    const char* getName() const override { return "skinned crowd benchmark"; }

private:
    struct TMember {
        std::unique_ptr<CalModel> model;
        TMatrix world;
    };

    // Held by reference: the core model must outlive this state and the CalModel objects made from
    // it.
    CCoreModel& character;
    bool batched;
    CCamera camera;
    // Belongs to the character. It is used without a null check in render, so crowdFrame tests it
    // before making the state.
    CSkinMeshRenderer* renderer = nullptr;
    std::vector<TMember> crowd;
};

// Pixels of the last frame that are not the background: both ways must
// draw the same crowd.
int coveredPixels(const CAppHarness& harness)
{
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    // An unreadable frame gives 0, the same figure as a frame showing nothing but background.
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
    CModelManager& models = *CEngine::instance()->getModels();
    // The file is read only when the manager does not have the model yet, so a later run can reuse
    // it.
    if (!models.getCoreModel(kCharacter))
        models.loadFile(kCharacterFile);
    CCoreModel* character = models.getCoreModel(kCharacter);
    CSkinMeshRenderer* renderer = character ? character->getRenderer(0) : nullptr;
    if (!renderer || !renderer->isReady()) {
        state.SkipWithError("the militia cannot be drawn by its skin renderer");
        return;
    }
    const bool collector = context.r_models_collector;
    state.counters["instances_per_batch"] = renderer->getInstancesPerBatch();
    state.counters["vertices"] = renderer->getVertexCount();
    state.counters["bones"] = double(renderer->getUsedBones().size());
    CGame::instance()->getStateStack().push(new CCrowdState(*character, state.range(0) != 0));
    // These frames are drawn before the timing starts, and the pixel count reads the last of them.
    harness.runFrames(2);
    state.counters["covered_pixels"] = coveredPixels(harness);
    timeSceneFrames(state, harness);
    CGame::instance()->getStateStack().pop();
    harness.runFrames(1);
    // Restored after the last frame, since any further render of the crowd would set the flag
    // again.
    context.r_models_collector = collector;
}

} // namespace

// Argument 0 draws one soldier per call, 1 draws in batches; wall-clock time decides how many
// iterations run.
BENCHMARK(crowdFrame)->ArgName("batched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
