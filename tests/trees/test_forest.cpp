// The demo forest on the demo terrain through the running game: trees read
// from forest.xml standing on the ground, clones handed out in turn, the
// file written and read back, bad input left out, the cache fallback, a
// tree's collisions, the forest drawn near and far, fronds drawn with the
// leaves, and a billboard showing its tree as the tree stands.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/ForestBillboards.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "platform/Direct3DDevice9.h"
#include "engine/test_fonts_screen.h"

namespace {

// The trailing slash matters: loadDemoForest appends "forest.xml" directly to this folder.
const char kDemoLevel[] = "data/Levels/demo/";

// Returns the file's bytes exactly as stored, so two saved files can be compared as strings. A
// file that cannot be opened reads as an empty string.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts with the demo level's terrain loaded and loads a forest itself, from the demo
// file or from a scratch file. The terrain, forest and render context belong to the engine's
// single instance, so whatever a test changes there outlives the fixture object unless it is put
// back.
class ForestTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the level would be loaded on top of a screen that did not come up.
        if (HasFatalFailure())
            return;
        // The terrain has to be in place before any forest is loaded, because trees take their
        // height, their light and their block from it.
        CEngine::instance()->loadLevelEnvironment(kDemoLevel);
        std::filesystem::create_directories("screenshots");
        // Both sizes are converted before dividing, since an integer division would cut the aspect
        // ratio to a whole number.
        camera.setProjection(1.0f, float(width) / float(height), 0.5f, 2000.0f);
    }

    // Undoes SetUp in reverse: the forest goes while its terrain and the device still exist, then
    // the level, then the screen.
    void TearDown() override
    {
        forest().clear();
        // remove_all takes files and whole folders alike and does not mind a path that is already
        // gone, so a path may be listed twice or removed by the test itself.
        for (const std::string& path : scratch)
            std::filesystem::remove_all(path);
        CEngine::instance()->unloadLevelEnvironment();
        ScreenTest::TearDown();
    }

    CForest& forest() { return *CEngine::instance()->getForest(); }
    CTerrain& terrain() { return *CEngine::instance()->getTerrain(); }

    void loadDemoForest() { CEngine::instance()->loadForest(std::string(kDemoLevel) + "forest.xml"); }

    // Writes a file that TearDown will delete, and hands back its path so that the call can stand
    // inside a load or save. Calling it with empty text is a way to register a path that the test
    // will have written by other means.
    std::string writeScratch(const std::string& path, const std::string& text)
    {
        // Listed before the file is written, so that it is cleaned up even when the test stops
        // early.
        scratch.push_back(path);
        // The unnamed stream closes at the end of this statement, so the text is complete on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Draws one frame of the terrain, with or without trees. Two calls with the same eye and
    // target differ only in the trees, which lets the tests measure the forest by comparing the
    // pictures pixel by pixel.
    TPicture showForest(const TPoint& eye, const TPoint& at, bool trees)
    {
        camera.lookAt(eye, at);
        return show([&, trees](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            // The billboard test clears to this same colour, so that its own frame can be compared
            // with the ones taken here.
            clearTargetAndDepth(0xFF87A8D0);
            CEngine::instance()->renderTerrain();
            if (trees)
                CEngine::instance()->renderTrees();
        });
    }

    // Counts the pixels that differ by more than nearColour's tolerance of 6, which keeps tiny
    // shading differences out of the count. Both pictures must have the same size, since b is read
    // at a's indices.
    int countChanged(const TPicture& a, const TPicture& b) const
    {
        int changed = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            changed += nearColour(a.pixels[i], b.pixels[i], 6) ? 0 : 1;
        return changed;
    }

    // The render context keeps a pointer to this camera, so it has to live as long as the frames
    // drawn with it.
    CCamera camera;
    std::vector<std::string> scratch;
};

