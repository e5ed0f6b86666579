// The demo level's static meshes in the running game: the village that its
// staticMeshes.xml places, the base document's sky dome, cursor and rock,
// and a picture of the village with its lightmaps. The frames are also
// written under screenshots/ for a look.

#include <filesystem>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"
#include "engine/test_fonts_screen.h"
#include "game/waypoints/PolygonShape.h"
#include "staticmeshes/OneByOneMeshes.h"

namespace {

// The closing slash matters: a file name is appended directly to this path further down.
const char kDemoLevel[] = "data/Levels/demo/";
const char kBaseDocument[] = "data/base/staticMeshes.xml";

class DemoMeshesTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal assertion inside ScreenTest::SetUp only leaves that function, so the failure has
        // to be looked up here before the engine is used.
        if (HasFatalFailure())
            return;
        meshes = CEngine::instance()->getStaticMeshes();
        ASSERT_TRUE(meshes->load(kBaseDocument));
        CEngine::instance()->loadLevelEnvironment(kDemoLevel);
        // Both sizes are cast before the division, which keeps the aspect ratio a fraction even if
        // they are whole numbers.
        camera.setProjection(0.9f, float(width) / float(height), 0.5f, 1000.0f);
        std::filesystem::create_directories("screenshots");
    }

    // Undoes SetUp in reverse: the level environment goes first, then the meshes, and the base
    // class's screen last, since the engine calls before it still need the running engine.
    void TearDown() override
    {
        CEngine::instance()->unloadLevelEnvironment();
        meshes->unloadMeshes(1);
        ScreenTest::TearDown();
    }

    // Draws the groups in rising order, so meshes that an effect moves to group 2 are painted
    // after those of groups 0 and 1. The clear colour doubles as the mark of an uncovered pixel
    // when a test counts how much of the view is filled. The camera keeps this view after the
    // call.
    TPicture showVillage(const TPoint& eye, const TPoint& target)
    {
        camera.lookAt(eye, target);
        return show([&](TRenderContext& renderContext) {
            camera.apply(renderContext, false);
            setRenderMode(renderContext, 0);
            clearTargetAndDepth(0xFF8090A0);
            for (int group = 0; group < StaticMeshManager::kGroups; ++group)
                meshes->renderGroup(renderContext, group);
        });
    }

    // Borrowed from the engine and not deleted here; the tests change the same manager that the
    // engine draws with.
    StaticMeshManager* meshes = nullptr;
    CCamera camera;
};

TEST_F(DemoMeshesTest, TheVillageAndTheBaseMeshesLoad)
{
    // A lower bound rather than an exact count, so scenery can be added to the demo without
    // touching the test.
    EXPECT_GE(meshes->getInstanceCount(), 200);
    for (const char* core : {"sky", "cursor_1", "unit_selected", "rock", "house", "barn", "wall", "wall_corner", "crate"})
        EXPECT_TRUE(meshes->hasMesh(core)) << core;
    EXPECT_FALSE(warned("Can't")) << "every mesh and texture of the demo loads";
    const StaticMesh& house = *meshes->getCore("house");
    EXPECT_EQ(house.getLightmapCount(), 3) << "house_lm.tga, house_lm01.tga and house_lm02.tga";
    EXPECT_EQ(meshes->getCore("rock")->getLODCount(), 2);
    EXPECT_EQ(meshes->getGroup(1).size(), 0u) << "the village has no blended meshes";
    EXPECT_TRUE(meshes->getCore("cursor_1")->use_alpha_blend);
}

TEST_F(DemoMeshesTest, InstanceNamesChooseTheHousesLightmaps)
{
    std::unique_ptr<CMeshInstance> house(meshes->createMeshInstance("house"));
    ASSERT_NE(house, nullptr);
    // The house has three lightmaps, 0 to 2. "house2" picks 2, while "house7" asks for one that
    // does not exist, falls back to 0 and is reported. A name without a number also gives 0, but
    // silently.
    const struct {
        const char* name;
        int lightmap;
        bool reported;
    } cases[] = {{"house2", 2, false}, {"house7", 0, true}, {"house", 0, false}, {"barn", 0, false},
                 {"house 1", 1, false}, {"house-3", 0, true}};
    for (const auto& c : cases) {
        // Without this, the warning raised for "house7" would still be found when the silent
        // "house" case is checked.
        warnings.clear();
        house->setName(c.name);
        EXPECT_EQ(house->getLightmapIndex(), c.lightmap) << c.name;
        EXPECT_EQ(warned("StaticMesh 'house' hasn't lightmap in index"), c.reported) << c.name;
    }
}

