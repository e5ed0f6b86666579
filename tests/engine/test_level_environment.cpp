/*
 * Loads level.xml files through the engine of a running app and checks what the elements leave
 * behind: registered textures, settings, context flags, progress steps and warnings. A test writes
 * its level into a folder of its own, has the engine load it and reads the state back through the
 * engine's getters. Saving is checked by loading a saved level and saving it again. Further tests
 * cover unloading, malformed files, texture categories, unit shadows and names that lead out of
 * the game folder.
 */
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/test_progress_support.h"
#include "engine/Engine/Splash.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/app/GameApplication.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/ShadowBatch.h"
#include "engine/render/TextureManager.h"
#include "harness/AppHarness.h"
#include "math/MathAssertions.h"
#include "ui/ScreenManager.h"

namespace {

// Grass comes before the terrain: elements act in document order. The named
// texture's name is one no shipped mesh gives its pictures, as the shipped
// particle systems load theirs when the engine starts.
const char kLevel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<level>
	<texture name="lichen" filename="data/textures/shadow.tga"/>
	<texture filename="data/textures/LoadingBarUp.tga"/>
	<grass map="grass.tga" texture="blade.tga" patches="2" max_density_per_patch="300" upper_color=" 10 200 30"
		height_variance="0.25" width="0.5" height="1.5" wind_strength1="0.3" wind_strength2="0.4" z_far="60"
		alpha_ref="0.4" enabled="0"/>
	<terrain heightmap="h.raw" colormap="c.tga" lightmap="l.tga" alphamap="a.tga" texture1="t1.tga" texture2="t2.tga"
		max_height="300" nsamples="129" numcells="8" sx="2" sz="2"/>
	<sky texture="data/geometry/terrain/sky/dawn.tga" mesh="dome"/>
	<atmosphere sunDirection="0 -3 4" sunDiffuse="0.5 0.5 0.4 1" sunAmbient="0.2 0.2 0.2 1" fog_density="0.002"
		fog_color="0.5 0.6 0.7 1" glare_color="1 1 0.5 1" activate_glare="1"/>
	<pvs filename="missing.pvs"/>
	<ui_colors messages_color="1 0 0 1" console_color="0 1 0 0.5"/>
	<messages>
		<locale id="uk"><text id="ID_INLINE">from level.xml</text></locale>
	</messages>
</level>
)";

// Binary mode keeps line ends as they are, which the comparisons of whole files need. A file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the full text is on disk
    // before the engine reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class CLevelEnvironmentPlacedThing : public CSpatialElem {
public:
    CLevelEnvironmentPlacedThing(const TPoint& at, float heading)
    {
        position = at;
        yaw = heading;
    }
};

// A support with height 2 at every point, so a shadow lying on it must come out level.
class CFlatRoof : public CCollisionShape {
public:
    bool containsPoint(const TPoint&, float) const override { return true; }
    float getHeightAt(const TPoint&) const override { return 2.0f; }
    bool pushOut(CSpatialElem&) override { return false; }
    void getBox(CVolAABBox&) const override {}
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }
    std::string name = "roof";
};

class LevelEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named after the running test, so that tests do not read each other's files. The trailing
        // slash is needed because file names are appended as plain text.
        folder = std::string("data/Levels/test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(harness.start());
    }
    void TearDown() override
    {
        // After a failure the files stay for inspection; the next run's SetUp clears them.
        if (!HasFailure())
            std::filesystem::remove_all(folder);
    }

    CEngine& engine() { return *CEngine::instance(); }
    TRenderContext& context() { return harness.app().getRenderContext(); }
    void writeLevel(const std::string& text, const std::string& sub = "") { writeFile(folder + sub + "level.xml", text); }

    std::string folder;
    CAppHarness harness;
};

