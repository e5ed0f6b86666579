// Model instances drawn on a real device: on the processor and on the
// graphics card they give the same picture, and the context's switches choose
// the passes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/SkinRenderer.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kModelInstanceDrawingBackground = 0xFF000000u;

// SetUp loads one shader and one model, a test places its soldiers with placeWalker, and drawAll
// then renders the same list by whichever path it is told. The pictures can be compared because
// nothing moves between two drawAll calls.
class ModelInstanceDrawingTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        shaders = std::make_unique<CShaderManager>();
        shaders->readHardwareFeatures(context);
        // A failed ASSERT here makes googletest skip the test body but still run TearDown, so
        // TearDown has to cope with members that were never filled. drawAll selects the shader by
        // this same name.
        ASSERT_TRUE(shaders->loadVertexShader("SkinModel", {TSkinMeshVertex::FVF}, "data/shaders/tween.vsh"));
        textures = std::make_unique<CTextureManager>();
        models = std::make_unique<CModelManager>(*textures);
        ASSERT_TRUE(models->loadFile("data/geometry/characters/militia/index.xml"));
        militia = models->getCoreModel("militia");
        ASSERT_NE(militia, nullptr);
        ASSERT_TRUE(militia->getRenderer(0) && militia->getRenderer(0)->isReady());
        // White multiplied by a colour gives that colour back, so the stage shows exactly what the
        // skinning path put into the vertices. With a single texel the row pitch does not matter
        // when it is written.
        ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(white->LockRect(0, locked, nullptr, 0), S_OK);
        *static_cast<D3DCOLOR*>(locked.pBits) = 0xFFFFFFFFu;
        white->UnlockRect(0);
        matrixStack.setDevice(device);
        context.r_models_collector = false;
    }

    void TearDown() override
    {
        // Teardown runs against the order of creation: the instances were built on *militia, which
        // belongs to models, and models was built on *textures. The base fixture goes last because
        // the device comes from it.
        walkers.clear();
        models.reset();
        textures.reset();
        if (white)
            white->Release();
        shaders.reset();
        ShaderDeviceFixture::TearDown();
    }

    // A militia soldier `time` seconds into its walk, at x in the picture.
    void placeWalker(float x, float time, D3DCOLOR colour)
    {
        auto instance = std::make_unique<CModelInstance>(*militia);
        instance->setScale(0.9f);
        instance->setColor(colour);
        instance->blendCycle(militia->getAnimationId("walk"), 0.0f);
        // The zero-length update lets the new cycle start its clock, so the second update advances
        // it by the whole `time`. Without it, the first real step would be spent on starting the
        // cycle.
        instance->update(0.0f);
        instance->update(time);
        TMatrix world = TMatrix::identity();
        // The translation sits in the fourth row. View and projection are identity in drawAll, so
        // these are clip coordinates: x of -0.5 or 0.5 centres a soldier in the left or right
        // half, y -0.85 is just above the bottom edge at -1, and z 0.5 is the middle of the depth
        // range.
        world.m[3][0] = x;
        world.m[3][1] = -0.85f;
        world.m[3][2] = 0.5f;
        walkers.push_back({std::move(instance), world});
    }

    // Every walker drawn by its own render, the white texture on stage 0
    // multiplied by the colour the path gives.
    std::vector<uint32_t> drawAll(bool onTheCard)
    {
        clear(kModelInstanceDrawingBackground);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        const TMatrix identity = TMatrix::identity();
        device->SetTransform(D3DTS_VIEW, identity.m);
        device->SetTransform(D3DTS_PROJECTION, identity.m);
        context.r_hardware_skinning = onTheCard;
        if (onTheCard)
            shaders->setShader("SkinModel");
        for (const TWalker& walker : walkers) {
            // Bound again before each render, so a texture left on the stage by the previous
            // soldier cannot tint this one.
            device->SetTexture(0, white);
            matrixStack.loadMatrix(walker.world);
            walker.instance->render(context);
        }
        // A later drawAll(false) selects no shader itself, so none may stay bound from this call.
        CShaderManager::unsetShaders();
        return readBack();
    }

    static int covered(const std::vector<uint32_t>& picture)
    {
        int count = 0;
        // The mask drops alpha, so only red, green and blue decide whether a pixel is covered. A
        // soldier's pixel that came out pure black would count as background.
        for (uint32_t pixel : picture)
            count += (pixel & 0xFFFFFFu) != (kModelInstanceDrawingBackground & 0xFFFFFFu);
        return count;
    }
    static int differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int count = 0;
        // Compares position by position up to the shorter picture; a pixel counts when near()
        // rejects it at tolerance 12.
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            count += !near(a[i], b[i], 12);
        return count;
    }

    struct TWalker {
        std::unique_ptr<CModelInstance> instance;
        TMatrix world;
    };

    std::unique_ptr<CShaderManager> shaders;
    std::unique_ptr<CTextureManager> textures;
    std::unique_ptr<CModelManager> models;
    CCoreModel* militia = nullptr;
    // Released by hand in TearDown; it stays null if SetUp stops before creating it.
    platform::Direct3DTexture9* white = nullptr;
    std::vector<TWalker> walkers;
};

