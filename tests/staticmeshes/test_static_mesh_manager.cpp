// The static meshes document read, written and read again, name and file
// clashes, documents of externally managed cores and a level listing one of
// them, render groups, bad instances, and instances put on the ground.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "staticmeshes/test_mesh_support.h"

namespace {

// Feeds small XML documents to a manager and checks the cores, instances, groups and written text
// that result. The constructor initialises the manager with the context before a test loads
// anything. Mesh files have to be in the scratch folder before the document naming them is loaded,
// since loading a document loads its cores and then resolves instances by core name. Loading adds
// to what the manager already holds, which the tests of externally managed cores use by loading
// two documents in a row. Problems with single elements show up as recorded warnings while the
// load itself still succeeds.
class StaticMeshManagerTest : public MeshFolderTest {
protected:
    StaticMeshManagerTest() { manager.init(context); }

    std::string document(const std::string& body, const std::string& rootAttributes = "") const
    {
        return "<StaticMeshes" + rootAttributes + ">\n" + body + "</StaticMeshes>\n";
    }
    std::string coreElement(const std::string& type, const std::string& file, const std::string& extra = "") const
    {
        return "<StaticMesh type=\"" + type + "\" fileName=\"" + relative + file + "\" " + extra + "/>\n";
    }
    bool load(StaticMeshManager& target, const std::string& text)
    {
        // The counter gives each document a file of its own, so a test may load several without
        // overwriting an earlier one.
        return target.load(writeText("doc_" + std::to_string(documents++) + ".xml", text));
    }
    std::string written(const StaticMeshManager& source) const
    {
        std::ostringstream stream;
        source.writeDocument(stream);
        return stream.str();
    }