TEST_F(DemoMeshesTest, OutlinesBecomePlacedObstaclesAndTrianglesCollide)
{
    std::unique_ptr<CMeshInstance> house(meshes->createMeshInstance("house"));
    ASSERT_NE(house, nullptr);
    house->setName("house1");
    // The transform and the name are set before the shapes are made, because the shapes are
    // expected to carry both.
    house->setTransform(TPoint(10, 0, 0), float(M_PI / 2), 0, 0, 1.0f);
    std::vector<std::unique_ptr<CPolygonShape>> shapes;
    // The caller owns the returned shapes. They are wrapped at once, so the assertion on their
    // number can leave the test without leaking them.
    for (CPolygonShape* shape : house->createObstacleShapes())
        shapes.emplace_back(shape);
    ASSERT_EQ(shapes.size(), 2u) << "the footprint and the yard";
    EXPECT_FALSE(shapes[0]->isBlocking());
    EXPECT_TRUE(shapes[1]->isBotLimiter());
    EXPECT_TRUE(shapes[1]->isBlocking()) << "bot limiters block";
    EXPECT_EQ(shapes[0]->getName(), "house1");
    // Turned a quarter, the 6 x 5 footprint spans 5 along x and 6 along z.
    EXPECT_TRUE(shapes[0]->containsPoint(TPoint(12.4f, 0, 2.9f), 0.0f));
    // Centred on x = 10, a span of 5 ends at 12.5: 12.4 is inside and 13.0 outside. The z of 2.9
    // shows the turn, since an unturned depth of 5 would end at 2.5.
    EXPECT_FALSE(shapes[0]->containsPoint(TPoint(13.0f, 0, 0), 0.0f));

    std::unique_ptr<CMeshInstance> corner(meshes->createMeshInstance("wall_corner"));
    corner->setName("north_corner");
    std::vector<CPolygonShape*> cornerShapes = corner->createObstacleShapes();
    ASSERT_EQ(cornerShapes.size(), 1u);
    // Taken over only after the size check, which guarantees that element 0 exists.
    std::unique_ptr<CPolygonShape> concave(cornerShapes[0]);
    EXPECT_NE(dynamic_cast<ConcaveShape*>(concave.get()), nullptr) << "the L-shaped outline is concave";
    EXPECT_EQ(concave->getName(), "north_corner");

    // The house's collision triangles follow the instance.
    CollisionableMeshInstance* collision = house->getCollisionInstance();
    ASSERT_NE(collision, nullptr);
    TPoint hit;
    // The segment falls straight down through the house's position, from y = 10 to y = -1, and has
    // to report the topmost surface it meets. The second segment does the same at x = 0, where
    // triangles left untransformed at the origin would be struck.
    EXPECT_TRUE(collision->intersectSegment(TPoint(10, 10, 0), TPoint(10, -1, 0), &hit));
    EXPECT_NEAR(hit.y, 5.0f, 1e-3f) << "the ridge";
    EXPECT_FALSE(collision->intersectSegment(TPoint(0, 10, 0), TPoint(0, -1, 0)));
}

