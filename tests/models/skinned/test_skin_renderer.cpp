// The skin mesh renderer without drawing: the skin vertices and used-bone
// list it builds from a submesh, its split of the constant registers into
// instance slots, the replicated copies, the faces texture_effects.xml tags,
// and the constant block of one instance.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/render/MatrixStack.h"
#include "models/skinned/SkinRenderer.h"
#include "models/skinned/SkinTestModel.h"

namespace {

// Small Cal3D core models are made in memory, handed to CSkinMeshRenderer::build with a mesh
// number, a folder, effect definitions and a register budget, and the results are read back
// through getters. A register budget of 256 is used except in one table row, so the expected slot
// counts follow from it. The vertex and index tests look at what build leaves behind. The last
// test goes on to collectInstance, which needs a built renderer, a posed skeleton and a matrix
// stack, and reads the registers from getConstants until clearInstances empties them.
constexpr int kRegisters = 256;

// A strip of triangles, vertex i influenced by bone bones[i] alone.
std::unique_ptr<CalCoreModel> stripModel(int boneCount, const std::vector<int>& bones)
{
    // Vertex i lies at (i, i % 2, 0), a zigzag, so the positions are distinct and a test can name
    // a corner by its coordinates. From the third vertex on, each closes a triangle with the two
    // before it: n bones give n vertices and n - 2 faces.
    std::vector<TTestVertex> vertices;
    std::vector<TTestFace> faces;
    for (size_t i = 0; i < bones.size(); ++i) {
        vertices.push_back({float(i), float(i % 2), 0.0f, 0.0f, 0.0f, {{bones[i], 1.0f}}});
        if (i >= 2)
            faces.push_back({int(i) - 2, int(i) - 1, int(i)});
    }
    return makeTestCoreModel(boneCount, vertices, faces);
}

// Lists bones 0 to count - 1, one for each strip vertex. A strip needs three vertices for its
// first face, so a count below three gives three vertices on bone 0 instead, and then the used
// list is shorter than count might suggest.
std::vector<int> firstBones(int count)
{
    std::vector<int> bones;
    for (int b = 0; b < count; ++b)
        bones.push_back(b);
    return bones.size() >= 3 ? bones : std::vector<int>(3, 0);
}

// Members are constructed in the order they are declared and destroyed in reverse, so the recorder
// is listening before the renderer exists and until it is gone. Keep it first.
class SkinRendererTest : public ::testing::Test {
protected:
    CWarningRecorder warnings; // renderers outside an engine say they miss device resets
    CSkinMeshRenderer renderer;
};

// An instance takes 8 registers plus 3 for each used bone, and the whole blocks that fit the
// budget, capped at four, are the instances of one draw.
TEST_F(SkinRendererTest, TheConstantRegistersDecideTheInstancesPerDraw)
{
    struct Case {
        int usedBones;
        int registers;
        int registersPerInstance;
        int instancesPerBatch;
        bool ready;
    };
    // Ten bones need 8 + 3 x 10 = 38 registers, twenty need 68, and 256 / 68 gives 3. With 96
    // registers, 96 / 38 gives 2. The bone limit is strict: (256 - 8) / 3 is 82, so 81 bones are
    // accepted and 82 are refused, although their 254 registers would fit.
    const Case cases[] = {
        {10, kRegisters, 38, 4, true}, // 256 / 38 = 6, at most 4
        {20, kRegisters, 68, 3, true},
        {80, kRegisters, 248, 1, true},
        {81, kRegisters, 251, 1, true},
        {82, kRegisters, 254, 1, false}, // as many bones as the registers hold is too many
        {10, 96, 38, 2, true},
    };
    for (const Case& c : cases) {
        // A new renderer for each row, so a refused build cannot pass on the state of the row
        // before.
        CSkinMeshRenderer built;
        auto model = stripModel(c.usedBones, firstBones(c.usedBones));
        built.build(*model, 0, "", {}, c.registers);
        // Confirms that the model really uses as many bones as the row says, since the register
        // counts below depend on it.
        EXPECT_EQ(int(built.getUsedBones().size()), c.usedBones);
        EXPECT_EQ(built.getRegistersPerInstance(), c.registersPerInstance) << c.usedBones << " bones";
        EXPECT_EQ(built.getInstancesPerBatch(), c.instancesPerBatch) << c.usedBones << " bones";
        EXPECT_EQ(built.isReady(), c.ready) << c.usedBones << " bones";
    }
}

// The same renderer is built again and again on purpose: after one good build, a mesh without
// influences, one without faces and a mesh number out of range must each turn readiness off again.
TEST_F(SkinRendererTest, AMeshWithoutInfluencesOrFacesIsNotReady)
{
    EXPECT_FALSE(renderer.isReady());
    auto skinned = stripModel(2, {0, 1, 1});
    renderer.build(*skinned, 0, "", {}, kRegisters);
    ASSERT_TRUE(renderer.isReady());
    auto unskinned = makeTestCoreModel(2, {{0, 0, 0, 0, 0, {}}, {1, 0, 0, 0, 0, {}}, {0, 1, 0, 0, 0, {}}}, {{0, 1, 2}});
    renderer.build(*unskinned, 0, "", {}, kRegisters);
    EXPECT_FALSE(renderer.isReady());
    auto noFaces = makeTestCoreModel(2, {{0, 0, 0, 0, 0, {{1, 1.0f}}}}, {});
    renderer.build(*noFaces, 0, "", {}, kRegisters);
    EXPECT_FALSE(renderer.isReady());
    auto model = stripModel(2, {0, 1, 1});
    renderer.build(*model, 3, "", {}, kRegisters); // no such mesh
    EXPECT_FALSE(renderer.isReady());
    // The first build did have vertices and indices, so a null pointer and a count of zero show
    // that the failed build dropped them and did not merely clear a flag.
    EXPECT_EQ(renderer.getSkinVertices(), nullptr) << "nothing is left of an earlier build";
    EXPECT_EQ(renderer.getIndices().getCount(), 0);
}

// A vertex stores places in the used-bone list, not skeleton bone numbers, because the constant
// block holds matrices for the used bones alone.
TEST_F(SkinRendererTest, VerticesKeepThreeInfluencesAndNameBonesByTheirPlaceInTheUsedList)
{
    // Bones 2, 5 and 7 of eight; vertex 0 has four influences.
    auto model = makeTestCoreModel(8,
                                   {{0, 0, 0, 0.25f, 0.5f, {{7, 0.4f}, {2, 0.3f}, {5, 0.2f}, {6, 0.1f}}},
                                    {1, 2, 3, 0.75f, 1.0f, {{5, 1.0f}}},
                                    {4, 5, 6, 1.0f, 0.0f, {{2, 0.5f}, {7, 0.5f}}}},
                                   {{0, 1, 2}});
    renderer.build(*model, 0, "", {}, kRegisters);
    ASSERT_TRUE(renderer.isReady());
    // Bone 6 is only the fourth influence of vertex 0, so it is dropped before the list is made
    // and costs no registers. The list is in ascending bone order, not in the order the vertices
    // name them.
    EXPECT_EQ(renderer.getUsedBones(), (std::vector<int>{2, 5, 7}));
    const TSkinMeshVertex* v = renderer.getSkinVertices();
    ASSERT_NE(v, nullptr);
    // The three weights kept stay as they were and add up to 0.9; they are not scaled back up to
    // 1.
    EXPECT_EQ((std::vector<float>(v[0].weights, v[0].weights + 3)), (std::vector<float>{0.4f, 0.3f, 0.2f}));
    // Bones 7, 2 and 5 stand at places 2, 0 and 1 of the list {2, 5, 7}.
    EXPECT_EQ((std::vector<int>(v[0].bones, v[0].bones + 3)), (std::vector<int>{2, 0, 1}));
    // Influences a vertex does not have are filled with weight 0, so they add nothing to the
    // blend.
    EXPECT_EQ((std::vector<float>(v[1].weights, v[1].weights + 3)), (std::vector<float>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(v[1].bones[0], 1);
    EXPECT_EQ((std::vector<float>(v[1].position, v[1].position + 3)), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ((std::vector<float>(v[1].uv, v[1].uv + 2)), (std::vector<float>{0.75f, 1.0f}));
    EXPECT_EQ((std::vector<int>(v[2].bones, v[2].bones + 2)), (std::vector<int>{0, 2}));
}

TEST_F(SkinRendererTest, EveryInstanceSlotHasItsOwnCopyAddressingItsOwnBlock)
{
    auto model = stripModel(10, firstBones(10));
    renderer.build(*model, 0, "", {}, kRegisters);
    ASSERT_EQ(renderer.getInstancesPerBatch(), 4);
    // Both counts are for a single copy; the vertex and index arrays hold four of them one after
    // another.
    const int vertices = renderer.getVertexCount();
    const int triangles = renderer.getTriangleCount();
    ASSERT_EQ(vertices, 10);
    ASSERT_EQ(triangles, 8);
    const TSkinMeshVertex* v = renderer.getSkinVertices();
    const uint16_t* indices = renderer.getIndices().getIndices();
    ASSERT_EQ(renderer.getIndices().getCount(), 4 * triangles * 3);
    for (int copy = 0; copy < 4; ++copy) {
        for (int i = 0; i < vertices; ++i) {
            const TSkinMeshVertex& vertex = v[copy * vertices + i];
            // Copy 2, for example, starts at register 2 x 38 = 76, while its bone places stay
            // those of copy 0. The offset alone tells the copies apart.
            EXPECT_EQ(vertex.firstRegister, copy * 38) << "copy " << copy;
            EXPECT_EQ(vertex.position[0], v[i].position[0]);
            EXPECT_EQ(vertex.bones[0], v[i].bones[0]);
        }
        // Each copy's indices are shifted by the vertices before it: in copy 2, index 5 becomes
        // 25.
        for (int i = 0; i < triangles * 3; ++i)
            EXPECT_EQ(indices[copy * triangles * 3 + i], indices[i] + copy * vertices) << "copy " << copy;
    }
}

TEST_F(SkinRendererTest, LargeMeshesHaveFewerCopiesSoThatSixteenBitIndicesReachThemAll)
{
    // One used bone needs only 11 registers, so the registers alone would allow the full four
    // copies. Four times 20000 vertices is 80000, beyond the 65536 a 16-bit index can address;
    // three copies end at index 59999.
    auto model = stripModel(2, std::vector<int>(20000, 1));
    renderer.build(*model, 0, "", {}, kRegisters);
    EXPECT_EQ(renderer.getInstancesPerBatch(), 3);
    const uint16_t* indices = renderer.getIndices().getIndices();
    const int count = renderer.getIndices().getCount();
    EXPECT_EQ(*std::max_element(indices, indices + count), 3 * 20000 - 1);
}

TEST_F(SkinRendererTest, TaggedFacesCarryTheirEffectSizeInEveryCopy)
{
    // The process id keeps test runs going on side by side out of each other's folder. The
    // trailing slash is part of the folder name given to build.
    const std::string folder = "skin_renderer_test_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before build reads it. The empty first effect takes number 0, which makes the face belong to
    // effect 1; its corners are strip vertices 1, 2 and 3.
    std::ofstream(folder + "texture_effects.xml")
        << "<effects><effect/><effect><face p1='1 1 0' p2='2 0 0' p3='3 1 0'/></effect></effects>";
    TTextureEffectDef blink;
    blink.frames = {0, 1};
    blink.size = 0.25f;
    auto model = stripModel(1, {0, 0, 0, 0, 0});
    renderer.build(*model, 0, folder, {blink, blink}, kRegisters);
    std::filesystem::remove_all(folder);
    const TSkinMeshVertex* v = renderer.getSkinVertices();
    for (int copy = 0; copy < renderer.getInstancesPerBatch(); ++copy)
        for (int i = 0; i < 5; ++i) {
            const bool tagged = i >= 1 && i <= 3;
            EXPECT_EQ(v[copy * 5 + i].effectSizes[0], 0.0f);
            EXPECT_EQ(v[copy * 5 + i].effectSizes[1], tagged ? 0.25f : 0.0f) << "vertex " << i;
        }
}

TEST_F(SkinRendererTest, TheConstantBlockDescribesTheInstance)
{
    // Bones 0 and 2 are used and bone 1 is not, so bone 2 has place 1 in the list and the block is
    // 8 + 2 x 3 = 14 registers long.
    auto model = stripModel(3, {0, 2, 2});
    renderer.build(*model, 0, "", {}, kRegisters);
    ASSERT_EQ(renderer.getUsedBones(), (std::vector<int>{0, 2}));
    CalModel posed(model.get());
    // Bone 2 turned a quarter about z (x goes to y) and moved by (1, 2, 3).
    poseSkeleton(*posed.getSkeleton(), {{2, caltest::turn(CalVector(0, 0, 1), float(M_PI / 2)), CalVector(1, 2, 3)}});
    // Checks the turning direction in Cal3D first, so that a wrong sign in the pose is not
    // mistaken for a wrong matrix in the block.
    CalVector probe(1, 0, 0);
    probe *= posed.getSkeleton()->getBone(2)->getRotationBoneSpace();
    ASSERT_NEAR(probe.y, 1.0f, 1e-5f) << "the pose turns x to y";

    CMatrixStack stack;
    TMatrix world = TMatrix::identity();
    // The translation sits in the fourth row here; transposing moves it into the fourth component
    // of the first three registers.
    world.m[3][0] = 10.0f; // moved along x
    *stack.getTop() = world;
    TRenderContext context;
    context.matrixStack = &stack;
    std::vector<TTextureEffectState> effects(1);
    effects[0].frame = 3;
    effects[0].vertical = true;
    TSkinInstanceView instance;
    instance.skeleton = posed.getSkeleton();
    instance.scale = 1.5f;
    instance.colour = 0x80FF4000u;
    instance.textureEffects = &effects;
    // Collected twice to see how two blocks lie in one batch. The context and the instance hold
    // pointers to the locals above, which must still be alive here.
    renderer.collectInstance(context, instance);
    renderer.collectInstance(context, instance);

    const std::vector<TShaderRegister>& block = renderer.getConstants(0);
    ASSERT_EQ(block.size(), 2u * 14u);
    // Without a camera the view-projection is the identity: c0-c3 is the
    // world transposed, so its first row carries the x move.
    EXPECT_EQ(block[0], (TShaderRegister{1, 0, 0, 10}));
    EXPECT_EQ(block[3], (TShaderRegister{0, 0, 0, 1}));
    EXPECT_EQ(block[4], (TShaderRegister{1, 768, 1.5f, 256}));
    EXPECT_EQ(block[5], (TShaderRegister{0, 0, 0.05f, 0})); // depth = 0.05 x z
    // Frame 3 of a vertical effect goes into the second component; a horizontal one would use the
    // first.
    EXPECT_EQ(block[6], (TShaderRegister{0, 3, 0, 0}));
    // The colour 0x80FF4000 is split as alpha, red, green, blue and stored as red, green, blue,
    // alpha, each divided by 255: FF gives 1, 40 gives 64 / 255, 00 gives 0 and 80 gives 128 /
    // 255.
    EXPECT_NEAR(block[7][0], 1.0f, 1e-6f);
    EXPECT_NEAR(block[7][1], 64.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(block[7][2], 0.0f, 1e-6f);
    EXPECT_NEAR(block[7][3], 128.0f / 255.0f, 1e-6f);
    // Bone 0 rests; bone 2 (second in the list) maps (x, y, z) to (1 - y, 2 + x, 3 + z).
    const TShaderRegister expected[6] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};
    // Each bone fills three registers, the rows of a 3 x 4 matrix with the move in the fourth
    // component. Bone 0 starts at c8 and bone 2 at c11.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(block[size_t(8 + r)][size_t(c)], expected[r][size_t(c)], 1e-5f) << "register c" << 8 + r;
    EXPECT_EQ(block[14], block[0]) << "the second block follows the first";

    renderer.clearInstances();
    EXPECT_TRUE(renderer.getConstants(0).empty());
}

} // namespace
