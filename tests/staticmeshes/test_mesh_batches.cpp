// Batched drawing of the opaque scenery: the base document's rock placed in
// rows, drawn through the manager's group 0 (batched) and instance by
// instance (renderList), in the running game.

#include <memory>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "engine/test_fonts_screen.h"

namespace {

class MeshBatchTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        meshes = CEngine::instance()->getStaticMeshes();
        ASSERT_TRUE(meshes->load("data/base/staticMeshes.xml"));
        camera.setProjection(0.9f, float(width) / float(height), 0.5f, 1000.0f);
        camera.lookAt(TPoint(0, 14, -24), TPoint(0, 0, 4));
    }

    void TearDown() override
    {
        meshes->unloadMeshes(0);
        meshes->unloadMeshes(1);
        ScreenTest::TearDown();
    }

    // `count` rocks in rows of four, 4 apart, each turned a little more.
    std::vector<CMeshInstance*> placeRocks(int count)
    {
        std::vector<CMeshInstance*> rocks;
        for (int i = 0; i < count; ++i) {
            auto* rock = static_cast<CMeshInstance*>(
                meshes->createInstance("rock", TPoint(float(i % 4) * 4.0f - 6.0f, 0.0f, float(i / 4) * 4.0f)));
            rock->set_yaw(0.4f * float(i));
            rocks.push_back(rock);
        }
        return rocks;
    }

    // The frame and the draw calls its meshes took.
    TPicture draw(bool batched, UINT64* calls = nullptr)
    {
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(0xFF8090A0);
            const UINT64 before = renderContext.device->drawCallCount();
            if (batched)
                meshes->renderGroup(renderContext, 0);
            else
                meshes->renderList(renderContext, meshes->getGroup(0));
            if (calls)
                *calls = renderContext.device->drawCallCount() - before;
        });
    }

    // Batched vertices are placed on the CPU, the others by the device: only
    // a few edge pixels may round the other way.
    void expectSamePicture(const TPicture& batched, const TPicture& single, const char* what)
    {
        int covered = 0, differing = 0;
        for (size_t i = 0; i < single.pixels.size(); ++i) {
            covered += (single.pixels[i] & 0xFFFFFF) != 0x8090A0;
            differing += !nearColour(batched.pixels[i], single.pixels[i], 2);
        }
        EXPECT_GT(covered, 2000) << what << ": the rocks show";
        EXPECT_LE(differing, covered / 500) << what;
    }

    StaticMeshManager* meshes = nullptr;
    CCamera camera;
};

TEST_F(MeshBatchTest, InstancesOfOneCoreTakeOneCallPerSubmesh)
{
    placeRocks(1);
    UINT64 one = 0, single = 0, many = 0;
    draw(true, &one);
    placeRocks(11);
    draw(false, &single);
    draw(true, &many);
    EXPECT_EQ(single, 12 * one) << "instance by instance, each rock draws its submeshes";
    EXPECT_EQ(many, one) << "twelve rocks of one level and lightmap draw as one";
    ASSERT_EQ(meshes->getBatches().size(), 1u);
    EXPECT_EQ(meshes->getBatches()[0]->getInstances().size(), 12u);
}

TEST_F(MeshBatchTest, BatchedPicturesMatchTheInstancesOwnDrawing)
{
    std::vector<CMeshInstance*> rocks = placeRocks(12);
    // A near rock draws a finer level than the far ones; a mirrored one
    // turns its faces the other way.
    rocks[1]->set_position(TPoint(-1.0f, 6.0f, -14.0f));
    rocks[5]->setFlipX(true);
    expectSamePicture(draw(true), draw(false), "levels and facings");
}

// The village's houses carry numbered lightmaps and the terrain's light.
TEST_F(MeshBatchTest, TheVillageLooksTheSameWithAndWithoutTexturesAndLightmaps)
{
    CEngine::instance()->loadLevelEnvironment("data/Levels/demo/");
    camera.lookAt(TPoint(-75, 59, 30), TPoint(-20, 34, 0));
    const bool switches[][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& on : switches) {
        context->r_textures = on[0];
        context->r_lightmaps = on[1];
        UINT64 batched = 0, single = 0;
        const TPicture picture = draw(true, &batched);
        expectSamePicture(picture, draw(false, &single), on[0] ? "textured" : "untextured");
        EXPECT_LT(batched * 5, single);
    }
    context->r_textures = true;
    context->r_lightmaps = true;
    CEngine::instance()->unloadLevelEnvironment();
}

TEST_F(MeshBatchTest, MovedRecolouredAndRemovedInstancesUpdateTheBatch)
{
    struct Change {
        const char* name;
        void (*apply)(StaticMeshManager&, CMeshInstance&);
    };
    const Change changes[] = {
        {"moved", [](StaticMeshManager&, CMeshInstance& rock) { rock.set_position(TPoint(2.0f, 3.0f, -6.0f)); }},
        {"recoloured", [](StaticMeshManager&, CMeshInstance& rock) { rock.setColour(255, 40, 40, 255); }},
        {"removed", [](StaticMeshManager& manager, CMeshInstance& rock) { manager.removeInstances({&rock}); }},
        {"disabled", [](StaticMeshManager&, CMeshInstance& rock) { rock.setEnabled(false); }},
    };
    for (const Change& change : changes) {
        std::vector<CMeshInstance*> rocks = placeRocks(8);
        const TPicture before = draw(true);
        change.apply(*meshes, *rocks[2]);
        const TPicture after = draw(true);
        EXPECT_TRUE(before.pixels != after.pixels) << change.name;
        expectSamePicture(after, draw(false), change.name);
        meshes->deleteInstances();
    }
}

} // namespace
