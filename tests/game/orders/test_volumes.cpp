// Volumes: the editor's operations, scaling, and the bad input a section may hold.

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/Random.h"
#include "game/orders/VolumeManager.h"

namespace {

// Returns parse's own result, which stays true when single elements are skipped, so a caller
// interested in bad elements has to look at the warnings and counts as well.
bool read(CVolumeManager& volumes, const std::string& text)
{
    std::istringstream stream(text);
    return volumes.parse(stream, "test");
}

std::string written(const CVolumeManager& volumes)
{
    std::ostringstream stream;
    volumes.write(stream);
    return stream.str();
}

} // namespace

TEST(VolumeEditing, ScaledVolumesReloadWithTheirExtent)
{
    CVolumeManager volumes;
    volumes.addDefinition("gate", "zones", TVolumeDef::kDefaultColor);
    CSpatialElem* gate = volumes.createInstance("gate", TPoint(1, 2, 3));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(volumes.createInstance("moat", TPoint()), nullptr) << "no definition, no instance";
    // The scale is not written as such but multiplied into the corners. An unscaled volume reaches
    // from -10 to 10 in x and z, so x doubles to -20 and 20 and z halves to -5 and 5.
    gate->setScale(TPoint(2, 1, 0.5f));
    gate->set_position(TPoint(4, 2, 3));
    const std::string text = written(volumes);
    EXPECT_EQ(text, "<volumes>\n"
                    "  <volume_def name=\"gate\" category=\"zones\" color=\"2130739200\"/>\n"
                    "  <volume core=\"gate\" position=\"4 2 3\" vmin=\"-20 0 -5\" vmax=\"20 20 5\"/>\n"
                    "</volumes>\n");
    CVolumeManager again;
    ASSERT_TRUE(read(again, text));
    EXPECT_EQ(written(again), text);
    // The corners read back already hold the stretched extent, so the scale has to restart at 1;
    // keeping 2 as well would stretch the volume a second time.
    EXPECT_FLOAT_EQ(again.getVolumes()[0]->getScale().x, 1.0f);
    // A corner of the footprint: 4 - 20 = -16 and 3 + 5 = 8, so points on the border count as
    // inside with a tolerance of 0. The point's height of 0 is below the volume's position at 2
    // and is still accepted.
    EXPECT_TRUE(again.getVolumes()[0]->containsPoint(TPoint(-16, 0, 8), 0.0f));
}

TEST(VolumeEditing, SelectionPickingAndDefinitions)
{
    CVolumeManager volumes;
    volumes.addDefinition("gate", "zones", 1);
    volumes.addDefinition("ford", "water", 2);
    volumes.addDefinition("moat", "water", 3);
    CSpatialElem* near = volumes.createInstance("gate", TPoint(0, 0, 0));
    CSpatialElem* far = volumes.createInstance("ford", TPoint(100, 0, 0));

    CVolAABBox region(TPoint(-1, 0, -1), TPoint(1, 0, 1));
    // The region now covers x from 9.5 to 11.5. It misses the gate's position at 0 but overlaps
    // its extent, which ends at 10, so the extents must be compared and not the positions.
    region.position = TPoint(10.5f, 0, 0);
    EXPECT_EQ(volumes.instancesInRegion(region), CEditableManager::VInstances{near});
    // The second point is a direction, not an end: x stays at 100 and the ray enters the ford at z
    // = -10. A line drawn to (0, 0, 100) would be at about x = 73 there and miss the ford, which
    // starts at 90.
    EXPECT_EQ(volumes.pick(TPoint(100, 5, -50), TPoint(0, 0, 100)), far);
    EXPECT_EQ(volumes.instancesOfCore("ford"), CEditableManager::VInstances{far});

    volumes.removeInstances({far});
    // removeInstances takes the volume out without deleting it, so the caller owns it until
    // addInstance takes it back.
    std::unique_ptr<CSpatialElem> held(far);
    EXPECT_EQ(volumes.getInstances().size(), 1u);
    ASSERT_TRUE(volumes.addInstance(held.release()));
    // The ford becomes the second gate, at index 1 counted from 0, which leaves the name "ford"
    // without instances.
    volumes.setCoreOfInstances("gate", {far});
    EXPECT_EQ(volumes.getVolume("gate", 1), far);
    EXPECT_EQ(volumes.getVolume("ford", 0), nullptr);

    volumes.removeUnusedCores();
    EXPECT_EQ(volumes.getCoreNames(), (std::vector<std::string>{"gate"}));
    volumes.addDefinition("ford", "water", 2);
    // Definitions are matched here by the category they were added with.
    volumes.removeCoresOfFile("water");
    EXPECT_EQ(volumes.getCoreNames(), (std::vector<std::string>{"gate"}));
    // Deletes both volumes along with the definition, so near and far must not be used after this
    // line.
    volumes.removeCore("gate");
    EXPECT_TRUE(volumes.getInstances().empty()) << "the instances of a deleted definition go with it";
    EXPECT_TRUE(volumes.getCoreNames().empty());
}