TEST_F(ForestTest, TheDemoForestStandsOnTheGroundInBlocks)
{
    ASSERT_TRUE(terrain().isValid());
    loadDemoForest();
    const std::vector<CTreeInstance*>& trees = forest().getTreeInstances();
    // Later tests lean on this size too: the batching test takes the first 300 trees without
    // checking.
    ASSERT_GE(trees.size(), 2000u);
    EXPECT_EQ(forest().getCoreNames(), (std::vector<std::string>{"oak", "pine", "hazel"}));
    EXPECT_EQ(forest().getDataPath(), "data/forest/");
    for (const CTreeInstance* tree : trees) {
        // Asking for the ground under the tree's own position must give back its height, so the y
        // in the tree file does not decide where a tree stands.
        const TPoint ground = terrain().getGroundPoint(tree->get_position());
        ASSERT_FLOAT_EQ(tree->get_position().y, ground.y);
        // The grey of the ground's light under the tree, read before the
        // trees' shadows darkened the light map.
        const uint32_t colour = tree->getColour();
        const int grey = int(colour & 0xFF);
        // Multiplying by 0x010101 copies the grey byte into red, green and blue: 100 is 0x64 and
        // gives 0xFF646464. Equality therefore proves that the colour is a pure grey with full
        // alpha.
        ASSERT_EQ(colour, 0xFF000000u | uint32_t(grey) * 0x010101u);
        ASSERT_GE(grey, terrain().getLightAt(tree->get_position()));
        ASSERT_GE(grey, 64);
    }
    // Every block's run holds exactly the trees that stand in it.
    const std::vector<CForest::TBlockRun>& blocks = forest().getBlocks();
    // Blocks without trees have a run as well, with a count of zero, so a block's index can be
    // used directly in this list.
    ASSERT_EQ(blocks.size(), size_t(terrain().getNumCells() * terrain().getNumCells()));
    size_t covered = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        // A tree stands in one block only, so runs that pass the check below cannot share a tree.
        // When their counts then add up to the number of trees, each tree lies in exactly one run.
        covered += size_t(blocks[b].count);
        for (int i = blocks[b].first; i < blocks[b].first + blocks[b].count; ++i)
            ASSERT_EQ(terrain().getBlockIndex(trees[size_t(i)]->get_position()), int(b));
    }
    EXPECT_EQ(covered, trees.size());
    // Oaks take the core and its two clones in turn, in file order.
    const CCoreTree* oak = forest().findCore("oak");
    ASSERT_EQ(oak->getClones().size(), 2u);
    // Asking for a core by name also returns the trees that stand on its clones, which the check
    // below depends on.
    const std::vector<CTreeInstance*> oaks = forest().getInstancesOfCore("oak");
    ASSERT_GE(oaks.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // Tree 0 takes the core, tree 1 clone 0, tree 2 clone 1, and tree 3 the core again. For
        // tree 5, 5 % 3 is 2, which gives clone 1.
        const CCoreTree* expected = i % 3 == 0 ? oak : oak->getClones()[i % 3 - 1];
        EXPECT_EQ(oaks[i]->getCore(), expected) << i;
    }
    // Billboards: one record per tree, tiles of the atlas assigned.
    ASSERT_NE(forest().getBillboards(), nullptr);
    EXPECT_NE(forest().getAtlas(), nullptr);
    // No frame has been drawn yet, so the billboard still has its full alpha; drawing distant
    // blocks later sets it to 128.
    EXPECT_EQ(oaks[0]->getBillboard().alpha, 255.0f);
    EXPECT_GT(oaks[0]->getBillboard().height, 5.0f);
}

TEST_F(ForestTest, SavedForestReadsBackTheSame)
{
    loadDemoForest();
    const size_t count = forest().getTreeInstances().size();
    // The empty files only register both paths for cleanup; save writes over them.
    const std::string first = writeScratch("data/test_forest_saved_once.xml", "");
    const std::string second = writeScratch("data/test_forest_saved_twice.xml", "");
    // Written beside the old file and renamed over it: a link to the old
    // file keeps the old text.
    writeScratch(first, "old");
    const std::string held = "data/test_forest_held.xml";
    scratch.push_back(held);
    // A hard link names the same stored file. Overwriting in place would change the text seen
    // through both names, while a rename gives only the first name to the new file.
    std::filesystem::create_hard_link(first, held);
    forest().save(first);
    EXPECT_EQ(readText(held), "old");
    // The temporary file has to be gone, which shows that it was renamed and not copied.
    EXPECT_FALSE(std::filesystem::exists(first + ".tmp"));
    const std::string text = readText(first);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The data path is written without the closing slash that getDataPath returns.
    EXPECT_EQ(text.rfind("<forest data_path=\"data/forest\" near_lod_limit=\"12\" far_lod_limit=\"60\"", 0), 0u);
    // The closing tag is 9 characters long and must be the very end of the text, with no newline
    // after it.
    EXPECT_EQ(text.substr(text.size() - 9), "</forest>");
    forest().load(first);
    EXPECT_EQ(forest().getTreeInstances().size(), count);
    forest().save(second);
    // Saving, loading and saving again must give the same bytes, so a field that is dropped or
    // rounded differently on the way shows up here without being named.
    EXPECT_EQ(readText(second), text);
    // Within each block the trees come sorted by their core's name.
    const auto& trees = forest().getTreeInstances();
    // Starting at the second tree of a run gives every comparison a predecessor in the same block,
    // and skips runs of none or one. The order across blocks is not checked.
    for (const CForest::TBlockRun& run : forest().getBlocks())
        for (int i = run.first + 1; i < run.first + run.count; ++i)
            ASSERT_LE(trees[size_t(i - 1)]->get_core_name(), trees[size_t(i)]->get_core_name());
}

