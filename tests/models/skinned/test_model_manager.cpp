/*
 * Exercises the model manager's name lookup, indexing, includes and collision radius on small XML
 * definitions written into a scratch folder. Tests load or index a file, then ask the manager for
 * core models or new instances by name. Bad input is checked through recorded warnings, since
 * loading can succeed despite it. The manager owns the core models and the instances refer to
 * them, so an instance has to go before the manager is cleared.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelFolder.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"

namespace {

// Members are built in declaration order and destroyed in reverse, so textures must stay ahead of
// the manager that is constructed from it.
class ModelManagerTest : public ::testing::Test {
protected:
    // A definition of the walker under another skeleton name: the skeleton
    // file is named after the model, so it is copied.
    std::string defineModel(const std::string& file, const std::string& name, const std::string& extra = "")
    {
        folder.copy("walker.csf", name + ".csf");
        // `extra` is pasted straight after the closing quote of the name, so it must begin with a
        // space, as in ` radius="1"`. The path returned by write() is what the tests hand to
        // loadFile.
        return folder.write(file, "<skeleton name=\"" + name + "\"" + extra + "><animation name=\"idle\" type=\"idle\"/>"
                                  "<mesh name=\"body\"/></skeleton>");
    }

    CTextureManager textures;
    CModelManager manager{textures};
    CModelFolder folder{"test_model_manager"};
    CWarningRecorder warnings;
};

} // namespace

TEST_F(ModelManagerTest, ModelsAreFoundByTheirLowerCaseName)
{
    ASSERT_TRUE(manager.loadFile(defineModel("guard.xml", "Guard")));
    ASSERT_NE(manager.getCoreModel("GUARD"), nullptr);
    EXPECT_EQ(manager.getCoreModel("GUARD")->getName(), "guard");
    // The caller owns the new instance, while its core model stays with the manager and is shared;
    // the address comparison below shows that.
    std::unique_ptr<CModelInstance> instance(manager.getNewInstance("gUaRd"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(&instance->getCoreModel(), manager.getCoreModel("guard"));
    EXPECT_EQ(instance->getNewCycle(), 0) << "the first animation plays as its cycle";
    EXPECT_EQ(manager.getMeshNames("guard"), (std::vector<std::string>{"body"}));
}

// An indexed model is read at its first instance, found in the index by the
// name as given; the index keeps only a file's first model.
TEST_F(ModelManagerTest, IndexedModelsLoadOnFirstUse)
{
    folder.copy("walker.csf", "troll.csf");
    folder.copy("walker.csf", "ogre.csf");
    // The file spells the first name "Ogre" but it is indexed as "ogre". The second skeleton is
    // there to show that loading reads the whole file although indexing stops at the first.
    const std::string file = folder.write("pair.xml", "<models><skeleton name=\"Ogre\"/>"
                                                      "<skeleton name=\"troll\"><mesh name=\"body\"/></skeleton></models>");
    ASSERT_TRUE(manager.indexFile(file));
    EXPECT_EQ(manager.getIndexedFile("ogre"), file);
    EXPECT_EQ(manager.getIndexedFile("troll"), "") << "only the first skeleton of an indexed file";
    EXPECT_EQ(manager.getCoreModel("ogre"), nullptr) << "indexed, not loaded";

    EXPECT_EQ(manager.getNewInstance("Ogre"), nullptr) << "the index is looked up with the name as given";
    EXPECT_TRUE(warnings.any("Error on getNewInstance(Ogre): Skeleton not defined"));
    // The name matches the index entry, so pair.xml is loaded now and both of its models become
    // available.
    std::unique_ptr<CModelInstance> ogre(manager.getNewInstance("ogre"));
    EXPECT_NE(ogre, nullptr);
    EXPECT_NE(manager.getCoreModel("troll"), nullptr) << "loaded with the file of the first";
    // The instance refers to its core model, so it is released before clear() drops the loaded
    // models.
    ogre.reset();

    manager.clear();
    EXPECT_TRUE(manager.getLoadedModels().empty());
    EXPECT_EQ(manager.getIndexedFile("ogre"), "") << "every level indexes its files again";
    // Emptied so that the check below can be met only by a warning from the next call.
    warnings.clear();
    EXPECT_EQ(manager.getNewInstance("ogre"), nullptr);
    EXPECT_TRUE(warnings.any("Error on getNewInstance(ogre): Skeleton not defined"));
}

TEST_F(ModelManagerTest, ASecondModelOfTheSameNameReplacesTheFirstByName)
{
    // The two definitions differ only in radius, which tells which of them the name finds.
    manager.loadFile(defineModel("first.xml", "guard", " radius=\"1\""));
    manager.loadFile(defineModel("second.xml", "guard", " radius=\"2\""));
    ASSERT_EQ(manager.getLoadedModels().size(), 2u) << "both stay loaded until cleared";
    EXPECT_FLOAT_EQ(manager.getCoreModel("guard")->getRadius(), 2.0f);
}

TEST_F(ModelManagerTest, IncludesReadFromTheIncludingFilesFolder)
{
    // Lies inside the fixture's own folder, so the relative path "knights" in top.xml resolves to
    // it.
    CModelFolder nested("test_model_manager/knights");
    nested.define("<skeleton name=\"walker\"><mesh name=\"arm\"/></skeleton>");
    // The second include names nothing to read; it earns a warning, yet loadFile still returns
    // true.
    const std::string top = folder.write("top.xml", "<models><include path=\"knights\"/><include/></models>");
    ASSERT_TRUE(manager.loadFile(top));
    ASSERT_NE(manager.getCoreModel("walker"), nullptr) << "path alone reads path/index.xml";
    EXPECT_EQ(manager.getCoreModel("walker")->getFolder(), nested.path);
    EXPECT_TRUE(warnings.any("Invalid syntax for include element. path or name must be given"));
}

// Definition files that include each other stop with a warning instead of
// reading forever.
TEST_F(ModelManagerTest, AnIncludeCycleStops)
{
    folder.write("a.xml", "<models><include filename=\"b.xml\"/></models>");
    // Reading goes from a.xml to b.xml, which asks for a.xml again; that include is refused with
    // the warning, and reading moves on to guard.xml.
    folder.write("b.xml", "<models><include filename=\"a.xml\"/><include filename=\"guard.xml\"/></models>");
    defineModel("guard.xml", "guard");
    EXPECT_TRUE(manager.loadFile(folder.path + "a.xml"));
    EXPECT_TRUE(warnings.any("'" + folder.path + "a.xml' includes itself"));
    EXPECT_NE(manager.getCoreModel("guard"), nullptr) << "the rest of the file is read";
}

TEST_F(ModelManagerTest, TheLargestCollisionRadiusOfTheLoadedModels)
{
    // With no model loaded the largest radius is zero.
    EXPECT_EQ(manager.getLargestCollisionRadius(), 0.0f);
    manager.loadFile(defineModel("a.xml", "small", " collision_radius=\"0.4\""));
    manager.loadFile(defineModel("b.xml", "large", " collision_radius=\"1.6\""));
    EXPECT_FLOAT_EQ(manager.getLargestCollisionRadius(), 1.6f);
}