TEST(VolumeEditing, BadSectionElementsAreSkippedWithAWarning)
{
    // Each row holds the section's content, the warning it must cause, and how many definitions
    // and instances are left. A bad volume does not cost its definition, and a repeated definition
    // still leaves one that the volume can use.
    const struct {
        const char* section;
        const char* warning;
        size_t definitions;
        size_t instances;
    } cases[] = {
        {"<volume_def name=\"a\" category=\"x\"/><volume_def name=\"a\" category=\"y\"/>"
         "<volume core=\"a\" position=\"0 0 0\" vmin=\"-1 0 -1\" vmax=\"1 1 1\"/>",
         "volume 'a' defined twice", 1, 1},
        {"<volume_def name=\"a\"/><volume core=\"a\" position=\"nan 0 0\" vmin=\"-1 0 -1\" vmax=\"1 1 1\"/>",
         "a volume 'a' has no usable position or corners", 1, 0},
        {"<volume_def name=\"a\"/><volume core=\"a\" position=\"0 0 0\" vmin=\"-1 0 -1\" vmax=\"1 inf 1\"/>",
         "a volume 'a' has no usable position or corners", 1, 0},
        {"<volume_def name=\"a\"/><volume core=\"a\" position=\"0 0 0\" vmin=\"1 0 1\" vmax=\"-1 1 -1\"/>",
         "a volume 'a' has its corners crossed", 1, 0},
        {"<volume core=\"b\" position=\"0 0 0\"/>", "The core volume 'b' is not defined.", 0, 0},
    };
    // A new manager and recorder for each row keep the counts and warnings of one from satisfying
    // another.
    for (const auto& c : cases) {
        CVolumeManager volumes;
        CWarningRecorder warnings;
        ASSERT_TRUE(read(volumes, std::string("<volumes>") + c.section + "</volumes>")) << c.section;
        EXPECT_TRUE(warnings.any(c.warning)) << c.section;
        EXPECT_EQ(volumes.getDefinitionCount(), c.definitions) << c.section;
        EXPECT_EQ(volumes.getVolumes().size(), c.instances) << c.section;
    }
}

TEST(VolumeEditing, NamesAreEscapedInTheSection)
{
    CVolumeManager volumes;
    // Quotes, angle brackets and ampersands have a meaning in XML, so the name survives only if
    // write escapes them and parse turns them back.
    volumes.addDefinition("the \"old\" <gate> & yard", "", 1);
    volumes.createInstance("the \"old\" <gate> & yard", TPoint());
    CVolumeManager again;
    ASSERT_TRUE(read(again, written(volumes)));
    ASSERT_EQ(again.getVolumes().size(), 1u);
    EXPECT_EQ(again.getVolumes()[0]->getName(), "the \"old\" <gate> & yard");
}

TEST(VolumeEditing, AnyVolumeOfANameIsDrawnFromTheGamesSequence)
{
    CVolumeManager volumes;
    volumes.addDefinition("gate", "", 1);
    const CSpatialElem* first = volumes.createInstance("gate", TPoint(0, 0, 0));
    const CSpatialElem* second = volumes.createInstance("gate", TPoint(50, 0, 0));
    bool pickedFirst = false, pickedSecond = false;
    // Index -1 asks for a random volume of the name. Seeding again before the second call must
    // repeat the choice, which shows that it draws on the shared sequence. The seeds are fixed, so
    // whether both volumes turn up in 16 draws does not vary by chance between runs.
    for (unsigned seed = 1; seed <= 16; ++seed) {
        seedRandom(seed);
        const CVolumeInstance* picked = volumes.getVolume("gate", -1);
        seedRandom(seed);
        EXPECT_EQ(volumes.getVolume("gate", -1), picked) << "the same seed, the same volume: " << seed;
        pickedFirst = pickedFirst || picked == first;
        pickedSecond = pickedSecond || picked == second;
    }
    EXPECT_TRUE(pickedFirst && pickedSecond);
    EXPECT_EQ(volumes.getVolume("moat", -1), nullptr);
}

TEST(VolumeEditing, TheEditorLoadsFilesOfTheGameFolderOnly)
{
    CVolumeManager volumes;
    EXPECT_TRUE(volumes.load("data/Levels/demo/logic.xml"));
    EXPECT_NE(volumes.getVolume("market", 0), nullptr);
    // Created after the successful load, so the warning it finds comes from the refused path.
    CWarningRecorder warnings;
    CVolumeManager outside;
    EXPECT_FALSE(outside.load("/etc/passwd"));
    EXPECT_TRUE(warnings.any("CVolumeManager"));
    EXPECT_EQ(outside.getDefinitionCount(), 0u);
}