// Skinned on the processor or by "SkinModel", two soldiers in different steps
// of their walk (their travel kept out of the pose on both) look the same.
TEST_F(ModelInstanceDrawingTest, ProcessorAndGraphicsCardDrawTheSamePicture)
{
    placeWalker(-0.5f, 0.3f, 0xFFFF8040u);
    placeWalker(0.5f, 0.8f, 0xFF40C0FFu);
    const std::vector<uint32_t> processor = drawAll(false);
    const TRenderStats& stats = context.stats[CModelInstance::kStatsBlock];
    EXPECT_EQ(stats.counters[CModelInstance::kModelsCounter], 1) << "the block holds the last model's figures";
    EXPECT_GT(stats.counters[CModelInstance::kFacesCounter], 0);
    // Read before the second drawAll, which renders two more models.
    EXPECT_EQ(context.stats[0].counters[CModelInstance::kModelsCounter], 2) << "the frame adds them up";

    const std::vector<uint32_t> card = drawAll(true);
    EXPECT_EQ(context.stats[CModelInstance::kStatsBlock].counters[CModelInstance::kFacesCounter], 0)
        << "no faces skinned on the processor";
    const int area = covered(processor);
    // Two empty pictures would also agree, so the soldiers must really be visible before the
    // comparison means anything.
    EXPECT_GT(area, 400);
    // At most a twentieth of the soldiers' area may differ: 1000 covered pixels allow 50. The
    // whole picture is compared, so stray pixels drawn outside the soldiers count too.
    EXPECT_LE(differences(card, processor), area / 20);
    EXPECT_TRUE(deviceMessages.empty()) << deviceMessages.front();
}

TEST_F(ModelInstanceDrawingTest, SwitchesChooseThePasses)
{
    placeWalker(0.0f, 0.5f, 0xFFFFFFFFu);
    struct TCase {
        const char* what;
        bool actors, mesh, bones;
        bool drawsSomething;
        int models;
    };
    // The actors switch outranks the others: with it off, nothing is drawn or counted even though
    // mesh and bones are on. With it on, the model is counted even when neither mesh nor bones
    // leaves a pixel.
    const TCase cases[] = {
        {"actors off", false, true, true, false, 0},
        {"mesh off", true, false, false, false, 1},
        {"mesh off, bones on", true, false, true, true, 1},
        {"mesh on", true, true, false, true, 1},
    };
    for (const TCase& c : cases) {
        context.r_actors = c.actors;
        context.r_mesh = c.mesh;
        context.r_bones = c.bones;
        // The frame block adds up across draws; without the reset the last case would read 3
        // instead of 1.
        context.stats[0].reset();
        const std::vector<uint32_t> picture = drawAll(false);
        EXPECT_EQ(covered(picture) > 0, c.drawsSomething) << c.what;
        EXPECT_EQ(context.stats[0].counters[CModelInstance::kModelsCounter], c.models) << c.what;
    }
}

} // namespace
