// Static mesh cores (submeshes, categories, effects, levels of detail, their
// element line) and mesh instances (transforms with flips, height offset,
// named points, levels of detail by distance, lightmap choice by name).

#include <sstream>
#include <string>

#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "game/waypoints/PolygonShape.h"
#include "math/MathAssertions.h"
#include "staticmeshes/test_mesh_support.h"

namespace {

// Writes small box meshes to the scratch folder, loads them into cores without a device, and
// checks what the core or an instance of it answers. Tests of cores share one member core and
// usually fill it through loadBox; tests of instances build on the derived fixture, whose SetUp
// loads a hut with a named point and an outline before handing the core to the instance. Messages
// gather in the inherited recorder, so a test that expects silence, or a message from one step,
// clears it first.
class StaticMeshTest : public MeshFolderTest {
protected:
    // A core loaded from a box file named `name`.
    StaticMesh& loadBox(const std::string& name, int lods = 0)
    {
        core.setName(name);
        EXPECT_TRUE(core.load(writeBox(name + ".imesh", lods), context));
        return core;
    }

    StaticMesh core;
};

TEST_F(StaticMeshTest, RecordsWithoutFacesAreKeptOutButKeepTheirIndices)
{
    TIMeshFile mesh;
    mesh.version = 2;
    TIMeshBody body = boxBody();
    // Three records: the box, two indices, the box again.
    body.subMeshes.push_back({1, 8, 2});
    // The third record starts at index 10, which is 8 for the box plus 2 for the short record. Its
    // material is 2, so a loader that renumbered the records it keeps would answer 1.
    body.subMeshes.push_back({2, 10, 8});
    body.indices.insert(body.indices.end(), {0, 1, 0, 1, 2, 3, 6, 7, 4, 5});
    body.textures = {"_EMPTY", "_EMPTY", "_EMPTY"};
    mesh.bodies.push_back(body);
    core.setName("tower");
    ASSERT_TRUE(core.load(writeMesh("tower.imesh", mesh), context));
    ASSERT_EQ(core.getSubMeshes().size(), 2u);
    EXPECT_EQ(core.getSubMeshes()[1].firstIndex, 10) << "the skipped record's indices still count";
    // A strip of n indices gives n - 2 triangles: 8 indices give 6 faces, and the 2 of the short
    // record give none.
    EXPECT_EQ(core.getSubMeshes()[1].facesCount, 6);
    EXPECT_EQ(core.getSubMeshes()[1].material, 2);
    // The message counts materials from one, so record 1 of three is reported as 2/3.
    EXPECT_TRUE(warnings.any("Mesh tower must be reexported. Material 2/3 has no faces assigned."));
    EXPECT_FALSE(warnings.any("Can't load the texture")) << "_EMPTY is no texture and no message";
    EXPECT_EQ(core.getEffectType(), StaticMesh::kNormal);
}

TEST_F(StaticMeshTest, CategoriesComeFromTheFolderBelowTheStaticMeshes)
{
    // The key is lower case and ends in a backslash, while the category keeps the letters as given
    // and has no trailing separator. Both slash styles are accepted, even mixed in one path. A
    // file directly in the mesh folder, or outside it, has neither.
    struct TCase {
        std::string path, key, category;
    } cases[] = {
        {"data/staticmeshes/Castle/Tower.imesh", "castle\\", "Castle"},
        {"Data\\StaticMeshes\\Castle\\Inner/Tower.imesh", "castle\\inner\\", "Castle\\Inner"},
        {"data/staticmeshes/rock.imesh", "", ""},
        {"elsewhere/rock.imesh", "", ""},
    };
    for (const TCase& c : cases) {
        StaticMesh mesh;
        // The result is left unchecked: the test writes none of these files, and the category must
        // follow from the path alone.
        mesh.load(c.path, context);
        EXPECT_EQ(mesh.getCategoryKey(), c.key) << c.path;
        EXPECT_EQ(mesh.getCategory(), c.category) << c.path;
    }
}

TEST_F(StaticMeshTest, EffectsSwitchTypeAndName)
{
    loadBox("glass");
    core.setEffect("DistortionICE");
    EXPECT_EQ(core.getEffectType(), StaticMesh::kDistortion);
    core.setEffect("Distortion");
    EXPECT_EQ(core.getEffectType(), StaticMesh::kDistortion);
    EXPECT_EQ(core.getEffectName(), "Distortion") << "the shader changes with the name";
    core.setEffect("BlackAndWhite");
    EXPECT_TRUE(core.isBlackAndWhite());
    core.setEffect("Sepia");
    EXPECT_TRUE(warnings.any("The given effect 'Sepia' to a static mesh is unknown!"));
    EXPECT_EQ(core.getEffectName(), "BlackAndWhite") << "an unknown effect changes nothing";

    std::ostringstream line;
    core.setEffect("Normal");
    core.use_alpha_test = true;
    core.writeElement(line);
    // The 18 skips "data/staticmeshes/", and the length of size - 19 also drops the final slash,
    // because the expected text supplies a backslash there. The effect "Normal" is written as an
    // empty effect_type.
    EXPECT_EQ(line.str(), "\t<StaticMesh type=\"glass\" fileName=\"Data/StaticMeshes/" +
                              lowerCase(relative.substr(18, relative.size() - 19)) +
                              "\\glass.imesh\" use_alpha_test=\"true\" use_alpha_blend=\"false\" adopt_terrain_light=\"true\" "
                              "adopt_terrain_slope=\"false\" effect_type=\"\" />\n");
}

TEST_F(StaticMeshTest, LevelsOfDetailFollowTheFraction)
{
    // Two levels mean three bodies in the file: the first is the core itself and the other two
    // become levels 0 and 1.
    loadBox("rock", 2);
    ASSERT_EQ(core.getLODCount(), 2);
    EXPECT_EQ(core.getLOD(1)->getEffectType(), StaticMesh::kNoEffect) << "level-of-detail cores keep no effect";
    // A result of -1 stands for the core itself, the finest form. The change to level 0 falls
    // between 0.8 and 0.7, and a fraction of 0 still gives the last valid index, 1.
    const struct {
        float lod;
        int drawn;
    } cases[] = {{1.0f, -1}, {0.8f, -1}, {0.7f, 0}, {0.25f, 1}, {0.0f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(core.selectLOD(c.lod), c.drawn) << "lod " << c.lod;
}

TEST_F(StaticMeshTest, StatisticsDescribeTheCore)
{
    loadBox("crate");
    const std::string text = core.getStatistics();
    EXPECT_NE(text.find("Vertices Count: 8\r\nSubmeshes Count: 1\r\nFaces Count: 6\r\nDegenerated Faces: 0\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("LODs count: 0\r\nLightmap: false\r\nEdges: 0\r\nTextures: 1\r\n  Undefined texture\r\nLightMaps: 0\r\n"),
              std::string::npos)
        << text;
}

TEST_F(StaticMeshTest, OutlinesOfFewerThanThreeCornersGiveNoObstacle)
{
    // An outline whose last point repeats its first closes on that point:
    // A, B, A has two corners, a line and no obstacle.
    const TPoint a(0, 0, 0), b(2, 0, 0), c(2, 0, 2);
    const struct {
        const char* name;
        std::vector<TPoint> points;
        size_t shapes;
    } cases[] = {
        {"line", {a, b}, 0},
        {"back and forth", {a, b, a}, 0},
        {"triangle", {a, b, c}, 1},
        {"closed triangle", {a, b, c, a}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIMeshFile mesh;
        mesh.version = 6;
        mesh.bodies.push_back(boxBody());
        mesh.outlines = {{1, c.points}};
        StaticMesh outlined;
        outlined.setName("wall");
        ASSERT_TRUE(outlined.load(writeMesh("wall.imesh", mesh), context));
        CMeshInstance instance;
        instance.setCore(&outlined);
        // Cleared after loading, so that the final check sees messages of createObstacleShapes
        // alone.
        warnings.clear();
        std::vector<CPolygonShape*> shapes = instance.createObstacleShapes();
        EXPECT_EQ(shapes.size(), c.shapes);
        for (CPolygonShape* shape : shapes) {
            // Both triangle cases must give 3 edges: the repeated closing point adds no fourth
            // edge of zero length.
            EXPECT_EQ(shape->getEdges().size(), 3u);
            // The caller owns the shapes it is given.
            delete shape;
        }
        EXPECT_TRUE(warnings.texts().empty()) << warnings.texts().front();
    }
}

class MeshInstanceTest : public StaticMeshTest {
protected:
    void SetUp() override
    {
        TIMeshFile mesh;
        mesh.version = 6;
        mesh.bodies.push_back(boxBody());
        mesh.namedPoints = {{"door", {0, 1, 2}, {0, 0, 1}}};
        mesh.outlines = {{1, {{-1, 0, -2}, {1, 0, -2}, {1, 0, 2}, {-1, 0, 2}}}};
        core.setName("hut");
        ASSERT_TRUE(core.load(writeMesh("hut.imesh", mesh), context));
        instance.setCore(&core);
    }

    CMeshInstance instance;
};

TEST_F(MeshInstanceTest, TheWorldBoxFollowsYawSizeFlipsAndOffset)
{
    // Doubled, the box runs from (-2, 0, -4) to (2, 6, 4). The quarter turn swaps the x and z
    // extents, and adding (10, 5, 0) gives (6, 5, -2) to (14, 11, 2).
    instance.setTransform(TPoint(10, 5, 0), float(M_PI / 2), 0, 0, 2.0f);
    // Yawed a quarter turn and doubled: x spans the box's z and z its x.
    EXPECT_TRUE(pointsNear(instance.getWorldBox().min, TPoint(6, 5, -2), 1e-4f));
    EXPECT_TRUE(pointsNear(instance.getWorldBox().max, TPoint(14, 11, 2), 1e-4f));
    instance.setHeightOffset(2.0f);
    EXPECT_NEAR(instance.getWorldBox().min.y, 7.0f, 1e-4f) << "drawn higher";
    EXPECT_EQ(instance.get_position().y, 5.0f) << "while its position stays";

    instance.setTransform(TPoint(0, 0, 0), 0, 0, 0, 1.0f);
    instance.setHeightOffset(0.0f);
    TPoint point, direction;
    // The door lies at x = 0, so a flip along x must leave it in place. This flip stays on while
    // the z flip is tested.
    instance.setFlipX(true);
    ASSERT_TRUE(instance.get_named_point("door", point, direction));
    EXPECT_TRUE(pointsNear(point, TPoint(0, 1, 2), 1e-5f));
    instance.setFlipZ(true);
    ASSERT_TRUE(instance.get_named_point("door", point, direction));
    EXPECT_TRUE(pointsNear(point, TPoint(0, 1, -2), 1e-5f)) << "mirrored along z";
    EXPECT_TRUE(pointsNear(direction, TPoint(0, 0, -1), 1e-5f));
    EXPECT_FALSE(instance.get_named_point("window", point, direction));
    EXPECT_TRUE(pointsNear(point, TPoint(0, 1, -2), 1e-5f)) << "outputs left as they were";
}

TEST_F(MeshInstanceTest, RotationIsRollThenPitchThenYaw)
{
    // Both angles are set because one alone would not reveal the order. Yaw before pitch would
    // take the door to (2, 0, 1). Note that setTransform takes yaw first, whereas getRotation
    // fills pitch first.
    instance.setTransform(TPoint(), float(M_PI / 2), float(M_PI / 2), 0, 1.0f);
    TPoint point, direction;
    ASSERT_TRUE(instance.get_named_point("door", point, direction));
    // (0, 1, 2) pitched a quarter turn about x gives (0, -2, 1); yawed a
    // quarter turn about y gives (1, -2, 0).
    EXPECT_TRUE(pointsNear(point, TPoint(1, -2, 0), 1e-5f));
    float pitch = 0, yaw = 0, roll = 0;
    instance.getRotation(pitch, yaw, roll);
    EXPECT_FLOAT_EQ(yaw, float(M_PI / 2));
    EXPECT_EQ(instance.get_yaw(), 0.0f) << "the placed-object yaw stays 0";
}

TEST_F(MeshInstanceTest, NearerCamerasDrawFinerLevels)
{
    // The distance 7.5 lies midway between 3 and 12, and its fraction midway between 1 and 0.
    EXPECT_FLOAT_EQ(instance.computeLOD(7.5f), 0.5f);
    EXPECT_FLOAT_EQ(instance.computeLOD(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(instance.computeLOD(12.0f), 0.0f);
}

TEST_F(MeshInstanceTest, SegmentsHitTheWorldBox)
{
    instance.set_position(TPoint(20, 0, 0));
    // The second argument is the offset to the end, not the end itself: this segment runs from y =
    // 10 down to y = -10 at x = 20.
    EXPECT_TRUE(instance.intersectsSegment(TPoint(20, 10, 0), TPoint(0, -20, 0)));
    EXPECT_FALSE(instance.intersectsSegment(TPoint(0, 10, 0), TPoint(0, -20, 0)));
    core.setExternallyManaged(true);
    EXPECT_FALSE(instance.intersectsSegment(TPoint(20, 10, 0), TPoint(0, -20, 0)))
        << "cores loaded for other purposes are never hit";
    EXPECT_TRUE(instance.hasObstacleOutlines());
}

TEST_F(MeshInstanceTest, WithoutLightmapsEveryNameUsesTheFirst)
{
    for (const char* name : {"hut", "hut3", "hut -2", "barn7"}) {
        warnings.clear();
        instance.setName(name);
        EXPECT_EQ(instance.getLightmapIndex(), 0) << name;
        // A number after the core's own name asks for a lightmap, so "hut3" and "hut -2" are
        // reported before falling back to 0. "barn7" does not begin with "hut", and its number is
        // ignored.
        EXPECT_EQ(warnings.any("StaticMesh 'hut' hasn't lightmap in index"), std::string(name) != "hut" &&
                                                                                std::string(name) != "barn7")
            << name;
    }
}

} // namespace