TEST_F(LevelEnvironmentTest, ElementsActInDocumentOrderWithTheirProgressSteps)
{
    writeLevel(kLevel);
    RecordingObserver recorder;
    CWarningRecorder warnings;
    engine().loadLevelEnvironment(folder);
    // The first six steps follow the order of the elements; the atmosphere and the colours report
    // none. The last three close a load even when the level has no such elements, as the test of
    // refused names shows.
    const std::vector<std::string> expected = {
        "Loaded texture data/textures/shadow.tga", "Loaded texture data/textures/LoadingBarUp.tga", "Loading grass...",
        "Loading terrain...", "Loading sky...", "Loading pvs...", "Loading Shader Textures...", "Loading Meshes...",
        "Loading Messages...",
    };
    EXPECT_EQ(recorder.steps, expected);

    CTextureManager& textures = *engine().getTextures();
    ASSERT_NE(textures.findTexture("lichen"), nullptr);
    EXPECT_FALSE(textures.findTexture("lichen")->isLoaded()) << "named textures are registered, not loaded";
    EXPECT_NE(textures.findTexture("LoadingBarUp"), nullptr) << "a texture without a name takes its file's title";
    EXPECT_EQ(engine().getTerrain()->getSettings().nsamples, 129);
    EXPECT_EQ(engine().getGrass()->getPatch().getDensity(), 300);
    EXPECT_FALSE(context().r_grass) << "the grass's enabled flag";
    EXPECT_TRUE(context().r_glare) << "the atmosphere's activate_glare";
    EXPECT_TRUE(context().r_pvs);
    // The direction is stored at unit length: (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8).
    EXPECT_TRUE(pointsNear(engine().getAtmosphere()->sunDirection, TPoint(0, -0.6f, 0.8f)));
    EXPECT_EQ(engine().getGlare()->getColor().toARGB(), TColor(1, 1, 0.5f, 1).toARGB());
    EXPECT_EQ(engine().getSkyTextureName(), "dawn");
    EXPECT_EQ(engine().getScreens()->getMessagesColor().toARGB(), TColor(1, 0, 0, 1).toARGB());
    EXPECT_EQ(engine().getScreens()->getConsoleColor().toARGB(), TColor(0, 1, 0, 1).toARGB()) << "always opaque";
    // 8 cells a side give 64 flags, all 0 after the load.
    EXPECT_EQ(context().cellFlags, std::vector<uint8_t>(64, 0)) << "numcells squared";
    EXPECT_EQ(engine().getText("ID_INLINE"), "from level.xml");
    EXPECT_TRUE(warnings.contains("There is no mesh defined for the sky dome"));
}

TEST_F(LevelEnvironmentTest, TheLevelElementSetsTheUnitShadowsTexture)
{
    CShadowBatch& shadows = *engine().getShadows();
    // With no unit_shadows attribute, the level falls back to shadow.tga, registered as "shadow"
    // and loaded at once.
    writeLevel("<level/>");
    engine().loadLevelEnvironment(folder);
    CTexture* shadow = engine().getTextures()->findTexture("shadow");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getFileName(), "data/textures/shadow.tga");
    EXPECT_TRUE(shadow->isLoaded());
    EXPECT_EQ(shadows.getTexture(), shadow);

    // Without a level element the shadow texture stays; a later level's file
    // does not replace the first one registered under the name.
    writeLevel("<environment><sky texture=\"x.tga\"/></environment>");
    engine().loadLevelEnvironment(folder);
    EXPECT_EQ(shadows.getTexture(), shadow);
    writeLevel("<level unit_shadows=\"data/textures/LoadingBarDown.tga\"/>");
    engine().loadLevelEnvironment(folder);
    EXPECT_EQ(shadows.getTexture(), shadow);
    EXPECT_EQ(shadow->getFileName(), "data/textures/shadow.tga");
}