// The view draws each block's run of the forest's trees: a save leaves the
// trees where the runs find them, so none vanishes from the view.
TEST_F(ForestTest, SavingKeepsEveryBlocksRunOnItsTrees)
{
    loadDemoForest();
    // A copy of the pointers, not a reference: a reference would follow any reordering done by
    // save and the comparison would then say nothing.
    const std::vector<CTreeInstance*> before = forest().getTreeInstances();
    forest().save(writeScratch("data/test_forest_saved_for_view.xml", ""));
    // Compares pointers, so the same tree objects must still stand at the same indices.
    EXPECT_EQ(forest().getTreeInstances(), before);
    const std::vector<CTreeInstance*>& trees = forest().getTreeInstances();
    for (size_t b = 0; b < forest().getBlocks().size(); ++b) {
        const CForest::TBlockRun& run = forest().getBlocks()[b];
        for (int i = run.first; i < run.first + run.count; ++i)
            ASSERT_EQ(terrain().getBlockIndex(trees[size_t(i)]->get_position()), int(b)) << "tree " << i;
    }
}

TEST_F(ForestTest, BadTreesAndBlocksAreLeftOutWithAWarning)
{
    // Only two trees should survive: the first oak of block 0 and the oak of block 1. The others
    // name an undefined or refused core, or stand in a block that is out of range or repeated. The
    // counts in the root element are absurd on purpose and must not affect what is read, while the
    // definitions add an enormous size, a name that climbs out of its folder and a missing tree
    // file.
    const std::string file = writeScratch("data/test_forest_bad.xml",
        "<forest data_path=\"data/forest\" cores_count=\"999999999\" instances_count=\"-5\">"
        "<tree_def name=\"oak\" spt_file=\"oak.vtree\" leaf_texture=\"leaves.tga\" clones=\"1\" size=\"12\"/>"
        "<tree_def name=\"giant\" spt_file=\"oak.vtree\" size=\"1e30\"/>"
        "<tree_def name=\"../oak\" spt_file=\"oak.vtree\"/>"
        "<tree_def name=\"nothing\" spt_file=\"missing.vtree\"/>"
        "<block id=\"0\"><tree type=\"oak\" position=\"-250 0 -250\"/><tree type=\"elm\" position=\"-250 0 -240\"/>"
        "<tree type=\"nothing\" position=\"-240 0 -250\"/></block>"
        "<block id=\"256\"><tree type=\"oak\" position=\"250 0 250\"/></block>"
        "<block id=\"-1\"><tree type=\"oak\" position=\"250 0 250\"/></block>"
        "<block id=\"0\"><tree type=\"oak\" position=\"-250 0 -250\"/></block>"
        "<block id=\"1\"><tree type=\"oak\" position=\"-250 0 -210\" offset=\"-0.5\"/></block>"
        "</forest>");
    // The recorder has to exist before the load, since the warnings are raised while the file is
    // read.
    CWarningRecorder warnings;
    forest().load(file);
    EXPECT_EQ(forest().getCoreNames(), std::vector<std::string>{"oak"});
    ASSERT_EQ(forest().getTreeInstances().size(), 2u);
    // Trees are listed block by block, so index 1 is the tree of block 1, the one that gives an
    // offset.
    EXPECT_FLOAT_EQ(forest().getTreeInstances()[1]->getHeightOffset(), -0.5f);
    EXPECT_TRUE(warnings.any("CCoreTree named elm is not defined!"));
    // Refusing a definition also loses the trees that use it: "nothing" is in the file but did not
    // become a core.
    EXPECT_TRUE(warnings.any("CCoreTree named nothing is not defined!"));
    EXPECT_TRUE(warnings.any("block id 256 is not a block of the terrain"));
    EXPECT_TRUE(warnings.any("block id -1 is not a block of the terrain"));
    EXPECT_TRUE(warnings.any("block 0 is given twice"));
    EXPECT_TRUE(warnings.any("SpeedTreeRT Error"));
    EXPECT_TRUE(warnings.any("tree 'giant' refused"));
    // A count of 1 shows that the second block 0 was dropped whole and its oak not added to the
    // first one's.
    EXPECT_EQ(forest().getBlocks()[0].count, 1);
    EXPECT_EQ(forest().getBlocks()[1].count, 1);
}

