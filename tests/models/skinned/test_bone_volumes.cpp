/*
 * Loads the small walker skeleton with varying meshes and bone settings and reads back each bone's
 * box, radius, vertex count, damage and enabled flag. The fixture turns XML fragments into a
 * definition, loads it and hands out the model, so the tests differ mainly in that XML. The short-
 * and long-distance lists hold separate records for the same bones, which is why checks run over
 * both unless a section has set them apart. The order of elements in the definition matters, since
 * volumes come from the meshes read so far.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/CalTestModels.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelFolder.h"
#include "models/skinned/ModelManager.h"

namespace {

using caltest::TWalker;

constexpr int kShort = CCoreModel::SHORT_DISTANCE_BONES;
constexpr int kLong = CCoreModel::LONG_DISTANCE_BONES;

// The walker's "body" mesh moves with the root and the spine, its "arm" mesh
// with the arm alone.
class BoneVolumesTest : public ::testing::Test {
protected:
    const CCoreModel* load(const std::string& body, const std::string& bones = "")
    {
        // The tests read the volumes straight after loading, so bones.xml has to be in the folder
        // before the definition is loaded. An empty string writes no file and leaves the volumes
        // as the meshes gave them.
        if (!bones.empty())
            folder.write("bones.xml", "<?xml version=\"1.0\"?>\n<model_bones model=\"walker\">\n" + bones +
                                          "</model_bones>\n");
        manager.loadFile(folder.define("<skeleton name=\"walker\">" + body + "</skeleton>"));
        return manager.getCoreModel("walker");
    }

    // The manager is built from the texture manager, so textures must be declared first; it is
    // then also destroyed last.
    CTextureManager textures;
    CModelManager manager{textures};
    CModelFolder folder{"test_bone_volumes"};
    CWarningRecorder warnings;
};

} // namespace

TEST_F(BoneVolumesTest, EachBoneBoxesTheVerticesItMovesInItsOwnSpace)
{
    const CCoreModel* model = load("<mesh name=\"body\"/>");
    ASSERT_NE(model, nullptr);
    for (int list : {kShort, kLong}) {
        // The root stands at height 1: its two vertices at height 0.8 lie
        // 0.2 below it, 0.2 to either side.
        const TBoneParams& root = model->getBoneParams(list, TWalker::root);
        EXPECT_TRUE(root.enabled);
        EXPECT_EQ(root.vertexCount, 2);
        EXPECT_NEAR(root.xMin, -0.2f, 1e-5f);
        EXPECT_NEAR(root.xMax, 0.2f, 1e-5f);
        // Both vertices share one height, so the box is flat: 0.8 - 1 = -0.2 is its lower and its
        // upper bound.
        EXPECT_NEAR(root.boxMin.y, -0.2f, 1e-5f);
        EXPECT_NEAR(root.boxMax.y, -0.2f, 1e-5f);
        // The radius is half the box's width, (0.2 + 0.2) / 2 = 0.2, and not the distance from the
        // bone to a vertex, which is at least 0.28.
        EXPECT_NEAR(root.radius, 0.2f, 1e-5f);
        const TBoneParams& arm = model->getBoneParams(list, TWalker::arm);
        EXPECT_FALSE(arm.enabled) << "no vertex of this mesh moves with the arm";
        EXPECT_EQ(arm.vertexCount, 0);
        EXPECT_EQ(arm.boxMin.x, 0.0f);
        EXPECT_EQ(arm.boxMax.x, 0.0f);
    }
}

// The volumes are recomputed after each mesh: a bone that only the second
// mesh moves takes part in hit tests once that mesh is read.
TEST_F(BoneVolumesTest, ABoneOfTheSecondMeshIsEnabledByIt)
{
    const CCoreModel* model = load("<mesh name=\"body\"/><mesh name=\"arm\"/>");
    ASSERT_NE(model, nullptr);
    for (int list : {kShort, kLong}) {
        const TBoneParams& arm = model->getBoneParams(list, TWalker::arm);
        EXPECT_TRUE(arm.enabled);
        EXPECT_EQ(arm.vertexCount, 3);
        EXPECT_EQ(model->getBoneParams(list, TWalker::root).vertexCount, 2) << "counted once, not once per mesh read";
    }
}

TEST_F(BoneVolumesTest, BonesXmlTunesTheVolumesOfTheSectionItNames)
{
    const CCoreModel* model = load("<mesh name=\"body\"/><mesh name=\"arm\"/>",
                                   "<short_distance_bones>\n"
                                   "<bone id=\"0\" offsets=\"0 1 0\" damage=\"3\"/>\n"
                                   "<bone id=\"2\" scale=\"2 2 2\" enabled=\"0\"/>\n"
                                   "</short_distance_bones>\n"
                                   "<long_distance_bones>\n"
                                   "<bone id=\"0\" offsets=\"0 1 0\" damage=\"3\"/>\n"
                                   "<bone id=\"1\" scale=\"1 1 1\" damage=\"2\" enabled=\"0\"/>\n"
                                   "<bone id=\"2\" scale=\"2 2 2\" enabled=\"0\"/>\n"
                                   "<bone id=\"3\"/>\n"
                                   "</long_distance_bones>\n");
    ASSERT_NE(model, nullptr);
    for (int list : {kShort, kLong}) {
        const TBoneParams& root = model->getBoneParams(list, TWalker::root);
        EXPECT_FLOAT_EQ(root.damage, 3.0f);
        EXPECT_TRUE(root.enabled);
        // Tuning changes the box, not the count: the root still has its two vertices from the body
        // mesh.
        EXPECT_EQ(root.vertexCount, 2);
        // Without a scale the box collapses onto the offsets.
        EXPECT_FLOAT_EQ(root.boxMin.x, 0.0f);
        EXPECT_FLOAT_EQ(root.boxMax.x, 0.0f);
        // The offset is added after scaling: -0.2 times a missing scale, taken as 0, plus 1 gives
        // 1 for both bounds.
        EXPECT_FLOAT_EQ(root.boxMin.y, 1.0f);
        EXPECT_FLOAT_EQ(root.boxMax.y, 1.0f);
        // Switched off by the data, it stays off though the arm mesh moves it.
        EXPECT_FALSE(model->getBoneParams(list, TWalker::arm).enabled);
        EXPECT_EQ(model->getBoneParams(list, TWalker::arm).vertexCount, 3);
    }
    // The short-distance section leaves out bone 1, so the spine keeps its defaults there:
    // enabled, with damage 1.
    EXPECT_TRUE(model->getBoneParams(kShort, TWalker::spine).enabled);
    EXPECT_FLOAT_EQ(model->getBoneParams(kShort, TWalker::spine).damage, 1.0f);
    EXPECT_FALSE(model->getBoneParams(kLong, TWalker::spine).enabled) << "only the long-distance list";
    EXPECT_FLOAT_EQ(model->getBoneParams(kLong, TWalker::spine).damage, 2.0f);
    // The walker's ids run from 0 to 2. The entry for bone 3 brings a warning, while the entries
    // before it still take effect.
    EXPECT_TRUE(warnings.any("Bone id 3 out of range (only 3 bones defined) while reading bones of model walker"));
}

TEST_F(BoneVolumesTest, BoneElementsInTheDefinitionTuneTheReadMeshes)
{
    // Elements apply in reading order: damage 5 comes before any mesh and is lost, 6 reaches the
    // root in both lists, and 4 reaches the spine in the long-distance list only. The empty
    // model_bones at the end leaves these values alone.
    const CCoreModel* model = load("<bone id=\"1\" damage=\"5\"/>"
                                   "<mesh name=\"body\"/>"
                                   "<bone id=\"0\" scale=\"1 1 1\" damage=\"6\"/>"
                                   "<long_distance_bones><bone id=\"1\" scale=\"1 1 1\" damage=\"4\"/></long_distance_bones>"
                                   "<model_bones/>");
    ASSERT_NE(model, nullptr);
    EXPECT_FLOAT_EQ(model->getBoneParams(kShort, TWalker::spine).damage, 1.0f) << "before the first mesh: no record yet";
    EXPECT_FLOAT_EQ(model->getBoneParams(kLong, TWalker::spine).damage, 4.0f);
    EXPECT_EQ(model->getBoneParams(kLong, TWalker::spine).vertexCount, 1);
    for (int list : {kShort, kLong})
        EXPECT_FLOAT_EQ(model->getBoneParams(list, TWalker::root).damage, 6.0f) << "outside a section: both lists";
}
