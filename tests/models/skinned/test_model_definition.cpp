/*
 * Writes small skeleton definitions in XML beside Cal3D files, has the model manager read them,
 * and checks the core model that results. Most tests pass the inner elements and the skeleton's
 * attributes to load(), which wraps them, has the file read and looks the model up by name. The
 * folder, the manager and the warning recorder are shared within a test, so a test that loads
 * repeatedly must clear recorded warnings itself to tell one case from the next. Bad parts of a
 * definition are expected to leave a warning and a model without that part, while an unreadable
 * skeleton yields no model.
 */
#include <cmath>
#include <string>
#include <vector>

#include <cal3d/coremodel.h>
#include <cal3d/saver.h>
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/render/TextureManager.h"
#include "models/skinned/CalTestModels.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelFolder.h"
#include "models/skinned/ModelManager.h"

namespace {

// A definition reader over a freshly written walker folder.
class ModelDefinitionTest : public ::testing::Test {
protected:
    // Reads a definition of the walker whose skeleton element holds `body`
    // (and has the attributes `skeleton`); answers the model, null when it
    // was not made.
    CCoreModel* load(const std::string& body, const std::string& skeleton = "")
    {
        // The definition spells the name "Walker" while the lookup below asks for "walker", so
        // each test that goes through here also relies on the model being filed under the
        // lower-case name.
        manager.loadFile(folder.define("<skeleton name=\"Walker\" " + skeleton + ">\n" + body + "</skeleton>\n"));
        return manager.getCoreModel("walker");
    }

    // The manager is constructed from the texture manager, so the texture manager has to be
    // declared first: members are built in declaration order and destroyed in reverse.
    CTextureManager textures;
    CModelManager manager{textures};
    CModelFolder folder{"test_model_definition"};
    CWarningRecorder warnings;
};

// Tests append these two meshes to their own elements, and a mesh count of 2 then shows that
// reading went on to the end of the definition. The camera test loads without them, so a model
// needs no mesh to be made.
const char kMeshes[] = "<mesh name=\"body\"/><mesh name=\"arm\"/>";

} // namespace

TEST_F(ModelDefinitionTest, AnimationsTakeTheirRecordsWithDefaultsFilledFromTheirLength)
{
    // The position of a case in the table is also the id its animation gets, and the values of
    // `expected` stand in the order of the comparisons below. In the third record start_range -2
    // comes out as 0.5, the animation's length, the missing end of the rotation window becomes 0.5
    // as well, and extra_damage_levels 5 comes out as 2.
    struct TCase {
        const char* element;
        TAnimationInfo expected;
    };
    // The walk and the idle last 1 s, the step back 0.5 s. Velocity y 0 takes
    // the skeleton's default rotation speed (4 here); a negative one is 0.
    const TCase cases[] = {
        {"<animation name=\"walk\" type=\"walk\" velocity=\"1.5 0 0\"/>",
         {0, 0, 0.0f, 1.0f, false, 1.5f, 4.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0}},
        {"<animation name=\"idle\" type=\"idle\"/>", {1, 0, 0.0f, 1.0f, false, 0.0f, 4.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0}},
        {"<animation name=\"step_back\" type=\"idle\" velocity=\"0 -2 3\" start_range=\"-2\" end_range=\"0.4\" "
         "rotation_allowed_start=\"0.1\" autoblock=\"1\" time_factor=\"2\" extra_damage_levels=\"5\"/>",
         {1, 1, 0.5f, 0.4f, true, 0.0f, 0.0f, 0.1f, 0.5f, 3.0f, 2.0f, 2}},
    };
    // Joining the elements in table order is what ties animation id to case index; the walk
    // becomes 0, the idle 1 and the step back 2.
    std::string body;
    for (const TCase& c : cases)
        body += c.element;
    const CCoreModel* model = load(body + kMeshes, "default_rotation_speed=\"4\"");
    ASSERT_NE(model, nullptr);
    // This has to stop the test on a mismatch, because the loop below indexes the table with the
    // model's ids.
    ASSERT_EQ(model->getAnimationCount(), int(std::size(cases)));
    for (int id = 0; id < model->getAnimationCount(); ++id) {
        SCOPED_TRACE(cases[id].element);
        const TAnimationInfo& info = model->getAnimationInfo(id);
        const TAnimationInfo& expected = cases[id].expected;
        EXPECT_EQ(info.typeIndex, expected.typeIndex);
        EXPECT_EQ(info.indexInType, expected.indexInType);
        EXPECT_FLOAT_EQ(info.startRange, expected.startRange);
        EXPECT_FLOAT_EQ(info.endRange, expected.endRange);
        EXPECT_EQ(info.autoblock, expected.autoblock);
        EXPECT_FLOAT_EQ(info.velocityX, expected.velocityX);
        EXPECT_FLOAT_EQ(info.velocityY, expected.velocityY);
        EXPECT_FLOAT_EQ(info.rotationAllowedStart, expected.rotationAllowedStart);
        EXPECT_FLOAT_EQ(info.rotationAllowedEnd, expected.rotationAllowedEnd);
        EXPECT_FLOAT_EQ(info.velocityZ, expected.velocityZ);
        EXPECT_FLOAT_EQ(info.timeFactor, expected.timeFactor);
        EXPECT_EQ(info.extraDamageLevels, expected.extraDamageLevels);
    }
    // Types are numbered by first appearance, so "walk" is 0 and "idle" is 1, and the second type
    // lists both of its animations in reading order.
    EXPECT_EQ(model->getAnimationTypeId("idle"), 1);
    EXPECT_EQ(model->getAnimationType(1).animationIds, (std::vector<int>{1, 2}));
}