TEST_F(ForestTest, ADamagedCacheFallsBackToTheTreeFileAndIsMadeAgain)
{
    // A folder of its own keeps the test away from the demo oak's files. It is listed as scratch
    // as a whole, so everything made inside it goes with it.
    const std::string folder = "data/forest/cache_test/";
    scratch.push_back(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"oak.vtree", "bark.tga", "leaves.tga"})
        std::filesystem::copy_file(std::string("data/forest/oak/") + name, folder + name);
    writeScratch(folder + "oak.tree", "COMP\x10\0\0\0garbage");
    // Holds on to the damaged file under a second name, to tell a rename from an overwrite further
    // down.
    std::filesystem::create_hard_link(folder + "oak.tree", folder + "held.tree");
    const std::string damaged = readText(folder + "oak.tree");
    TRenderContext& renderContext = *CEngine::instance()->getRenderContext();
    // The arguments come in the order of the attributes that writeDefinition prints below: name,
    // category, tree file, leaf texture, clones, size, variance and collision factor.
    CCoreTree core("cache_test", "broadleaf", "oak.vtree", "leaves.tga", 0, 12.0f, 0.0f, 1.0f);
    CWarningRecorder warnings;
    // A damaged cache costs only a warning, because the core can still be built from the tree file
    // beside it.
    ASSERT_TRUE(core.load(folder, renderContext));
    EXPECT_TRUE(warnings.any("is damaged; reading the tree file"));
    // Writing the definition makes the damaged cache again from the tree file.
    std::ostringstream line;
    // Produces the XML line and, as a side effect, writes a new cache into the folder.
    core.writeDefinition(line, folder);
    EXPECT_EQ(line.str(), "<tree_def name=\"cache_test\" category=\"broadleaf\" spt_file=\"oak.vtree\" "
                          "leaf_texture=\"leaves.tga\" clones=\"0\" size=\"12\" variance=\"0\" collision_factor=\"1\" />\n");
    EXPECT_NE(readText(folder + "oak.tree"), damaged);
    EXPECT_EQ(readText(folder + "held.tree"), damaged) << "the cache is written beside the damaged one and renamed over it";
    EXPECT_FALSE(std::filesystem::exists(folder + "oak.tree.tmp"));
    core.unload();
    // With the tree file gone, the second load can succeed only if the cache written above is
    // complete.
    std::filesystem::remove(folder + "oak.vtree");
    // The first load's warning contains the word "damaged" as well and would fail the last check
    // if it stayed recorded.
    warnings.clear();
    ASSERT_TRUE(core.load(folder, renderContext)) << "the cache alone is enough";
    EXPECT_FALSE(warnings.any("damaged"));
}

TEST_F(ForestTest, ATreeKeepsUnitsOutOfItsTrunk)
{
    loadDemoForest();
    CTreeInstance* oak = forest().getInstancesOfCore("oak").front();
    const float radius = oak->get_radius();
    ASSERT_GT(radius, 0.2f);
    EXPECT_NEAR(radius, forest().findCore("oak")->getCollisionRadius(), 1e-6f);
    EXPECT_EQ(forest().getInstancesOfCore("hazel").front()->get_radius(), 0.0f) << "bushes do not block";
    const TPoint at = oak->get_position();
    // The two radii just meet here: the point is 0.5 wide and its centre lies 0.5 beyond the
    // trunk's edge. Standing 5 units higher makes no difference. Another 0.01 outwards, in the
    // next check, is clear of the trunk.
    EXPECT_TRUE(oak->containsPoint(at + TPoint(radius + 0.5f, 5.0f, 0.0f), 0.5f)) << "touching counts";
    EXPECT_FALSE(oak->containsPoint(at + TPoint(radius + 0.51f, 0.0f, 0.0f), 0.5f));
    CSpatialElem unit;
    unit.set_position(at + TPoint(0.1f, 2.0f, 0.0f));
    // The unit starts 0.1 to the +x side, so it leaves in that direction, until the gap between
    // centres is both radii plus 0.01. Its height is also reset from 2 units up to the foot of the
    // tree.
    EXPECT_TRUE(oak->pushOut(unit));
    EXPECT_NEAR(unit.get_position().x - at.x, unit.get_radius() + radius + 0.01f, 1e-4f);
    EXPECT_FLOAT_EQ(unit.get_position().y, at.y);
    TCollisionHit hit;
    EXPECT_TRUE(oak->findRoute(at + TPoint(-5.0f, 0.0f, 0.1f), at + TPoint(5.0f, 0.0f, 0.1f), hit));
    // The hit has to lie on the side the move came from. The path runs 0.1 beside the centre and
    // meets the round trunk slightly later than the full radius, which the 0.2 of slack allows
    // for.
    EXPECT_LT(hit.point.x, at.x - radius + 0.2f);
    EXPECT_FALSE(oak->findRoute(at + TPoint(-5.0f, 0.0f, 0.1f), at + TPoint(-1.0f, 0.0f, 0.1f), hit))
        << "the move ends before the trunk's centre line";
    CVolAABBox box;
    oak->getBox(box);
    // The collision box is as wide as the trunk, not the crown, so units can walk under the
    // branches.
    EXPECT_FLOAT_EQ(box.max.x - box.min.x, 2.0f * radius);
    const CSpatialElem* picked = forest().pick(at + TPoint(0.0f, 100.0f, 0.0f), TPoint(0.0f, -200.0f, 0.0f));
    ASSERT_NE(picked, nullptr);
    // Another tree's crown may reach over this spot and be met first, so the test asks only that
    // the picked tree's box covers it. The cast holds because the forest hands out its own trees.
    EXPECT_TRUE(static_cast<const CTreeInstance*>(picked)->getWorldBox().containsXZ(at));
    EXPECT_EQ(forest().pick(TPoint(-10.0f, 300.0f, 5.0f), TPoint(0.0f, -400.0f, 0.0f)), nullptr) << "the battle field";
}