TEST_F(LevelEnvironmentTest, ASavedLevelReadsBackToTheSameState)
{
    writeLevel(kLevel);
    engine().loadLevelEnvironment(folder);
    ASSERT_TRUE(engine().saveLevelEnvironment(folder + "saved/"));
    const std::string saved = readFile(folder + "saved/level.xml");
    // The named textures are kept as read; the texts stay the messages files'.
    EXPECT_NE(saved.find("<texture\n\tfilename=\"data/textures/shadow.tga\"\n\tname=\"lichen\"\n\t/>\n"), std::string::npos);
    // A texture read without a name is saved with an empty one, not with the title it was
    // registered under.
    EXPECT_NE(saved.find("<texture\n\tfilename=\"data/textures/LoadingBarUp.tga\"\n\tname=\"\"\n\t/>\n"),
              std::string::npos);
    EXPECT_EQ(saved.find("<messages"), std::string::npos);
    EXPECT_NE(saved.find("<pvs filename=\"missing.pvs\"/>\n"), std::string::npos);
    EXPECT_NE(saved.find("<sky texture=\"data/geometry/terrain/sky/dawn.tga\"  mesh=\"dome\" />\n"), std::string::npos);
    // The closing tag and its newline are 9 characters, so a last match at size - 9 means that
    // nothing follows them.
    EXPECT_EQ(saved.rfind("</level>\n"), saved.size() - 9);

    // Unloading first lets the second load start from a released environment, so that the equal
    // text below comes from what the saved file holds.
    engine().unloadLevelEnvironment();
    engine().loadLevelEnvironment(folder + "saved/");
    ASSERT_TRUE(engine().saveLevelEnvironment(folder + "again/"));
    EXPECT_EQ(readFile(folder + "again/level.xml"), saved);
    // The colour was read from " 10 200 30", with a leading blank and no alpha. 10, 200 and 30 are
    // 0A, C8 and 1E in hexadecimal, and the alpha comes out as FF.
    EXPECT_EQ(engine().getGrass()->getPatch().getUpperColor(), 0xFF0AC81Eu);
    EXPECT_EQ(engine().getTerrain()->getSettings().maxHeight, 300.0f);

    // Without the visibility set switched on, no pvs element is written.
    context().r_pvs = false;
    ASSERT_TRUE(engine().saveLevelEnvironment(folder + "nopvs/"));
    EXPECT_EQ(readFile(folder + "nopvs/level.xml").find("<pvs"), std::string::npos);
}

TEST_F(LevelEnvironmentTest, AMalformedLevelStopsAfterTheElementsBeforeTheFault)
{
    // The closing level tag does not match the open <oops>. Grass and terrain have been handled by
    // then and keep their effect, but the three closing steps of a complete load do not come.
    writeLevel("<level><grass max_density_per_patch=\"120\"/><terrain numcells=\"4\"><oops></level>");
    RecordingObserver recorder;
    CWarningRecorder warnings;
    engine().loadLevelEnvironment(folder);
    EXPECT_EQ(engine().getGrass()->getPatch().getMaxGrassCount(), 120);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"Loading grass...", "Loading terrain..."}));
    EXPECT_TRUE(warnings.contains("XML Parser error"));

    recorder.steps.clear();
    // A folder without a level.xml reports no step at all.
    engine().loadLevelEnvironment(folder + "missing/");
    EXPECT_TRUE(recorder.steps.empty());
}

TEST_F(LevelEnvironmentTest, UnloadingReleasesTheEnvironment)
{
    writeLevel(kLevel);
    engine().loadLevelEnvironment(folder);
    // The level text has no splash element, so a splash is loaded by hand to give unloading
    // something to release.
    engine().getSplash()->load("data/Levels/demo/splash.tga");
    engine().unloadLevelEnvironment();
    EXPECT_FALSE(context().r_pvs);
    EXPECT_FALSE(context().r_glare);
    EXPECT_TRUE(context().cellFlags.empty());
    EXPECT_EQ(engine().getSkyTextureName(), "");
    EXPECT_EQ(engine().getShadows()->getTexture(), nullptr);
    EXPECT_EQ(engine().getSplash()->getTexture(), nullptr);
    EXPECT_EQ(engine().getSplash()->getUpTile(), nullptr);
}