TEST_F(ModelDefinitionTest, AnAnimationNameReadTwiceIsRegisteredWithItsType)
{
    // The first element takes the plain name. The second finds "walk" taken and is registered as
    // "walk-run". The third would need "walk-run" again, so it is refused with a warning and the
    // count stays at two.
    const CCoreModel* model = load("<animation name=\"walk\" type=\"walk\"/>"
                                   "<animation name=\"walk\" type=\"run\"/>"
                                   "<animation name=\"walk\" type=\"run\"/>" +
                                   std::string(kMeshes));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getAnimationNames(), (std::vector<std::string>{"walk", "walk-run"}));
    EXPECT_EQ(model->getAnimationId("walk-run"), 1);
    EXPECT_TRUE(warnings.any("Error loading core animation with type 'run' from file '" + folder.path + "walk.caf'"))
        << "the same name and type twice";
}

TEST_F(ModelDefinitionTest, AModelTakesAtMost256Animations)
{
    std::string body;
    // The bound is inclusive, so the definition holds one animation more than the limit: pose0 to
    // pose256. The last one must be turned away without costing the model its first 256.
    for (int id = 0; id <= CCoreModel::MAX_ANIMATIONS; ++id) {
        const std::string name = "pose" + std::to_string(id);
        // An animation's name selects its .caf file, so each pose needs a copy of its own;
        // otherwise it would fail for want of a file before the limit came into play.
        folder.copy("idle.caf", name + ".caf");
        body += "<animation name=\"" + name + "\" type=\"idle\"/>";
    }
    const CCoreModel* model = load(body + kMeshes);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getAnimationCount(), CCoreModel::MAX_ANIMATIONS);
    EXPECT_EQ(model->getAnimationId("pose255"), 255);
    EXPECT_TRUE(warnings.any("Too many animations defined for a single character 'walker'"));
}