TEST_F(ForestTest, TheForestShowsNearAndThinsIntoBillboardsFar)
{
    loadDemoForest();
    const CTreeInstance* oak = forest().getInstancesOfCore("oak").front();
    const TPoint at = oak->get_position();
    const TPoint eye = at + TPoint(0.0f, 6.0f, -25.0f);
    // Taken from the same eye as the next picture, so that every difference between the two comes
    // from the trees.
    const TPicture bare = showForest(eye, at + TPoint(0.0f, 6.0f, 0.0f), false);
    const TPicture near = showForest(eye, at + TPoint(0.0f, 6.0f, 0.0f), true);
    const TRenderStats& frame = context->stats[0];
    // The statistics belong to the latest frame, so they are read before the far pictures are
    // drawn.
    EXPECT_GT(frame.counters[4], 0) << "trees drawn in 3D";
    const TPicture farBare = showForest(TPoint(0.0f, 140.0f, -360.0f), TPoint(0.0f, 0.0f, 60.0f), false);
    const TPicture far = showForest(TPoint(0.0f, 140.0f, -360.0f), TPoint(0.0f, 0.0f, 60.0f), true);
    // These counters are from the far view with trees, which is why that picture is taken after
    // its bare one.
    EXPECT_GT(context->stats[0].counters[6], 200) << "distant trees drawn as billboards";
    int billboardOnly = 0;
    // The value 128 is matched exactly because it marks a billboard that stands alone, with no 3D
    // tree fading behind it.
    for (const CTreeInstance* tree : forest().getTreeInstances())
        billboardOnly += tree->getBillboard().alpha == 128.0f ? 1 : 0;
    EXPECT_GT(billboardOnly, 0) << "blocks of the distant band show billboards only";
    writePicture("screenshots/demo_forest_near.tga", near.width, near.pixels);
    writePicture("screenshots/demo_forest_far.tga", far.width, far.pixels);
    const int total = int(near.pixels.size());
    // From near by the trees must change more than a twentieth of the picture, from far off more
    // than a fiftieth.
    EXPECT_GT(countChanged(bare, near), total / 20);
    EXPECT_GT(countChanged(farBare, far), total / 50);
}

TEST_F(ForestTest, FrondsDrawInTheLeavesCallsAndThinWithThem)
{
    loadDemoForest();
    CTreeInstance* pine = forest().getInstancesOfCore("pine").front();
    CCoreTree& core = *pine->getCore();
    // The cases below use frond LODs 0 and 2. They would prove little if both drew the same
    // triangles or the thinner one drew none.
    ASSERT_GT(core.getFrondLodIndexCount(0), core.getFrondLodIndexCount(2));
    ASSERT_GT(core.getFrondLodIndexCount(2), 0);
    TRenderContext& renderContext = *CEngine::instance()->getRenderContext();
    platform::Direct3DDevice9& device = *renderContext.device;
    // The leaves are drawn here without the forest's own pass, so the test has to set their shader
    // itself.
    CEngine::instance()->getShaders()->setShader(CCoreTree::kLeafShader);
    struct TCase {
        float lod;
        bool fronds;
        int frondLod;
    };
    // Full detail is drawn with and without fronds, then thinned to LOD 2, then at level 0, where
    // LOD -1 means that neither leaves nor fronds are drawn.
    const TCase cases[] = {{1.0f, true, 0}, {1.0f, false, 0}, {0.2f, true, 2}, {0.0f, true, -1}};
    for (const TCase& c : cases) {
        pine->setLodLevel(c.lod);
        renderContext.r_forest_fronds = c.fronds;
        // The level goes onto the instance first and the instance is made current after it; only
        // then does the core's geometry describe this case.
        core.setCurrentInstance(pine);
        TTreeGeometry geometry;
        core.getTree()->getGeometry(geometry);
        EXPECT_EQ(geometry.frondLod, c.frondLod) << c.lod;
        // Three indices make a triangle. In the last case the count is asked for LOD -1 and has to
        // come back as none.
        const int fronds = c.fronds ? core.getFrondLodIndexCount(c.frondLod) / 3 : 0;
        // Each leaf is a card of two triangles.
        const int leaves = 2 * geometry.leaves[0].leafCount;
        const UINT64 before = device.drawCallCount();
        core.beginLeaves();
        EXPECT_EQ(core.renderLeaves(), fronds + leaves) << c.lod << " " << c.fronds;
        // Fronds and leaves share one draw call, so turning the fronds off changes the triangles
        // but not the number of calls. At LOD -1 there must be no call at all.
        EXPECT_EQ(device.drawCallCount() - before, UINT64(c.frondLod >= 0 ? 1 : 0)) << "one call for both";
        TTreeRenderStatistics statistics;
        core.addRenderStatistics(statistics);
        EXPECT_EQ(statistics.trees, 1);
        if (c.frondLod >= 0) {
            // The statistics are lists indexed by LOD that grow as far as needed: LOD 2 makes a
            // list of three entries.
            ASSERT_EQ(statistics.frondTriangles.size(), size_t(c.frondLod + 1));
            // This holds for the case with fronds switched off too: the statistics report the
            // LOD's triangles, whatever the switch says.
            EXPECT_EQ(statistics.frondTriangles[size_t(c.frondLod)], core.getFrondLodIndexCount(c.frondLod) / 3);
            EXPECT_EQ(statistics.leafTriangles[size_t(c.frondLod)], leaves);
        } else
            EXPECT_TRUE(statistics.frondInstances.empty());
    }
    CShaderManager::unsetShaders();
    // The switch lives in the shared render context and would otherwise stay as the last case left
    // it.
    renderContext.r_forest_fronds = true;
    // The fronds show: the pine near by loses pixels without them.
    const TPoint at = pine->get_position();
    const TPoint eye = at + TPoint(-8.0f, 14.0f, -40.0f);
    const TPicture with = showForest(eye, at + TPoint(0.0f, 7.0f, 0.0f), true);
    renderContext.r_forest_fronds = false;
    const TPicture without = showForest(eye, at + TPoint(0.0f, 7.0f, 0.0f), true);
    renderContext.r_forest_fronds = true;
    writePicture("screenshots/demo_forest_pine_fronds.tga", with.width, with.pixels);
    writePicture("screenshots/demo_forest_pine_no_fronds.tga", without.width, without.pixels);
    // One pixel in a hundred has to change, enough to show that the fronds are visible and not
    // merely counted.
    EXPECT_GT(countChanged(with, without), int(with.pixels.size()) / 100);
}