TEST_F(DemoMeshesTest, DistortionCoresDrawThroughTheirShaders)
{
    for (const char* effect : {"Distortion", "DistortionICE", "DistortionFresnel", "DistortionShield"}) {
        const CShader* shader = CEngine::instance()->getShaders()->getShader(effect);
        ASSERT_NE(shader, nullptr) << effect;
        // Fatal, because the next line uses vertexConstants without testing it again.
        ASSERT_TRUE(shader->vertexConstants && shader->vertexConstants->find("world_view_proj")) << effect;
        EXPECT_TRUE(shader->vertexConstants->find("camera_front") && shader->vertexConstants->find("texture_correction"));
        EXPECT_EQ(shader->getSamplerIndex("backbuffer"), 0) << effect;
    }
    EXPECT_FALSE(warned("Distortion")) << "every distortion shader builds";

    StaticMesh& rock = *meshes->getCore("rock");
    const TPicture plain = showVillage(TPoint(-95, 4, 0), TPoint(-80, 1, 0));
    // The effect is set on the core, which its instances share, so it changes which group they
    // belong to. The groups have to be rebuilt before the next picture, or the rocks would stay
    // sorted by their former effect.
    rock.setEffect("DistortionICE");
    meshes->rebuildGroups();
    EXPECT_FALSE(meshes->getGroup(2).empty()) << "the rocks are drawn last";
    const TPicture icy = showVillage(TPoint(-95, 4, 0), TPoint(-80, 1, 0));
    // Set back before the checks that follow, so that a failure among them cannot leave the shared
    // core with the ice effect.
    rock.setEffect("Normal");
    meshes->rebuildGroups();
    writePicture("screenshots/demo_ice_rocks.tga", icy.width, icy.pixels);
    int changed = 0;
    // Both pictures come from the same camera position, so pixels at equal coordinates can be
    // compared directly. A difference counts only when it exceeds the tolerance of 6, which keeps
    // rounding noise out of the total.
    for (unsigned y = 0; y < plain.height; ++y)
        for (unsigned x = 0; x < plain.width; ++x)
            changed += !nearColour(plain.at(x, y), icy.at(x, y), 6);
    EXPECT_GT(changed, 100) << "the rocks look different through the ice shader";
    EXPECT_FALSE(warned("assertion")) << "no drawing precondition was broken";
}

TEST_F(DemoMeshesTest, ALostDeviceTakesTheBuffersAndTheRestoreBringsThemBack)
{
    const TPicture before = showVillage(TPoint(-40, 48, 28), TPoint(-10, 35, 0));
    const StaticMesh& rock = *meshes->getCore("rock");
    meshes->release();
    EXPECT_FALSE(rock.hasDeviceBuffers());
    // The rock has two levels, so index 1 is its last. Each level holds buffers of its own and has
    // to be asked separately.
    EXPECT_FALSE(rock.getLOD(1)->hasDeviceBuffers()) << "levels of detail are released too";
    meshes->restore(*context);
    EXPECT_TRUE(rock.hasDeviceBuffers());
    EXPECT_TRUE(rock.getLOD(1)->hasDeviceBuffers());
    const TPicture after = showVillage(TPoint(-40, 48, 28), TPoint(-10, 35, 0));
    // Exact equality is possible because view, device and scene are the same; a buffer refilled
    // with other contents would show up here.
    EXPECT_EQ(before.pixels, after.pixels);
    EXPECT_FALSE(warned("assertion")) << "nobody held a released buffer";
}

// Each group's and batch's instances, by name, in drawing order; the
// batches of different cores in no particular order.
std::string describeGroups(StaticMeshManager& manager)
{
    // The manager's own document opens the text, so two managers whose instances differ are told
    // apart even where their groups happen to agree.
    std::ostringstream text;
    manager.writeDocument(text);
    for (int group = 0; group < StaticMeshManager::kGroups; ++group) {
        text << "group " << group << ":";
        for (const CMeshInstance* instance : manager.getGroup(group))
            text << " " << instance->getName();
        text << "\n";
    }
    // The set sorts the batch lines by their text, which makes the result independent of the order
    // in which a manager keeps its batches. Within one line the instances keep their order, so a
    // change there still shows.
    std::set<std::string> batches;
    for (const auto& batch : manager.getBatches()) {
        std::ostringstream line;
        for (const CMeshInstance* instance : batch->getInstances()) {
            // Several instances may share a name; the position tells them apart.
            const TPoint& at = instance->get_position();
            line << " " << instance->getName() << "@" << at.x << "," << at.y << "," << at.z;
        }
        batches.insert(line.str());
    }
    for (const std::string& batch : batches)
        text << "batch:" << batch << "\n";
    return text.str();
}