TEST_F(ModelDefinitionTest, BlendTimesFillPairsRowsAndColumns)
{
    // The table starts at the skeleton's 0.2 throughout. "Walk", matched whatever its case, sets
    // row 0 to 0.3; the target "sway" sets column 2 to 0.4, also over the 0.3 in row 0. The pair
    // idle to walk asks for 0 and is stored as 0.0001, and the element naming "nobody" changes
    // nothing.
    const CCoreModel* model = load("<animation name=\"walk\" type=\"walk\"/>"
                                   "<animation name=\"idle\" type=\"idle\"/>"
                                   "<animation name=\"sway\" type=\"idle\"/>"
                                   "<blend_time source=\"Walk\" time=\"0.3\"/>"
                                   "<blend_time target=\"sway\" time=\"0.4\"/>"
                                   "<blend_time source=\"idle\" target=\"walk\" time=\"0\"/>"
                                   "<blend_time source=\"idle\" target=\"nobody\" time=\"0.9\"/>" +
                                       std::string(kMeshes),
                                   "blend_time=\"0.2\"");
    ASSERT_NE(model, nullptr);
    // Rows are sources, columns targets; later elements overwrite.
    const float expected[3][3] = {{0.3f, 0.3f, 0.4f}, {0.0001f, 0.2f, 0.4f}, {0.2f, 0.2f, 0.4f}};
    for (int source = 0; source < 3; ++source)
        for (int target = 0; target < 3; ++target)
            EXPECT_FLOAT_EQ(model->getBlendTime(source, target), expected[source][target]) << source << " " << target;
}