    StaticMeshManager manager;
    int documents = 0;
};

TEST_F(StaticMeshManagerTest, ADocumentReadWrittenAndReadAgainIsTheSame)
{
    writeBox("houses/house.imesh");
    writeBox("rock.imesh");
    // The document spells the files with capitals although they are lower case on disk, so on a
    // file system that respects case this loads only if paths are lowered first.
    ASSERT_TRUE(load(manager, document(coreElement("house", "Houses/House.IMesh") +
                                            coreElement("rock", "rock.IMesh", "use_alpha_blend=\"true\" effect_type=\"BlackAndWhite\" adopt_terrain_slope=\"true\"") +
                                            "<MeshInstance type=\"house\" name=\"house2\" position=\"1 2 3\" yaw=\"0.5\" pitch=\"0.25\" roll=\"-1\" size=\"2\" offset=\"0.5\" flip_x=\"1\"/>\n"
                                            "<MeshInstance type=\"rock\" position=\"-4 0 8.125\" flip_z=\"1\"/>\n")));
    ASSERT_EQ(manager.getInstanceCount(), 2);
    const std::string first = written(manager);
    // A fresh manager is used because a second load into the first one would add to its contents
    // instead of replacing them.
    StaticMeshManager again;
    again.init(context);
    ASSERT_TRUE(load(again, first));
    EXPECT_EQ(written(again), first);
    // The category folders as the key keeps them, with backslashes.
    std::string category = relative.substr(18);
    std::replace(category.begin(), category.end(), '/', '\\');
    // The category still ends in the backslash made from the folder's final slash, so "houses"
    // follows directly.
    EXPECT_NE(first.find("\t<StaticMesh type=\"house\" fileName=\"Data/StaticMeshes/" + category +
                         "houses\\house.imesh\" use_alpha_test=\"false\" use_alpha_blend=\"false\" "
                         "adopt_terrain_light=\"true\" adopt_terrain_slope=\"false\" effect_type=\"\" />\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("use_alpha_blend=\"true\" adopt_terrain_light=\"true\" adopt_terrain_slope=\"true\" "
                         "effect_type=\"BlackAndWhite\" />"),
              std::string::npos);
    EXPECT_EQ(static_cast<CMeshInstance*>(manager.getInstances()[1])->getName(), "rock")
        << "an instance without a name is named after its core";
    EXPECT_NE(first.find("\tname=\"\"\n"), std::string::npos) << "and written without a name, as it was stored";
    EXPECT_NE(first.find("\tpitch=\"0.25\"\n\tposition=\"1 2 3\"\n\troll=\"-1\"\n\tsize=\"2\"\n"), std::string::npos)
        << "attributes in byte order of their names";
}

TEST_F(StaticMeshManagerTest, TheWrittenFormOfEmptyAndDefaultDocuments)
{
    // Even without cores or instances, a blank line separates the opening and closing tags.
    EXPECT_EQ(written(manager), "<StaticMeshes count=\"0\">\n\n</StaticMeshes>\n");
    writeBox("box.imesh");
    ASSERT_TRUE(load(manager, document(coreElement("box", "box.imesh") + "<MeshInstance type=\"box\" position=\"1 0 2\"/>\n")));
    const std::string text = written(manager);
    // Cut from the instance to the end of the text, so the comparison also proves that nothing
    // stands between the instance and the closing tag.
    const std::string instance = text.substr(text.find("<MeshInstance"));
    // Attributes missing from the document are written with their defaults: size 1, an empty name,
    // and 0 for the flips, angles and offset.
    EXPECT_EQ(instance, "<MeshInstance\n\tflip_x=\"0\"\n\tflip_z=\"0\"\n\tname=\"\"\n\toffset=\"0\"\n\tpitch=\"0\"\n"
                        "\tposition=\"1 0 2\"\n\troll=\"0\"\n\tsize=\"1\"\n\ttype=\"box\"\n\tyaw=\"0\"\n>\n</MeshInstance>\n"
                        "</StaticMeshes>\n");
}

TEST_F(StaticMeshManagerTest, NamesAndFilesMatchOneToOne)
{
    writeBox("a.imesh");
    writeBox("b.imesh");
    // The first element makes the core. The second names the same file, since "A.x" becomes
    // "a.imesh", and so updates that core. The third gives a known file a new name and the fourth
    // gives a known name a new file; both are refused with a warning and leave the core as it was.
    ASSERT_TRUE(load(manager, document(coreElement("a", "a.imesh", "use_alpha_test=\"true\"") +
                                            coreElement("a", "A.x", "use_alpha_test=\"false\" use_alpha_blend=\"true\"") +
                                            coreElement("other", "a.imesh") + coreElement("a", "b.imesh"))));
    ASSERT_EQ(manager.getCoreNames(), std::vector<std::string>{"a"}) << "one core for the name and its file";
    const StaticMesh& core = *manager.getCore("a");
    EXPECT_TRUE(core.use_alpha_test) << "only the element that made the core sets alpha testing";
    EXPECT_TRUE(core.use_alpha_blend) << "the later element's other flags replace the first's";
    EXPECT_EQ(core.getFileName(), relative + "a.imesh") << "lower case, extension .imesh";
    EXPECT_TRUE(warnings.any("Can't assign mesh name 'other' with mesh file '" + relative +
                             "a.imesh', The same mesh file has previously assigned to name 'a'"));
    EXPECT_TRUE(warnings.any("Can't assign mesh name 'a' to file '" + relative +
                             "b.imesh'. It is already assigned to another file '" + relative + "a.imesh'"));
}

TEST_F(StaticMeshManagerTest, CoresThatCannotLoadLeaveTheLevelWithoutThem)
{
    // The explicit length keeps the zero bytes, which would otherwise end the string after its
    // first byte.
    writeText("bad.imesh", std::string("\x09\0\0\0", 4));
    // The load succeeds although none of the three cores can be made. The instance fails in turn,
    // because its core was never kept.
    ASSERT_TRUE(load(manager, document(coreElement("missing", "missing.imesh") + coreElement("bad", "bad.imesh") +
                                            "<StaticMesh type=\"escape\" fileName=\"../../outside.IMesh\"/>\n"
                                            "<MeshInstance type=\"bad\"/>\n")));
    EXPECT_EQ(manager.getCoreCount(), 0);
    EXPECT_EQ(manager.getInstanceCount(), 0);
    EXPECT_TRUE(warnings.any("Can't load static mesh 'missing' from file '" + relative + "missing.imesh'"));
    EXPECT_TRUE(warnings.any("IMesh version of file '" + relative + "bad.imesh' is invalid!!"));
    // The path appears in lower case, so it was normalised before being refused.
    EXPECT_TRUE(warnings.any("refusing '../../outside.imesh'"));
    EXPECT_TRUE(warnings.any("StaticMesh with coreName 'bad' not found!"));
}

TEST_F(StaticMeshManagerTest, AbsurdPlacementsAreLeftOut)
{
    writeBox("box.imesh");
    // Each of the first five instances has one bad value and defaults elsewhere, so each check is
    // tried alone: a huge position, zero and negative sizes, a yaw that is no number, and an
    // infinite offset. The last one shows that coordinates of 9999 and a size of 3 are still
    // accepted.
    ASSERT_TRUE(load(manager, document(coreElement("box", "box.imesh") +
                                            "<MeshInstance type=\"box\" position=\"1e30 0 0\"/>\n"
                                            "<MeshInstance type=\"box\" size=\"0\"/>\n"
                                            "<MeshInstance type=\"box\" size=\"-2\"/>\n"
                                            "<MeshInstance type=\"box\" yaw=\"nan\"/>\n"
                                            "<MeshInstance type=\"box\" offset=\"inf\"/>\n"
                                            "<MeshInstance type=\"box\" name=\"kept\" size=\"3\" position=\"-9999 5 9999\"/>\n")));
    ASSERT_EQ(manager.getInstanceCount(), 1);
    EXPECT_EQ(static_cast<CMeshInstance*>(manager.getInstances()[0])->getName(), "kept");
    // Groups hold plain pointers to instances, so an entry left behind for a deleted one would
    // dangle.
    EXPECT_EQ(manager.getGroup(0).size(), 1u) << "no group keeps a deleted instance";
    EXPECT_TRUE(warnings.any("has an absurd placement"));
}

TEST_F(StaticMeshManagerTest, ExternallyManagedCoresStayOutOfTheLevel)
{
    writeBox("tool.imesh");
    writeBox("level.imesh");
    ASSERT_TRUE(load(manager, document(coreElement("tool", "tool.imesh") + "<MeshInstance type=\"tool\"/>\n",
                                       " external_managed=\"true\"")));
    ASSERT_TRUE(load(manager, document(coreElement("level", "level.imesh") + "<MeshInstance type=\"level\"/>\n")));
    EXPECT_TRUE(manager.getCore("tool")->isExternallyManaged());
    EXPECT_FALSE(manager.getCore("level")->isExternallyManaged()) << "the flag ends with its document";
    EXPECT_EQ(manager.getCoreNames(), std::vector<std::string>{"level"});
    const std::string text = written(manager);
    // In a core element the type is followed by a space and fileName, in an instance by a line
    // break, so this search finds core elements alone.
    EXPECT_EQ(text.find("type=\"tool\" fileName"), std::string::npos);
    EXPECT_NE(text.find("\ttype=\"tool\"\n"), std::string::npos) << "its instances are written like all others";
    // A segment down through both instances picks the level's only.
    EXPECT_EQ(manager.pick(TPoint(0, 10, 0), TPoint(0, -20, 0)), manager.getInstances()[1]);
    // Both instances stand at the origin inside this region, but the one of the external core is
    // not counted.
    EXPECT_EQ(manager.instancesInRegion(CVolAABBox(TPoint(-5, -5, -5), TPoint(5, 5, 5))).size(), 1u);
    // With 1, externally managed cores survive while the level's cores go, and so do all
    // instances, even the one of the surviving core. With 0, as below, the external cores go too.
    manager.unloadMeshes(1);
    EXPECT_TRUE(manager.hasCore("tool"));
    EXPECT_FALSE(manager.hasCore("level"));
    EXPECT_EQ(manager.getInstanceCount(), 0);
    manager.unloadMeshes(0);
    EXPECT_EQ(manager.getCoreCount(), 0);
}

// The base document loads the meshes every level needs; a level that lists
// one of them as well keeps it as its own.
TEST_F(StaticMeshManagerTest, ALevelListingAnExternallyManagedCoreMakesItTheLevels)
{
    writeBox("tool.imesh");
    writeBox("rock.imesh");
    ASSERT_TRUE(load(manager, document(coreElement("tool", "tool.imesh") + coreElement("rock", "rock.imesh"),
                                       " external_managed=\"1\"")));
    // Naming the same core and file again reuses the loaded core and clears its external mark,
    // because this document's root does not carry the attribute.
    ASSERT_TRUE(load(manager, document(coreElement("rock", "rock.imesh") + "<MeshInstance type=\"rock\"/>\n")));
    EXPECT_EQ(manager.getCoreNames(), std::vector<std::string>{"rock"});
    const std::string text = written(manager);
    EXPECT_EQ(text.find("type=\"tool\" fileName"), std::string::npos);
    // The count is 1 although the manager holds two cores.
    EXPECT_NE(text.find("<StaticMeshes count=\"1\">\n\t<StaticMesh type=\"rock\" fileName"), std::string::npos) << text;
    EXPECT_EQ(manager.pick(TPoint(0, 10, 0), TPoint(0, -20, 0)), manager.getInstances()[0])
        << "its instances are picked";
}

TEST_F(StaticMeshManagerTest, InstancesFallIntoTheGroupsOfTheirCores)
{
    for (const char* name : {"plain", "blended", "grey", "glass", "ice"})
        writeBox(std::string(name) + ".imesh");
    // Group 0 takes cores without blending or a special effect, group 1 those with alpha blending
    // or BlackAndWhite, and group 2 those with Distortion. The glass core also blends, which shows
    // that distortion is decided first. An unknown effect counts as none, so "ice" lands in group
    // 0.
    ASSERT_TRUE(load(manager, document(coreElement("plain", "plain.imesh") +
                                            coreElement("blended", "blended.imesh", "use_alpha_blend=\"true\"") +
                                            coreElement("grey", "grey.imesh", "effect_type=\"BlackAndWhite\"") +
                                            coreElement("glass", "glass.imesh", "effect_type=\"Distortion\" use_alpha_blend=\"true\"") +
                                            coreElement("ice", "ice.imesh", "effect_type=\"Bogus\"") +
                                            "<MeshInstance type=\"glass\"/><MeshInstance type=\"plain\"/>"
                                            "<MeshInstance type=\"grey\"/><MeshInstance type=\"blended\"/>"
                                            "<MeshInstance type=\"ice\"/>\n")));
    const auto names = [&](int group) {
        std::string text;
        for (const CMeshInstance* instance : manager.getGroup(group))
            text += instance->getName() + " ";
        return text;
    };
    // Within a group the instances keep the order of the document: glass, plain, grey, blended,
    // ice.
    EXPECT_EQ(names(0), "plain ice ");
    EXPECT_EQ(names(1), "grey blended ");
    EXPECT_EQ(names(2), "glass ");
    EXPECT_TRUE(warnings.any("The given effect 'Bogus' to a static mesh is unknown!"));

    // An added instance waits for the next change that rebuilds the groups.
    CMeshInstance* added = manager.createMeshInstance("plain");
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(manager.addInstance(added));
    // Still plain and ice; the added instance is in the list but not yet in a group.
    EXPECT_EQ(manager.getGroup(0).size(), 2u);
    // Instance 0 is the glass one. Changing its core rebuilds the groups, which also brings in the
    // instance added above.
    manager.setCoreOfInstances("blended", {manager.getInstances()[0]});
    EXPECT_EQ(names(0), "plain ice plain ");
    // It comes first because it is first in the instance list, and it keeps the name taken from
    // its former core.
    EXPECT_EQ(names(1), "glass grey blended ") << "the first instance now has the blended core";
    manager.removeCore("plain");
    EXPECT_EQ(names(0), "ice ");
    // Five instances came from the document and one was added; removing the two plain ones leaves
    // 4.
    EXPECT_EQ(manager.getInstanceCount(), 4) << "both instances of the removed core went with it";
}

TEST_F(StaticMeshManagerTest, UnknownCoresGiveNoInstance)
{
    // The two ways to create an instance both answer null for an unknown core, but each reports it
    // in its own words.
    EXPECT_EQ(manager.createMeshInstance("nothing"), nullptr);
    EXPECT_TRUE(warnings.any("no ready static mesh 'nothing'"));
    EXPECT_EQ(manager.createInstance("nothing", TPoint()), nullptr);
    EXPECT_TRUE(warnings.any("StaticMesh with coreName 'nothing' not found!"));
}

TEST_F(StaticMeshManagerTest, AdoptingTheGroundMovesPositionsNotTransforms)
{
    writeBox("box.imesh");
    ASSERT_TRUE(load(manager, document(coreElement("box", "box.imesh") +
                                            "<MeshInstance type=\"box\" position=\"3 7 4\"/>\n")));
    // The terrain before any level: flat ground at height 0, no light.
    CTerrain flat;
    // Despite its name, the call also sets the height of the position to the ground, here from 7
    // to 0. With no light on the terrain the colour stays opaque white.
    manager.adoptTerrainLight(flat);
    const auto* instance = static_cast<CMeshInstance*>(manager.getInstances()[0]);
    EXPECT_EQ(instance->get_position().y, 0.0f);
    EXPECT_EQ(instance->getColour(), 0xFFFFFFFFu);
    EXPECT_EQ(instance->getWorldBox().min.y, 7.0f) << "drawn where it was until its transform is rebuilt";
    // Saving uses the position and not the transform, so the new height is what reaches the
    // document.
    EXPECT_NE(written(manager).find("position=\"3 0 4\""), std::string::npos);
}

TEST_F(StaticMeshManagerTest, IncludeLoadsEveryMeshOfAFolderInNameOrder)
{
    writeBox("set/Beta.IMesh");
    writeBox("set/alpha.imesh");
    writeText("set/notes.txt", "not a mesh");
    // Lies one folder deeper and must not be loaded: the include does not descend into subfolders.
    writeBox("set/deeper/gamma.imesh");
    // The include path is relative to the static mesh folder, hence the 18 characters cut from the
    // front.
    ASSERT_TRUE(load(manager, document("<include path=\"" + relative.substr(18) + "set\"/>\n")));
    // The order ignores case, since in byte order "Beta" would come before "alpha". Each core is
    // named after its file without the extension, capitals kept.
    EXPECT_EQ(manager.getCoreNames(), (std::vector<std::string>{"alpha", "Beta"}));
}

// The document is written beside the old one and renamed over it: a link
// to the old file keeps the old text, and no temporary file stays.
TEST_F(StaticMeshManagerTest, SavingReplacesTheDocumentWhole)
{
    const std::string path = relative + "staticMeshes.xml";
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // link is made and the document saved.
    std::ofstream(path) << "old";
    // Both names share one file. Writing into the document in place would change the text seen
    // through this link as well.
    std::filesystem::create_hard_link(path, relative + "held.xml");
    manager.save(path);
    std::ifstream held(relative + "held.xml");
    std::stringstream heldText;
    heldText << held.rdbuf();
    EXPECT_EQ(heldText.str(), "old");
    std::ostringstream expected;
    manager.writeDocument(expected);
    std::ifstream saved(path);
    std::stringstream savedText;
    savedText << saved.rdbuf();
    EXPECT_EQ(savedText.str(), expected.str());
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(StaticMeshManagerTest, SavingToAFolderThatCannotBeWrittenSaysSo)
{
    // The folders do not exist and are not created by saving. The failure shows as a warning
    // naming the full path.
    manager.save(relative + "no/such/folder/staticMeshes.xml");
    EXPECT_TRUE(warnings.any("Can't save StaticMeshes on file '" + relative + "no/such/folder/staticMeshes.xml'"));
}

} // namespace
