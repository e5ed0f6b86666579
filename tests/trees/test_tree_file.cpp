// Our tree file read and written back, damaged files refused, and the tree
// layer's levels of detail, leaf cards and collision radius.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Trees/CoreTree.h"
#include "engine/Trees/TreeModel.h"

namespace {

// A small tree: a trunk strip of six vertices, two LODs, two cards, three
// leaves with two leaf LODs, one trunk cylinder, and a frond of two triangles
// thinned to one at the second leaf LOD.
TTreeFile smallTree()
{
    // The tests below quote these values, so a change here has to be carried into them. The
    // numbers sit right at the limits: one more on an index or a count makes the file invalid,
    // which the damage cases use.
    TTreeFile file;
    file.branchTexture = "bark.tga";
    file.leafTexture = "leaves.tga";
    for (int i = 0; i < 6; ++i) {
        TTreeBranchVertex v;
        // The vertices zigzag up the trunk: x goes 0, 1, 0, 1 while y climbs 0, 0, 5, 5, 10, 10.
        v.position = TPoint(float(i % 2), float(i / 2) * 5.0f, 0.0f);
        // Adding the index gives every vertex its own colour, so vertices that swap places are
        // noticed. Vertex 5 is 0xFF102035.
        v.colour = 0xFF102030u + uint32_t(i);
        v.u = float(i % 2);
        v.v = float(i / 2);
        // Stays within 0 to 3, the wind matrices the reader accepts.
        v.windMatrix = uint8_t(i % 4);
        v.windWeight = 0.1f * float(i);
        file.branchVertices.push_back(v);
    }
    file.branchStrip = {0, 1, 2, 3, 4, 5};
    // A LOD is a length, not a strip of its own: the second one draws the first 4 of the same 6
    // indices.
    file.branchLodLengths = {6, 4};
    file.cards = {{2.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.5707964f}};
    for (int i = 0; i < 3; ++i) {
        TTreeLeaf leaf;
        // The leaves stand at heights 8, 9 and 10; the highest one sets the scale in the size
        // test.
        leaf.centre = TPoint(0.0f, 8.0f + float(i), 0.0f);
        leaf.colour = 0xFF00FF00u;
        leaf.windMatrix = uint8_t(i);
        leaf.windWeight = 0.5f;
        leaf.card = uint8_t(i % 2);
        file.leaves.push_back(leaf);
    }
    // Leaf LODs are prefixes as well: all three leaves first, then only the first one.
    file.leafLods = {{1.0f, 3}, {1.5f, 1}};
    TTreeCollisionObject trunk;
    trunk.kind = 1;
    trunk.dimensions = TPoint(4.0f, 10.0f, 0.0f);
    file.collisionObjects.push_back(trunk);
    for (int i = 0; i < 4; ++i) {
        TTreeBranchVertex v;
        v.position = TPoint(float(i % 2), 6.0f + float(i / 2), 1.0f);
        v.colour = 0xFF00A000u + uint32_t(i);
        v.u = float(i % 2);
        v.v = float(i / 2);
        v.windMatrix = 3;
        v.windWeight = 0.25f * float(i);
        file.frondVertices.push_back(v);
    }
    // Fronds are a plain triangle list, unlike the branches' strip, so their LOD lengths have to
    // be multiples of 3. There must be as many frond LODs as leaf LODs, two here.
    file.frondTriangles = {0, 1, 2, 1, 3, 2};
    file.frondLodLengths = {6, 3};
    return file;
}

// The same tree in the first version of the file, which ends before the
// fronds.
std::vector<uint8_t> firstVersionBytes(TTreeFile file)
{
    // The tree was passed by value, so emptying its fronds leaves the caller's untouched.
    file.frondVertices.clear();
    file.frondTriangles.clear();
    file.frondLodLengths.clear();
    std::vector<uint8_t> bytes = file.write();
    // With the fronds empty, their part of the file shrinks to these last 9 bytes; cutting them
    // off ends the file at the collision objects.
    bytes.resize(bytes.size() - 9);
    // The version follows the four bytes that mark the file as a tree.
    bytes[4] = 1;
    return bytes;
}

TEST(TreeFile, WrittenThenReadGivesTheSameTree)
{
    const TTreeFile file = smallTree();
    const std::vector<uint8_t> bytes = file.write();
    TTreeFile back;
    std::string error;
    ASSERT_TRUE(back.read(bytes.data(), bytes.size(), error)) << error;
    // Comparing the bytes covers every field that is written. The checks below are still needed,
    // because a field left out by both read and write would give equal bytes.
    EXPECT_EQ(back.write(), bytes);
    EXPECT_EQ(back.branchTexture, "bark.tga");
    ASSERT_EQ(back.branchVertices.size(), 6u);
    EXPECT_EQ(back.branchVertices[5].colour, 0xFF102035u);
    EXPECT_FLOAT_EQ(back.branchVertices[5].windWeight, 0.5f);
    EXPECT_EQ(back.branchLodLengths, (std::vector<uint32_t>{6, 4}));
    // The third leaf has index 2, and 2 % 2 gives card 0.
    EXPECT_EQ(back.leaves[2].card, 0);
    EXPECT_EQ(back.leafLods[1].leafCount, 1u);
    EXPECT_FLOAT_EQ(back.collisionObjects[0].dimensions.x, 4.0f);
    ASSERT_EQ(back.frondVertices.size(), 4u);
    EXPECT_EQ(back.frondVertices[3].colour, 0xFF00A003u);
    EXPECT_EQ(back.frondVertices[3].windMatrix, 3);
    EXPECT_EQ(back.frondTriangles, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(back.frondLodLengths, (std::vector<uint32_t>{6, 3}));
}

TEST(TreeFile, FirstVersionFilesReadWithoutFrondsAndWriteBackAsTheCurrentOne)
{
    const std::vector<uint8_t> old = firstVersionBytes(smallTree());
    TTreeFile file;
    std::string error;
    ASSERT_TRUE(file.read(old.data(), old.size(), error)) << error;
    EXPECT_EQ(file.branchVertices.size(), 6u);
    EXPECT_EQ(file.collisionObjects.size(), 1u);
    EXPECT_TRUE(file.frondVertices.empty());
    EXPECT_TRUE(file.frondLodLengths.empty());
    const std::vector<uint8_t> current = file.write();
    // An old file is upgraded on saving: what was read without fronds is written with an empty
    // frond part and the current version number.
    EXPECT_EQ(current[4], TTreeFile::kVersion);
    TTreeFile back;
    ASSERT_TRUE(back.read(current.data(), current.size(), error)) << error;
    EXPECT_EQ(back.write(), current);
    // A first-version file carries nothing after its collision objects, and
    // versions beyond ours are refused.
    std::vector<uint8_t> longer = old;
    longer.push_back(0);
    // The extra byte must not be taken for the start of a frond part, as the version says there is
    // none.
    EXPECT_FALSE(file.read(longer.data(), longer.size(), error));
    std::vector<uint8_t> future = current;
    future[4] = uint8_t(TTreeFile::kVersion + 1);
    EXPECT_FALSE(file.read(future.data(), future.size(), error));
    EXPECT_EQ(error, "unknown tree file version");
}

TEST(TreeFile, EveryCutOfAFileIsRefused)
{
    const std::vector<uint8_t> bytes = smallTree().write();
    // Runs from the empty file up to one byte short. Every length must be refused with a reason,
    // so no part of the file can run out unnoticed.
    for (size_t length = 0; length < bytes.size(); ++length) {
        TTreeFile file;
        std::string error;
        EXPECT_FALSE(file.read(bytes.data(), length, error)) << "cut at " << length;
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> longer = bytes;
    // The opposite case: one byte left over after a complete tree is refused too.
    longer.push_back(0);
    TTreeFile file;
    std::string error;
    EXPECT_FALSE(file.read(longer.data(), longer.size(), error));
}

TEST(TreeFile, DamagedFieldsAreRefusedWithTheirReason)
{
    struct TCase {
        const char* what;
        void (*damage)(TTreeFile&);
    };
    // Most cases go just past a limit: vertex 6 of 0 to 5, a LOD of 7 out of 6 indices, card 2 of
    // 0 and 1, a fourth leaf of three. The frond LOD of 4 is short enough but splits a triangle,
    // while 9 is whole triangles but more than the 6 indices there are.
    const TCase cases[] = {
        {"strip index", [](TTreeFile& f) { f.branchStrip[2] = 6; }},
        {"LOD longer", [](TTreeFile& f) { f.branchLodLengths[1] = 7; }},
        {"wind matrix", [](TTreeFile& f) { f.branchVertices[0].windMatrix = 4; }},
        {"card", [](TTreeFile& f) { f.leaves[0].card = 2; }},
        {"leaf LOD", [](TTreeFile& f) { f.leafLods[0].leafCount = 4; }},
        {"too many cards", [](TTreeFile& f) { f.cards.resize(13); }},
        {"frond index", [](TTreeFile& f) { f.frondTriangles[4] = 4; }},
        {"frond wind matrix", [](TTreeFile& f) { f.frondVertices[1].windMatrix = 4; }},
        {"frond triangle cut", [](TTreeFile& f) { f.frondTriangles.pop_back(); }},
        {"frond LOD cuts a triangle", [](TTreeFile& f) { f.frondLodLengths[1] = 4; }},
        {"frond LOD longer", [](TTreeFile& f) { f.frondLodLengths[1] = 9; }},
        {"frond LODs unlike the leaves'", [](TTreeFile& f) { f.frondLodLengths.push_back(3); }},
    };
    for (const TCase& c : cases) {
        // A fresh tree for each case, so that one damage cannot hide behind another.
        TTreeFile file = smallTree();
        c.damage(file);
        // Writing does not object to the damage; the checks are made on reading.
        const std::vector<uint8_t> bytes = file.write();
        TTreeFile back;
        std::string error;
        EXPECT_FALSE(back.read(bytes.data(), bytes.size(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::vector<uint8_t> bytes = smallTree().write();
    bytes[0] = 'X';
    TTreeFile back;
    std::string error;
    EXPECT_FALSE(back.read(bytes.data(), bytes.size(), error));
    EXPECT_EQ(error, "not a tree file");
}

TEST(TreeModel, LevelOfDetailFallsWithDistanceAndPicksStripPrefixes)
{
    const std::vector<uint8_t> bytes = smallTree().write();
    CTreeModel tree;
    ASSERT_TRUE(tree.loadTree(bytes.data(), bytes.size()));
    ASSERT_TRUE(tree.compute(1200));
    // Between the limits the level falls evenly: at distance 60 it is (110 - 60) / 100 = 0.5. It
    // stays at 1 below 10 and at 0 beyond 110.
    tree.setLodLimits(10.0f, 110.0f);
    struct TCase {
        float distance, lod;
        int branchLod;
        int leaves;
        bool billboard;
    };
    // A level of 0.5 still takes the first LOD and 0.3 the second, with 4 strip indices and one
    // leaf. At 0.1 the billboard shows together with the thinned tree, so that the change is a
    // fade. At 0 only the billboard is left and the branch LOD is -1.
    const TCase cases[] = {
        {5.0f, 1.0f, 0, 3, false},   {10.0f, 1.0f, 0, 3, false}, {60.0f, 0.5f, 0, 3, false},
        {80.0f, 0.3f, 1, 1, false},
        {100.0f, 0.1f, 1, 1, true},  {110.0f, 0.0f, -1, 0, true}, {500.0f, 0.0f, -1, 0, true},
    };
    // Fronds go with the leaves: the same LOD, the same alpha test.
    for (const TCase& c : cases) {
        const float lod = tree.computeLodLevel(TPoint(c.distance, 0.0f, 0.0f));
        EXPECT_NEAR(lod, c.lod, 1e-5f) << c.distance;
        // Computing a level does not apply it; the geometry follows the level set here.
        tree.setLodLevel(lod);
        TTreeGeometry geometry;
        tree.getGeometry(geometry);
        EXPECT_EQ(geometry.branchLod, c.branchLod) << c.distance;
        EXPECT_EQ(geometry.leaves[0].leafCount, c.leaves) << c.distance;
        EXPECT_EQ(geometry.billboardActive, c.billboard) << c.distance;
        EXPECT_EQ(geometry.frondLod, geometry.leaves[0].active ? geometry.leaves[0].lod : -1) << c.distance;
        EXPECT_EQ(geometry.frondAlphaTest, geometry.leaves[0].alphaTest) << c.distance;
    }
    // Fading towards the billboard raises the alpha test.
    tree.setLodLevel(0.05f);
    TTreeGeometry fading;
    tree.getGeometry(fading);
    EXPECT_GT(fading.branchAlphaTest, CTreeModel::kOpaqueAlphaTest);
}

TEST(TreeModel, SizeScalesTheTreeAndClonesDiffer)
{
    const std::vector<uint8_t> bytes = smallTree().write();
    CTreeModel tree;
    ASSERT_TRUE(tree.loadTree(bytes.data(), bytes.size()));
    // The size has to be set before compute, which scales the tree. The highest leaf stands at 10,
    // so a size of 22 gives a factor of 2.2.
    tree.setTreeSize(22.0f, 0.0f);
    ASSERT_TRUE(tree.compute(1200));
    float box[6];
    tree.getBoundingBox(box);
    // The highest leaf (y 10) becomes the tree's size; its card reaches above.
    EXPECT_NEAR(box[4], 22.0f + 0.5f * 2.0f * 2.2f, 1e-3f);
    EXPECT_NEAR(tree.getFrondVertices()[3].position.y, 7.0f * 2.2f, 1e-4f) << "fronds grow with the tree";
    // The clone is a separate object owned by the caller and has to be computed itself before its
    // vertices are used.
    std::unique_ptr<CTreeModel> clone(tree.clone());
    ASSERT_TRUE(clone->compute(1));
    EXPECT_NE(clone->getBranchVertices()[1].position.x, tree.getBranchVertices()[1].position.x);
    EXPECT_FALSE(tree.compute(0));
}

TEST(TreeModel, LeafCardsFaceTheCamera)
{
    const std::vector<uint8_t> bytes = smallTree().write();
    CTreeModel tree;
    ASSERT_TRUE(tree.loadTree(bytes.data(), bytes.size()));
    ASSERT_TRUE(tree.compute(1200));
    tree.setCamera(TPoint(1.0f, 0.0f, 0.0f));
    const std::vector<float>& table = tree.getLeafBillboardTable();
    // Two cards of four corners, with four floats to a corner, so corner n starts at index 4 n.
    ASSERT_EQ(table.size(), 2u * 16u);
    for (size_t corner = 0; corner < 8; ++corner)
        EXPECT_NEAR(table[corner * 4], 0.0f, 1e-5f) << "no depth along the view, corner " << corner;
    // Card 0 is 2 wide: its first corner lies 1 to the side and 0.5 up.
    EXPECT_NEAR(std::abs(table[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(table[1], 0.5f, 1e-5f);
}

TEST(TreeModel, LeafCropCoversTheTexelsThatPassTheAlphaTest)
{
    struct TCase {
        const char* what;
        std::vector<std::pair<int, int>> opaque; // (x, y) of texels above the threshold
        int margin;
        TLeafCrop expected;
    };
    // The right and lower edges lie behind the last texel. Texel (2, 3) with a margin of 1
    // therefore spans columns 1 to 3 and rows 2 to 4, giving 1/8 to 4/8 and 2/8 to 5/8. A margin
    // that would pass the image's edge is cut to 0 or 1.
    const TCase cases[] = {
        {"nothing passes: the whole image", {}, 1, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"one texel and its margin", {{2, 3}}, 1, {1.0f / 8, 2.0f / 8, 4.0f / 8, 5.0f / 8}},
        {"the margin stops at the image's edge", {{7, 0}}, 2, {5.0f / 8, 0.0f, 1.0f, 3.0f / 8}},
        {"the span of several texels", {{1, 6}, {5, 2}}, 0, {1.0f / 8, 2.0f / 8, 6.0f / 8, 7.0f / 8}},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        // Texels at the threshold itself never pass a "greater" test.
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 84;
        // Four bytes to a pixel with alpha last: texel (2, 3) has its alpha at (3 x 8 + 2) x 4 + 3
        // = 107. A value of 85 is the lowest that passes a threshold of 84.
        for (const auto& [x, y] : c.opaque)
            pixels[size_t(y * 8 + x) * 4 + 3] = 85;
        const TLeafCrop crop = measureLeafCrop(pixels.data(), 8, 8, 84, c.margin);
        EXPECT_FLOAT_EQ(crop.u0, c.expected.u0) << c.what;
        EXPECT_FLOAT_EQ(crop.v0, c.expected.v0) << c.what;
        EXPECT_FLOAT_EQ(crop.u1, c.expected.u1) << c.what;
        EXPECT_FLOAT_EQ(crop.v1, c.expected.v1) << c.what;
    }
}

TEST(TreeModel, CroppedCardsKeepTheirTexelsInPlace)
{
    const std::vector<uint8_t> bytes = smallTree().write();
    CTreeModel tree;
    ASSERT_TRUE(tree.loadTree(bytes.data(), bytes.size()));
    ASSERT_TRUE(tree.compute(1200));
    // Set before cloning, so that the loop below also shows that a clone takes over the crop.
    tree.setLeafCrop({0.25f, 0.0f, 0.75f, 0.5f});
    std::unique_ptr<CTreeModel> clone(tree.clone());
    ASSERT_TRUE(clone->compute(1));
    for (CTreeModel* model : {&tree, clone.get()}) {
        // The table is read after the camera is set, as the corners depend on the view.
        model->setCamera(TPoint(1.0f, 0.0f, 0.0f));
        const std::vector<float>& table = model->getLeafBillboardTable();
        ASSERT_EQ(table.size(), 2u * 16u);
        // Card 0 is 2 x 1: texel (u, v) sits at ((u - 0.5) x 2, 0.5 - v) from
        // its centre, so corner 0 (u1, v0) is 0.5 aside and 0.5 up, corner 2
        // (u0, v1) 0.5 to the other side at the centre's height.
        EXPECT_NEAR(std::abs(table[2]), 0.5f, 1e-5f);
        EXPECT_NEAR(table[1], 0.5f, 1e-5f);
        EXPECT_NEAR(table[2 * 4 + 2], -table[2], 1e-5f);
        EXPECT_NEAR(table[2 * 4 + 1], 0.0f, 1e-5f);
    }
}

TEST(CoreTree, StripsBecomeCollisionTrianglesJointsIncluded)
{
    using V = std::vector<uint16_t>;
    // Each index from the third on closes a triangle with the two before it. The order is not
    // flipped for every second triangle, so the winding alternates.
    EXPECT_EQ(CCoreTree::stripToTriangles({0, 1, 2, 3}), (V{0, 1, 2, 1, 2, 3}));
    // The doubled 2 and 5 join two strips. After a triangle that ends in a doubled index, here 1,
    // 2, 2, the next two windows (2, 2, 5 and 2, 5, 5) are left out and the list goes on with 5,
    // 5, 6.
    EXPECT_EQ(CCoreTree::stripToTriangles({0, 1, 2, 2, 5, 5, 6, 7}), (V{0, 1, 2, 1, 2, 2, 5, 5, 6, 5, 6, 7}));
    EXPECT_EQ(CCoreTree::stripToTriangles({0, 1}), V{});
    // The same rule at the end of a strip: after 0, 1, 1 two windows are left out, and too few
    // indices remain for another triangle.
    EXPECT_EQ(CCoreTree::stripToTriangles({0, 1, 1, 4, 5}), (V{0, 1, 1}));
}

TEST(CoreTree, LeafTextureNameAndCachePath)
{
    struct TCase {
        const char *composite, *attribute, *expected;
    };
    // The composite name counts only from five characters on: "a.tg" has four and gives way to the
    // attribute, while "abcde" is taken. A name without an extension gets ".tga", and one with an
    // extension keeps it.
    const TCase cases[] = {
        {"", "leaves.tga", "leaves.tga"},
        {"a.tg", "leaves.tga", "leaves.tga"},
        {"composite", "leaves.tga", "composite.tga"},
        {"composite.dds", "leaves.tga", "composite.dds"},
        {"abcde", "x", "abcde.tga"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CCoreTree::chooseLeafTextureFile(c.composite, c.attribute), c.expected) << c.composite;
    // The tree file's own folder is dropped, backslashes included, and its extension replaced, so
    // the cache lies in the core's folder.
    EXPECT_EQ(CCoreTree::cachePath("data/forest/oak/", "models\\oak.vtree"), "data/forest/oak/oak.tree");
}

} // namespace