// Animations read after the first blend time grow the table; reading and
// writing their entries stays inside it.
TEST_F(ModelDefinitionTest, AnimationsAfterTheBlendTableGrowIt)
{
    // When the first blend_time is read the model has one animation, so the table covers just walk
    // to walk. The two idles that follow make it three by three, and the last element then writes
    // into row 2, which did not exist before.
    const CCoreModel* model = load("<animation name=\"walk\" type=\"walk\"/>"
                                   "<blend_time source=\"walk\" time=\"0.3\"/>"
                                   "<animation name=\"idle\" type=\"idle\"/>"
                                   "<animation name=\"sway\" type=\"idle\"/>"
                                   "<blend_time source=\"sway\" target=\"walk\" time=\"0.5\"/>" +
                                       std::string(kMeshes),
                                   "blend_time=\"0.2\"");
    ASSERT_NE(model, nullptr);
    // The entry written before the growth must survive it at its place, (0, 0), and the pairs no
    // element names, (1, 2) and (2, 2), must hold the default of 0.2.
    EXPECT_FLOAT_EQ(model->getBlendTime(0, 0), 0.3f);
    EXPECT_FLOAT_EQ(model->getBlendTime(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(model->getBlendTime(1, 2), 0.2f);
    EXPECT_FLOAT_EQ(model->getBlendTime(2, 2), 0.2f);
    EXPECT_FLOAT_EQ(model->getBlendTime(7, 0), 0.2f) << "an id beyond the model has the default";
}

TEST_F(ModelDefinitionTest, JointsFillTheirSlots)
{
    struct TCase {
        const char* joint;
        int slot;     // -1: refused
        const char* warning;
    };
    // The walker's bones are "Root", "Spine" and "Arm"; bone names with
    // spaces come from a richer skeleton below.
    const TCase cases[] = {
        {"<joint bone=\"Arm\" type=\"rhand\"/>", JOINT_RIGHT_HAND, nullptr},
        {"<joint bone=\"Spine\" type=\"shield\"/>", JOINT_SHIELD, nullptr},
        {"<joint bone=\"Root\" type=\"shield\"/>", -1, "<joint> type 2 redefined"},
        {"<joint bone=\"Root\"/>", -1, "<joint> must specify attribute type"},
        {"<joint bone=\"Tail\" type=\"lhand\"/>", -1, "Can't find bone 'Tail' in skeleton 'walker'"},
    };
    // The joints go into a single definition because their order matters: Spine claims the shield
    // slot first, which is what makes the later claim by Root a redefinition.
    std::string body;
    for (const TCase& c : cases)
        body += c.joint;
    const CCoreModel* model = load(body + kMeshes);
    ASSERT_NE(model, nullptr);
    // Slots hold bone ids, and the walker numbers Root 0, Spine 1 and Arm 2. A slot without a
    // joint answers -1, as does a slot past the end of the list.
    EXPECT_EQ(model->getJointBone(JOINT_RIGHT_HAND), 2);
    EXPECT_EQ(model->getJointBone(JOINT_LEFT_HAND), -1);
    EXPECT_EQ(model->getJointBone(JOINT_SHIELD), 1) << "the first shield joint stays";
    EXPECT_EQ(model->getJointBone(JOINT_FIRST_PASSENGER), -1) << "beyond the list";
    for (const TCase& c : cases) {
        if (c.warning) {
            EXPECT_TRUE(warnings.any(c.warning)) << c.joint;
        }
    }
}

// Joints without a type take their slot from the bone's name; passengers
// need a plain number after "Passenger ".
TEST_F(ModelDefinitionTest, JointSlotsFollowTheBoneNames)
{
    struct TCase {
        const char* bone;
        int slot; // -1: refused
    };
    // A bone's position here is its id in the skeleton built below. "Passenger 2" goes to the
    // first passenger slot plus 2. The last six names are refused: no number, a sign, a trailing
    // letter, nothing after the word, a word in front, and a number too large for 32 bits.
    const TCase cases[] = {
        {"Bip R Hand", JOINT_RIGHT_HAND}, {"Bip L Hand", JOINT_LEFT_HAND}, {"Big Shield", JOINT_SHIELD},
        {"Passenger 2", JOINT_FIRST_PASSENGER + 2}, {"Passenger 0", JOINT_FIRST_PASSENGER},
        {"Passenger x", -1}, {"Passenger -1", -1}, {"Passenger 2b", -1}, {"Passenger", -1},
        {"Seat Passenger 1", -1}, {"Passenger 99999999999", -1},
    };
    // Each bone is added with parent -1, so it is a root of its own and its place in the skeleton
    // carries no meaning; the names are what is tested.
    CalCoreModel skeleton("mount");
    std::string joints;
    for (const TCase& c : cases) {
        caltest::addBone(skeleton, c.bone, -1, CalVector(0.0f, 1.0f, 0.0f));
        joints += "<joint bone=\"" + std::string(c.bone) + "\"/>";
    }
    caltest::finishSkeleton(skeleton);
    // The skeleton has to be on disk before the definition is loaded, since loading the definition
    // reads it from there.
    CalSaver::saveCoreSkeleton(folder.path + "mount.csf", skeleton.getCoreSkeleton());
    manager.loadFile(folder.write("mount.xml", "<skeleton name=\"mount\">" + joints + "</skeleton>"));
    const CCoreModel* model = manager.getCoreModel("mount");
    ASSERT_NE(model, nullptr);
    int refused = 0;
    for (int id = 0; id < int(std::size(cases)); ++id) {
        if (cases[id].slot >= 0)
            EXPECT_EQ(model->getJointBone(cases[id].slot), id) << cases[id].bone;
        else
            ++refused;
    }
    // Passenger 2 makes the list long enough to cover slot 1 as well, but no bone claims that
    // slot, so it must read as empty.
    EXPECT_EQ(model->getJointBone(JOINT_FIRST_PASSENGER + 1), -1);
    size_t reported = 0;
    // The comparison adds 1 for each warning with this text. The total must equal the six refused
    // names, so a name refused silently or reported twice fails the test.
    for (const std::string& text : warnings.all())
        reported += text.find("Passenger must specify a number as 'Passenger 1'") != std::string::npos;
    EXPECT_EQ(reported, size_t(refused));
}

TEST_F(ModelDefinitionTest, SkeletonAttributesSetTheModelsSizesAndTimes)
{
    // Attributes left out show the defaults: the little collision radius follows the collision
    // radius given here, and the shadow size along z is 1.
    const CCoreModel* model =
        load(kMeshes, "class=\"Light_Vehicle\" radius=\"2\" collision_radius=\"0.7\" scale=\"1.5\" scale_variance=\"0.1\" "
                      "shadow_size_x=\"3\" offset_z=\"0.25\" min_idle_time=\"4\" max_idle_time=\"10\" bone_to_aim=\"Spine\"");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getClass(), "Light_Vehicle");
    EXPECT_FLOAT_EQ(model->getRadius(), 2.0f);
    EXPECT_FLOAT_EQ(model->getCollisionRadius(), 0.7f);
    EXPECT_FLOAT_EQ(model->getLittleCollisionRadius(), 0.7f) << "defaults to the collision radius";
    EXPECT_FLOAT_EQ(model->getShadowSizeX(), 3.0f);
    EXPECT_FLOAT_EQ(model->getShadowSizeZ(), 1.0f);
    EXPECT_FLOAT_EQ(model->getSkeletonOffset(), 0.25f);
    EXPECT_FLOAT_EQ(model->getMinIdleTime(), 4.0f);
    // The model keeps the shortest idle time and the span above it, not the longest time: 10 - 4 =
    // 6.
    EXPECT_FLOAT_EQ(model->getIdleTimeSpan(), 6.0f);
    EXPECT_EQ(model->getBoneToAim(), 1);
    EXPECT_FALSE(model->isRandomTextureDisabled());
    // The scale is drawn anew on each call, from 1.5 - 0.1 to 1.5 + 0.1, so a single draw could
    // fall inside the limits by chance.
    for (int draw = 0; draw < 20; ++draw) {
        const float scale = model->getRandomScale();
        EXPECT_GE(scale, 1.4f);
        EXPECT_LE(scale, 1.6f);
    }
}

TEST_F(ModelDefinitionTest, CameraParametersFocusOnLightVehiclesUnlessTold)
{
    struct TCase {
        const char* modelClass;
        const char* params;
        bool focus;
    };
    const TCase cases[] = {
        {"light_vehicle", "", true},
        {"light_vehicle", "get_focus_when_rided=\"0\"", false},
        {"", "", false},
        {"", "get_focus_when_rided=\"1\"", true},
    };
    // The four rounds load the same model name through one manager, so each load has to replace
    // the model before it. Were the first one kept, the second round would still read a focus of
    // true.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.modelClass) + " " + c.params);
        const CCoreModel* model = load("<camera_params min_distance=\"2\" " + std::string(c.params) + "/>",
                                       "class=\"" + std::string(c.modelClass) + "\"");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getCameraParams().getFocusWhenRided, c.focus);
        EXPECT_FLOAT_EQ(model->getCameraParams().minDistance, 2.0f);
        // The element gives no max_distance, so this is the default.
        EXPECT_FLOAT_EQ(model->getCameraParams().maxDistance, 75.0f);
    }
}