// The pixels a drawing changed against the bare picture.
std::vector<bool> coverage(const TPicture& bare, const TPicture& drawn)
{
    // Uses the same tolerance as countChanged, but keeps which pixels changed, so that two shapes
    // can be laid over each other.
    std::vector<bool> mask(bare.pixels.size());
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = !nearColour(bare.pixels[i], drawn.pixels[i], 6);
    return mask;
}

// Shared pixels over the pixels of either; `mirrorColumn` >= 0 mirrors b
// about that column first.
double overlap(const std::vector<bool>& a, const std::vector<bool>& b, unsigned width, int mirrorColumn)
{
    // A result of 1 means identical shapes and 0 means no shared pixel. With 3 pixels shared out
    // of 4 covered by either mask, the result is 0.75.
    int both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int x = int(i % width), y = int(i / width);
        // Mirroring about column 320 sends column 300 to 340. Column 0 goes to 640, outside a
        // picture 640 wide, so the next line checks the range and counts such pixels as not
        // covered.
        const int bx = mirrorColumn >= 0 ? 2 * mirrorColumn - x : x;
        const bool inB = bx >= 0 && bx < int(width) && b[size_t(y) * width + size_t(bx)];
        both += a[i] && inB ? 1 : 0;
        either += a[i] || inB ? 1 : 0;
    }
    // Two empty masks give 0 instead of a division by zero.
    return either ? double(both) / double(either) : 0.0;
}

TEST_F(ForestTest, ABillboardShowsItsTreeAsItStands)
{
    // One oak, near enough to stand in 3D; its first billboard image shows
    // it seen along +z.
    const TPoint foot = terrain().getGroundPoint(TPoint(-150.0f, 0.0f, 120.0f));
    // The near limit of 100 keeps the tree in full 3D at the viewing distance used below, and
    // having no clones leaves a single shape. The block id is computed from the position, so the
    // tree is listed in the block it stands in; its height of 0 is replaced by the ground's.
    std::ostringstream text;
    text << "<forest data_path=\"data/forest\" near_lod_limit=\"100\" far_lod_limit=\"200\">"
         << "<tree_def name=\"oak\" spt_file=\"oak.vtree\" leaf_texture=\"leaves.tga\" clones=\"0\" size=\"13\"/>"
         << "<block id=\"" << terrain().getBlockIndex(foot) << "\"><tree type=\"oak\" position=\"" << foot.x << " 0 "
         << foot.z << "\"/></block></forest>";
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    const std::string file =
        writeScratch("data/test_forest_one_oak_" + std::to_string(getpid()) + ".xml", text.str());
    forest().load(file);
    ASSERT_EQ(forest().getTreeInstances().size(), 1u);
    CTreeInstance& oak = *forest().getTreeInstances()[0];
    ASSERT_NE(forest().getAtlas(), nullptr);
    const float middle = oak.getBillboard().height * 0.5f;
    // The camera looks at the tree's middle, which puts the tree on the centre column that the
    // mirror check turns about. For a billboard 13 high, the middle is 6.5 up and the eye 58.5
    // away.
    const TPoint at = oak.get_position() + TPoint(0.0f, middle, 0.0f);
    // Far enough for the perspective to leave the crown's depth out.
    const TPoint eye = at + TPoint(0.0f, 0.0f, -9.0f * middle);
    TRenderContext& renderContext = *CEngine::instance()->getRenderContext();
    // Switched off so that this picture holds the 3D tree alone, then on again for the billboard.
    renderContext.r_forest_billboards = false;
    const TPicture bare = showForest(eye, at, false);
    const TPicture standing = showForest(eye, at, true);
    renderContext.r_forest_billboards = true;
    camera.lookAt(eye, at);
    // Draws the billboard directly instead of through renderTrees, which would show the 3D tree at
    // this distance. The atlas is set first, append queues the one record and render draws the
    // queue.
    const TPicture billboard = show([&](TRenderContext& c) {
        c.camera = &camera;
        camera.apply(c, false);
        clearTargetAndDepth(0xFF87A8D0);
        CEngine::instance()->renderTerrain();
        forest().getAtlas()->set(0);
        forest().getBillboards()->append(oak.getBillboard());
        forest().getBillboards()->render(c);
    });
    writePicture("screenshots/demo_forest_oak_3d.tga", standing.width, standing.pixels);
    writePicture("screenshots/demo_forest_oak_billboard.tga", billboard.width, billboard.pixels);
    const std::vector<bool> tree = coverage(bare, standing), image = coverage(bare, billboard);
    // A tree that covers almost nothing would make the comparison of shapes meaningless.
    EXPECT_GT(std::count(tree.begin(), tree.end(), true), int(tree.size()) / 100);
    const double same = overlap(tree, image, width, -1);
    EXPECT_GT(same, 0.75) << "the billboard covers the tree";
    // The oak is not symmetric, so an image drawn the wrong way round would fit better when
    // mirrored. The 0.05 keeps a near tie from passing.
    EXPECT_GT(same, overlap(tree, image, width, int(width) / 2) + 0.05) << "and is not its mirror image";
}