TEST_F(LevelEnvironmentTest, TextureCategoriesListTheImagesThatLoad)
{
    const std::string images = folder + "images/";
    std::filesystem::create_directories(images);
    std::filesystem::copy_file("data/textures/shadow.tga", images + "a.tga");
    // The extension in capitals must be recognised as well.
    std::filesystem::copy_file("data/textures/LoadingBarUp.tga", images + "b.TGA");
    writeFile(images + "broken.tga", "not a picture");
    writeFile(images + "notes.txt", "not a texture at all");
    CWarningRecorder warnings;
    engine().loadTextureCategory(images, "props");
    std::vector<CTexture*> list;
    ASSERT_TRUE(engine().getTextureCategory("props", list));
    // broken.tga has the right extension but holds no picture, so it is left out of the list, as
    // is notes.txt.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->isLoaded() && list[1]->isLoaded());
    EXPECT_NE(engine().getTextures()->findTexture("broken.tga"), nullptr) << "registered even though it did not load";

    // A category name can be taken only once, even when the second folder is a different one.
    engine().loadTextureCategory(folder, "props");
    EXPECT_TRUE(warnings.contains("Error while loading Engine textures in '" + folder + "'. Category 'props' already exists"));
    // The null entry is a marker: asking for an unknown category must return false and leave the
    // caller's list as it was.
    std::vector<CTexture*> unchanged = {nullptr};
    EXPECT_FALSE(engine().getTextureCategory("scenery", unchanged));
    EXPECT_EQ(unchanged, std::vector<CTexture*>{nullptr});

    // Kept apart because the list is passed to another call below. The texture object outlives its
    // category; only its picture is released.
    CTexture* first = list[0];
    engine().removeTextureCategory("props");
    EXPECT_FALSE(engine().getTextureCategory("props", list));
    EXPECT_FALSE(first->isLoaded()) << "the category's load reference was the only one";
}

TEST_F(LevelEnvironmentTest, SkyTexturesAreListedByTitle)
{
    const std::vector<std::string> names = engine().getSkyTextureNames();
    // Titles have neither folder nor extension: dawn.tga is listed as "dawn", the form
    // getSkyTextureName gives too.
    EXPECT_NE(std::find(names.begin(), names.end(), "dawn"), names.end());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(LevelEnvironmentTest, UnitShadowsLieOnTheGroundOrOnTheirSupport)
{
    CShadowBatch& shadows = *engine().getShadows();
    CFlatRoof roof;
    CLevelEnvironmentPlacedThing unit(TPoint(5, 2, 5), 0.0f);
    unit.setSupport(&roof);
    // The same unit is queued twice, first on its support and then following the ground. 0.5 and
    // 1.5 come back as the lengths of the second and the first axis, 0.75 as the alpha.
    engine().addUnitShadow(unit, true, 2.0f, 0.5f, 1.5f, 0.75f);
    engine().addUnitShadow(unit, false, 2.0f, 0.5f, 1.5f, 0.75f);
    ASSERT_EQ(shadows.getQueue().size(), 2u);

    const TBillboard& onRoof = shadows.getQueue()[0];
    EXPECT_TRUE(pointsNear(onRoof.position, TPoint(5, 2.02f, 5)));
    EXPECT_EQ(onRoof.colour.toARGB(), TColor(1, 1, 1, 0.75f).toARGB());
    EXPECT_NEAR(onRoof.firstAxis.y, 0.0f, 1e-6f) << "in the roof's plane";
    EXPECT_NEAR(onRoof.firstAxis.length(), 1.5f, 1e-5f);
    EXPECT_NEAR(onRoof.secondAxis.length(), 0.5f, 1e-5f);
    // The product of two points is their dot product, so 0 means that the axes are at right
    // angles.
    EXPECT_NEAR(onRoof.firstAxis * onRoof.secondAxis, 0.0f, 1e-6f);

    // Following the ground (height 0 here), each axis reaches down to it.
    const TBillboard& onGround = shadows.getQueue()[1];
    // The centre stays near the unit's height of 2, lifted by 0.06, and the axes drop by 2 to
    // reach height 0. Only their horizontal parts keep the given sizes, which is why the second
    // axis is measured by x and z alone.
    EXPECT_TRUE(pointsNear(onGround.position, TPoint(5, 2.06f, 5)));
    EXPECT_TRUE(pointsNear(onGround.firstAxis, TPoint(0, -2.0f, 1.5f)));
    EXPECT_NEAR(onGround.secondAxis.y, -2.0f, 1e-6f);
    EXPECT_NEAR(std::hypot(onGround.secondAxis.x, onGround.secondAxis.z), 0.5f, 1e-5f);
}

} // namespace