TEST_F(ModelDefinitionTest, TextureEffectsReadTheirFrameSequence)
{
    // The trailing blanks of the first list must not add a frame. The second list ends at "x",
    // which loses the 4 behind it but keeps the effect with its first two frames.
    const CCoreModel* model = load("<texture_effect speed=\"2\" seq=\"3 7 9 11  \" is_vertical=\"1\"/>"
                                   "<texture_effect seq=\"1 2 x 4\"/>");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->getTextureEffects().size(), 2u);
    EXPECT_EQ(model->getTextureEffects()[0].frames, (std::vector<int32_t>{3, 7, 9, 11}));
    EXPECT_TRUE(model->getTextureEffects()[0].vertical);
    EXPECT_FLOAT_EQ(model->getTextureEffects()[0].speed, 2.0f);
    EXPECT_EQ(model->getTextureEffects()[1].frames, (std::vector<int32_t>{1, 2})) << "up to the first non-number";
}

TEST_F(ModelDefinitionTest, ProblemsInTheDataAreReportedAndSkipped)
{
    struct TCase {
        const char* element;
        const char* warning;
    };
    const TCase cases[] = {
        {"<animation name=\"dance\" type=\"idle\"/>", "Error loading core animation with type 'idle'"},
        {"<mesh name=\"cloak\"/>", "Error loading core mesh from data/test_model_definition/cloak.cmf"},
        {"<texture name=\"skin\" filename=\"skin.tga\"/>", "Texture with name skin not defined in skeleton 'walker'"},
        {"<animation name=\"../../../walk\" type=\"idle\"/>", "refusing"},
        {"<bone id=\"3\"/>", "Bone id 3 out of range (only 3 bones defined) while reading bones of model walker"},
        {"<behaviours config=\"sword\"/>", "You should declare a default behaviour before declaring behaviours sword"},
        {"<unknown_element/>", nullptr},
    };
    // The bad element stands between a good animation and two good meshes, so the counts of 1 and
    // 2 show that what comes before and after it is still read.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.element);
        // The recorder is shared by the rounds; without this a message from an earlier case could
        // satisfy the check of a later one.
        warnings.clear();
        const CCoreModel* model = load("<animation name=\"walk\" type=\"walk\"/>" + std::string(c.element) + kMeshes);
        ASSERT_NE(model, nullptr) << "the model is loaded without that part";
        EXPECT_EQ(model->getAnimationCount(), 1);
        EXPECT_EQ(model->getMeshCount(), 2);
        if (c.warning) {
            EXPECT_TRUE(warnings.any(c.warning));
        } else {
            // Only the renderers speak up: this test runs without an engine.
            for (const std::string& text : warnings.all())
                EXPECT_EQ(text.rfind("CManagedResource:", 0), 0u) << text;
        }
    }
}