// The trees of every block the terrain showed are drawn as one list, nearest
// first, so that near crowns hide the leaves behind them from the start.
TEST_F(ForestTest, TreesOfAllShownBlocksAreDrawnNearestFirst)
{
    loadDemoForest();
    const TPoint at = terrain().getGroundPoint(TPoint(-150.0f, 0.0f, 120.0f));
    const TPoint eye = at + TPoint(0.0f, 45.0f, -60.0f);
    // The picture itself is not used; drawing it fills the list of trees and the counters checked
    // below.
    showForest(eye, at, true);
    const std::vector<CTreeInstance*>& drawn = forest().getTreesDrawnIn3D();
    ASSERT_GT(drawn.size(), 20u);
    // Trees beyond the far limit are listed but show only their billboards;
    // nearest first, the ones drawn in 3D lead the list.
    const size_t in3D = size_t(
        std::count_if(drawn.begin(), drawn.end(), [](const CTreeInstance* tree) { return tree->getLodLevel() > 0.0f; }));
    ASSERT_GT(in3D, 10u);
    EXPECT_EQ(size_t(context->stats[0].counters[4]), in3D) << "each tree counted once, by its branches";
    std::set<int> blocks;
    for (size_t i = 0; i < drawn.size(); ++i) {
        blocks.insert(terrain().getBlockIndex(drawn[i]->get_position()));
        // True for the first in3D entries and false for the rest, so no tree that shows only its
        // billboard may stand between trees drawn in 3D.
        ASSERT_EQ(drawn[i]->getLodLevel() > 0.0f, i < in3D) << i;
        if (i > 0) {
            // Squared distances sort the same way as distances, and equal ones may come in either
            // order.
            ASSERT_LE(eye.squaredDistance(drawn[i - 1]->get_position()), eye.squaredDistance(drawn[i]->get_position()))
                << i;
        }
    }
    // Without several blocks in view, sorting each block on its own could pass the test as well.
    EXPECT_GE(blocks.size(), 3u) << "the view crosses several blocks";
}

TEST_F(ForestTest, BillboardsDrawInBatchesOfTheConstantsRoom)
{
    loadDemoForest();
    ForestBillboards* billboards = forest().getBillboards();
    ASSERT_NE(billboards, nullptr);
    TRenderContext& renderContext = *CEngine::instance()->getRenderContext();
    platform::Direct3DDevice9& device = *renderContext.device;
    camera.lookAt(TPoint(0.0f, 50.0f, -100.0f), TPoint());
    renderContext.camera = &camera;
    const int perDraw = billboards->getMaxInstances();
    // Eight constants are set aside and each billboard takes two: 256 constants leave room for
    // (256 - 8) / 2 = 124, and 264 or more reach the cap of 128.
    EXPECT_EQ(perDraw, std::min(128, (CShaderManager::getMaxVertexShaderConstants() - 8) / 2));
    const UINT64 before = device.drawCallCount();
    EXPECT_EQ(billboards->render(renderContext), 0);
    EXPECT_EQ(device.drawCallCount(), before) << "nothing pending, nothing drawn";
    for (int i = 0; i < 300; ++i)
        billboards->append(forest().getTreeInstances()[size_t(i)]->getBillboard());
    EXPECT_EQ(billboards->render(renderContext), 300);
    // Rounds up to whole batches: with 124 per draw, 300 billboards need three calls, of 124, 124
    // and 52.
    EXPECT_EQ(device.drawCallCount() - before, UINT64((300 + perDraw - 1) / perDraw));
    // Rendering empties the queue, so the next frame does not draw these again.
    EXPECT_EQ(billboards->getPendingCount(), 0u);
}