// The village's groups and batches are built once after its document is
// read: the level is the one that building them at every instance made.
TEST_F(DemoMeshesTest, GroupsBuiltOnceAfterTheDocumentAreThoseBuiltAtEveryInstance)
{
    // A second manager beside the engine's own. It reads the same two documents in the same order
    // as SetUp, and takes the terrain's light by an explicit call because the engine does not load
    // a level into it.
    COneByOneMeshes reference;
    reference.init(*context);
    ASSERT_TRUE(reference.load(kBaseDocument));
    ASSERT_TRUE(reference.load(std::string(kDemoLevel) + "staticMeshes.xml"));
    reference.adoptTerrainLight(*CEngine::instance()->getTerrain());
    const std::string expected = describeGroups(reference);
    // Guards against an empty comparison: two managers that had built no batches would also
    // describe themselves alike.
    EXPECT_GT(reference.getBatches().size(), 3u);
    EXPECT_EQ(describeGroups(*meshes), expected);

    const TPicture once = showVillage(TPoint(-40, 48, 28), TPoint(-10, 35, 0));
    // Repeats the drawing of showVillage with the reference's groups. It relies on the camera that
    // the call above has just aimed, so the two pictures must be taken in this order.
    const TPicture everyInstance = show([&](TRenderContext& renderContext) {
        camera.apply(renderContext, false);
        setRenderMode(renderContext, 0);
        clearTargetAndDepth(0xFF8090A0);
        for (int group = 0; group < StaticMeshManager::kGroups; ++group)
            reference.renderGroup(renderContext, group);
    });
    EXPECT_EQ(once.pixels, everyInstance.pixels);
}

// An instance placed after the level loaded, as an editor or a script
// places one, joins its core's batch before the next frame.
TEST_F(DemoMeshesTest, AnInstancePlacedLaterJoinsItsBatch)
{
    const StaticMesh* house = meshes->getCore("house");
    // Counts by core rather than by name, since an instance may be called anything. It asks the
    // manager afresh each time, so it can be used before and after the change.
    const auto batchedHouses = [&] {
        size_t count = 0;
        for (const auto& batch : meshes->getBatches())
            for (const CMeshInstance* instance : batch->getInstances())
                count += instance->getCore() == house;
        return count;
    };
    const size_t batches = meshes->getBatches().size();
    const size_t houses = batchedHouses();
    meshes->createInstance("house", TPoint(-20, 34, 0));
    EXPECT_EQ(batchedHouses(), houses + 1);
    // One more house but no more batches: the newcomer was added to an existing batch instead of
    // starting its own.
    EXPECT_EQ(meshes->getBatches().size(), batches);
}

TEST_F(DemoMeshesTest, TheVillageShowsWithItsLightmaps)
{
    const TPicture lit = showVillage(TPoint(-40, 48, 28), TPoint(-10, 35, 0));
    writePicture("screenshots/demo_village.tga", lit.width, lit.pixels);
    context->r_lightmaps = false;
    const TPicture unlit = showVillage(TPoint(-40, 48, 28), TPoint(-10, 35, 0));
    // Switched on again before anything is checked, because the context is shared with the drawing
    // that follows.
    context->r_lightmaps = true;
    writePicture("screenshots/demo_village_without_lightmaps.tga", unlit.width, unlit.pixels);

    int covered = 0, changed = 0;
    for (unsigned y = 0; y < lit.height; ++y) {
        for (unsigned x = 0; x < lit.width; ++x) {
            // Compared with the clear colour used by showVillage; the two values must stay equal,
            // or the empty background would count as covered.
            covered += !nearColour(lit.at(x, y), 0xFF8090A0, 2);
            changed += !nearColour(lit.at(x, y), unlit.at(x, y), 6);
        }
    }
    const unsigned pixels = lit.width * lit.height;
    // Of every 100 pixels, more than 25 must be covered and more than 5 must change with the
    // lightmaps.
    EXPECT_GT(covered, int(pixels / 4)) << "houses, walls and rocks fill the view";
    EXPECT_GT(changed, int(pixels / 20)) << "the lightmaps shade the houses";
}

} // namespace