TEST_F(ModelDefinitionTest, ABoneToAimThatNamesNoBoneKeepsTheDefault)
{
    const CCoreModel* model = load(kMeshes, "bone_to_aim=\"Head\"");
    ASSERT_NE(model, nullptr);
    // The walker's bones have ids 0 to 2, so the default of 3 is not one of them and cannot be
    // mistaken for a bone that was found.
    EXPECT_EQ(model->getBoneToAim(), 3);
    EXPECT_TRUE(warnings.any("bone_to_aim 'Head' names no bone of skeleton 'walker'"));
}

// A damaged or missing Cal3D file is reported and leaves that file out;
// a skeleton that cannot be read leaves the whole model out.
TEST_F(ModelDefinitionTest, DamagedCal3DFilesAreRefusedBeforeTheLibraryReadsThem)
{
    struct TCase {
        const char* file;
        size_t keep;   // bytes kept of the sound file
        const char* warning;
        bool modelLoaded;
    };
    const TCase cases[] = {
        {"walker.csf", 30, "Error loading core skeleton from data/test_model_definition/walker.csf", false},
        {"walk.caf", 40, "Error loading core animation with type 'walk'", true},
        {"arm.cmf", 50, "Error loading core mesh from data/test_model_definition/arm.cmf", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        // This opens the folder under the fixture's own name so that the case starts from sound
        // files. If the cut walker.csf of the first case remained, the two later cases could not
        // load their model.
        CModelFolder damaged("test_model_definition");
        // The sound file is read in full before it is overwritten with its first `keep` bytes, so
        // the header may survive while the data behind it breaks off.
        damaged.write(c.file, damaged.read(c.file).substr(0, c.keep));
        warnings.clear();
        // Without this a model loaded in an earlier round could answer the lookup, and the first
        // case expects null.
        manager.clear();
        const CCoreModel* model = load("<animation name=\"walk\" type=\"walk\"/>" + std::string(kMeshes));
        EXPECT_TRUE(warnings.any(c.warning));
        EXPECT_EQ(model != nullptr, c.modelLoaded);
    }
}