// Level files arrive from servers: a name that leaves the game folder is
// refused with a warning and its element opens nothing.
TEST_F(LevelEnvironmentTest, NamesOutsideTheGameFolderAreRefusedAndNothingIsOpened)
{
    // A real picture outside the game folder: opened, it would load.
    const std::filesystem::path outside = std::filesystem::temp_directory_path() / "velmora_outside_level";
    std::filesystem::create_directories(outside);
    // Overwriting lets the copy succeed when an earlier run stopped before its cleanup.
    std::filesystem::copy_file("data/textures/LoadingBarUp.tga", outside / "x.tga",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string absolute = (outside / "x.tga").string();
    // The same picture, named relative to the working directory. The check below makes sure that
    // this name really climbs out with "..", so the two rounds test different kinds of name.
    const std::string climbing = std::filesystem::relative(absolute).string();
    ASSERT_EQ(climbing.rfind("..", 0), 0u) << climbing;

    CTextureManager& textures = *engine().getTextures();
    // Each element comes with a check that it left no trace. Terrain and grass are checked by an
    // attribute other than the refused one: heightmap and map must stay empty too, because one
    // refused name drops the whole element. For the level element, the default shadow texture must
    // still be in place.
    const struct {
        const char* element; // NAME stands for the hostile name
        std::function<bool()> untouched;
    } cases[] = {
        {"<level unit_shadows=\"NAME\"/>",
         [&] { return textures.findTexture("shadow")->getFileName() == "data/textures/shadow.tga"; }},
        {"<level><texture name=\"evil\" filename=\"NAME\"/></level>", [&] { return !textures.findTexture("evil"); }},
        {"<level><progress_loader splash=\"NAME\"/></level>", [&] { return !textures.findTexture("splash"); }},
        {"<level><sky texture=\"NAME\" mesh=\"dome\"/></level>", [&] { return !textures.findTexture("sky"); }},
        {"<level><terrain heightmap=\"h.raw\" colormap=\"NAME\"/></level>",
         [&] { return engine().getTerrain()->getSettings().heightmap.empty(); }},
        {"<level><grass map=\"grass.tga\" texture=\"NAME\"/></level>",
         [&] { return engine().getGrass()->getMapName().empty(); }},
        {"<level><pvs filename=\"NAME\"/></level>", [&] { return engine().getPVS()->getFileName().empty(); }},
    };
    // Two names and seven elements make 14 loads on one engine, with no unloading in between.
    for (const std::string& name : {absolute, climbing}) {
        for (const auto& c : cases) {
            std::string element = c.element;
            // The search is case-sensitive, so it passes over the attribute called name and finds
            // the four-letter marker.
            element.replace(element.find("NAME"), 4, name);
            SCOPED_TRACE(element);
            writeLevel(element);
            // New recorders in each round, so that the exact comparisons below see this load
            // alone.
            RecordingObserver recorder;
            CWarningRecorder warnings;
            engine().loadLevelEnvironment(folder);
            EXPECT_TRUE(c.untouched());
            // Comparing the whole list also rules out a second warning, such as one from trying to
            // open the file.
            EXPECT_EQ(warnings.warnings(),
                      std::vector<std::string>({"CEngine: level.xml: refusing '" + name + "': outside the game folder"}));
            const std::vector<std::string> rest = {"Loading Shader Textures...", "Loading Meshes...",
                                                   "Loading Messages..."};
            EXPECT_EQ(recorder.steps, rest) << "the element reported no step of its own";
        }
    }
    // This folder lies outside the one that TearDown removes, so the test clears it itself.
    std::filesystem::remove_all(outside);
}