TEST_F(ForestTest, SinkingIntoTheGroundFollowsItsLowestPointAround)
{
    CEngine& engine = *CEngine::instance();
    CSpatialElem flat;
    flat.set_position(TPoint(-10.0f, 0.0f, 5.0f));
    // Needs only the terrain, so it works before any forest is loaded. An element without a radius
    // has no ground around it to drop to.
    CForest::sinkIntoTerrain(flat);
    EXPECT_FLOAT_EQ(flat.getHeightOffset(), 0.0f) << "a point element on any ground";
    loadDemoForest();
    // The steepest-standing oak sinks by the drop of the ground within its radius.
    CTreeInstance* steepest = nullptr;
    // Starting at zero means that only an oak with lower ground beside it can be chosen.
    float drop = 0.0f;
    for (CTreeInstance* tree : forest().getInstancesOfCore("oak")) {
        const TPoint p = tree->get_position();
        const float r = tree->get_radius();
        // The centre is included, so the lowest height is at most the centre's and the drop cannot
        // be negative.
        float lowest = engine.getTerrainHeight(p);
        // Twelve points 30 degrees apart (0.5235988 radians) on the trunk's circle.
        for (int k = 0; k < 12; ++k)
            lowest = std::min(lowest, engine.getTerrainHeight(p + TPoint(r * std::cos(float(k) * 0.5235988f), 0.0f,
                                                                       r * std::sin(float(k) * 0.5235988f))));
        if (engine.getTerrainHeight(p) - lowest > drop) {
            drop = engine.getTerrainHeight(p) - lowest;
            steepest = tree;
        }
    }
    ASSERT_NE(steepest, nullptr);
    CForest::sinkIntoTerrain(*steepest);
    // The offset is the drop with its sign turned: ground at 10 in the centre and 9.7 at its
    // lowest gives -0.3. Hollows between the twelve points are not looked for.
    EXPECT_NEAR(steepest->getHeightOffset(), -drop, 1e-4f);
    EXPECT_LT(steepest->getHeightOffset(), 0.0f);
}

TEST(ForestBillboardsLayout, AtlasTilesAndBatches)
{
    struct TCase {
        int images, columns, rows, side;
    };
    // The grid is as near square as the count allows: 5 images take 3 columns and 2 rows. Up to 4
    // columns a tile is 128 wide, so 10 images give a side of 512. Five columns would need 640,
    // and the expected 320 means tiles of 64.
    for (const TCase& c : {TCase{1, 1, 1, 128}, TCase{5, 3, 2, 384}, TCase{10, 4, 3, 512}, TCase{17, 5, 4, 320}}) {
        const TBillboardAtlasLayout layout = ForestBillboards::computeLayout(c.images);
        EXPECT_EQ(layout.columns, c.columns) << c.images;
        EXPECT_EQ(layout.rows, c.rows) << c.images;
        EXPECT_EQ(layout.side, c.side) << c.images;
    }
    ForestBillboards collector;
    collector.setFirstConstantIndex(ForestBillboards::kFirstConstant);
    collector.setMaxInstances(ForestBillboards::kMaxInstances, 1, 256);
    // With 256 constants the room decides and not the cap, by the same sum as in the batch test.
    EXPECT_EQ(collector.getMaxInstances(), 124);
}

TEST(ForestBillboardsLayout, ImageMarginsCropTransparentColumns)
{
    // Builds a 128 x 16 image whose alpha byte, the fourth of each pixel, is opaque except for the
    // given number of columns at either side. With 64 clear columns nothing opaque is left.
    auto image = [](int clearColumns) {
        std::vector<uint8_t> pixels(128 * 16 * 4, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = clearColumns; x < 128 - clearColumns; ++x)
                pixels[(size_t(y) * 128 + size_t(x)) * 4 + 3] = 255;
        return pixels;
    };
    EXPECT_FLOAT_EQ(ForestBillboards::measureImageMargin(image(0).data(), 128, 16), 1.0f / 128.0f);
    // One clear column is kept beside the opaque part, so 20 clear columns give a margin of 19
    // texels. An image opaque up to its edge still gets a margin of one texel.
    EXPECT_FLOAT_EQ(ForestBillboards::measureImageMargin(image(20).data(), 128, 16), 19.0f / 128.0f);
    EXPECT_FLOAT_EQ(ForestBillboards::measureImageMargin(image(64).data(), 128, 16), 0.0f) << "nothing opaque";
}

} // namespace
