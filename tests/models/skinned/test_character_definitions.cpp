// The characters shipped in data/geometry/characters/ read through the
// engine's model manager as a level reads them: without a warning, with an
// animation for every behaviour their default table maps, their weapon
// tables, their joints and skin renderers that draw them on the device;
// and played by model instances: every behaviour's animation runs, and a
// walking instance moves by its stride without its feet sliding.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/SkinRenderer.h"

namespace {

const char kModelsIndex[] = "data/geometry/characters/index.xml";

class CharacterDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        // The recorder is a member and so exists before the harness starts. Clearing it here
        // leaves only the warnings raised by reading the characters.
        warnings.clear();
        ASSERT_TRUE(manager().loadFile(kModelsIndex));
    }

    // Goes through the engine instance, so it may be called only once the harness has started, as
    // SetUp does. A failed ASSERT in SetUp keeps the test body from running, so tests need not
    // check this again.
    CModelManager& manager() { return *CEngine::instance()->getModels(); }

    CAppHarness harness;
    CWarningRecorder warnings;
};

// The name serves as the model's, its mesh's and its first texture's name alike. The weapon tables
// are those expected besides "default", and each joint slot listed must lead to a bone.
struct TCharacterCase {
    const char* name;
    std::vector<std::string> weaponTables;
    std::vector<int> jointSlots;
};

// The horse has no weapon tables, so the loop over them does nothing for it; its joints are
// passenger seats instead of hands.
const TCharacterCase kCharacters[] = {
    {"militia", {"small_weapon_and_shield", "small_weapon_in_one_hand", "riding"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND, JOINT_SHIELD}},
    {"archer", {"bow_and_projectiles", "small_weapon_in_one_hand", "riding"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"druid", {"big_weapon_using_two_hands", "no_weapon", "riding"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"hedge_witch", {"big_weapon_using_two_hands", "no_weapon", "riding"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"horse", {}, {JOINT_FIRST_PASSENGER + 1, JOINT_FIRST_PASSENGER + 2}},
};

TEST_F(CharacterDefinitionsTest, EveryCharacterReadsWithoutAWarning)
{
    // Each warning becomes a failure of its own, so one run lists them all with their text.
    for (const std::string& warning : warnings.all())
        ADD_FAILURE() << warning;
    for (const TCharacterCase& c : kCharacters) {
        const CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_GE(model->getAnimationCount(), 10) << c.name;
        EXPECT_EQ(manager().getMeshNames(c.name), std::vector<std::string>{c.name});
        ASSERT_NE(model->getRenderer(0), nullptr) << c.name;
        EXPECT_TRUE(model->getRenderer(0)->isReady()) << c.name << " is skinned on the graphics card";
        // Its own texture first; a model both sides field also has the other side's colours.
        EXPECT_EQ(model->findTextureIndex(c.name), 0) << c.name;
        EXPECT_LE(model->getTextures().size(), 2u) << c.name;
    }
}

TEST_F(CharacterDefinitionsTest, EveryBehaviourTheDefaultTableMapsPlaysAnAnimation)
{
    for (const TCharacterCase& c : kCharacters) {
        CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        ASSERT_TRUE(model->hasBehavioursTable("default")) << c.name;
        const CBehavioursTable& table = model->getBehavioursTable("default");
        // Counts pairs of behaviour and alert level, not behaviours: one mapped at two levels adds
        // 2, so 20 such behaviours reach the minimum of 40 below.
        int mapped = 0;
        for (int id = 1; id < CBehaviour::COUNT; ++id) {
            for (int alert = 0; alert < CBehavioursTable::ALERT_LEVELS; ++alert) {
                const TBehaviourEntry& entry = table.getEntry(id, alert);
                // An entry whose behaviour is NONE is a gap in the table. Gaps are allowed here,
                // except for the mandatory behaviours checked further down.
                if (entry.behaviourId == CBehaviour::NONE)
                    continue;
                ++mapped;
                SCOPED_TRACE(std::string(c.name) + " " + CBehaviour::getBehaviourName(id));
                // Must stop the test on failure, because the next line looks the animation type up
                // by this number.
                ASSERT_GE(entry.animationType, 0);
                EXPECT_FALSE(model->getAnimationType(entry.animationType).animationIds.empty());
            }
        }
        EXPECT_GE(mapped, 2 * 20) << c.name;
        for (const char* mandatory : {"impact", "step_back"}) {
            const int id = CBehaviour::getBehaviourId(mandatory);
            EXPECT_NE(table.getEntry(id, 0).behaviourId, CBehaviour::NONE) << c.name << " " << mandatory;
        }
        for (const std::string& weapon : c.weaponTables)
            EXPECT_TRUE(model->hasBehavioursTable(weapon)) << c.name << " " << weapon;
    }
}

// Every caster fights as a wizard: of the wizard class, it charges a spell
// with its invocation and releases it with a cast.
TEST_F(CharacterDefinitionsTest, EveryCasterChargesAndReleasesItsSpellsAsAWizard)
{
    // The wizard is not in kCharacters, so this is the one test here that looks at it.
    for (const char* name : {"druid", "hedge_witch", "wizard"}) {
        SCOPED_TRACE(name);
        CCoreModel* model = manager().getCoreModel(name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getClass(), "wizard");
        const CBehavioursTable& table = model->getBehavioursTable("default");
        for (const int id : {int(CBehaviour::LOADING_SHOOT), int(CBehaviour::AFTER_SHOOT)}) {
            const TBehaviourEntry& entry = table.getEntry(id, 0);
            ASSERT_NE(entry.behaviourId, CBehaviour::NONE) << CBehaviour::getBehaviourName(id);
            ASSERT_GE(entry.animationType, 0);
            EXPECT_FALSE(model->getAnimationType(entry.animationType).animationIds.empty()) << CBehaviour::getBehaviourName(id);
        }
    }
}

TEST_F(CharacterDefinitionsTest, HandsShieldsAndSeatsAreJoints)
{
    for (const TCharacterCase& c : kCharacters) {
        const CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        // Bone 0 is a valid answer; only a negative number means that the slot has no bone.
        for (int slot : c.jointSlots)
            EXPECT_GE(model->getJointBone(slot), 0) << c.name << " slot " << slot;
    }
}

// texture_effects.xml names its faces by their corners; the druid's chest
// rune (one quad) is found and its four corners carry the effect's step.
TEST_F(CharacterDefinitionsTest, TheRuneFacesOfTheTextureEffectAreFound)
{
    for (const TCharacterCase& c : kCharacters) {
        CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        CSkinMeshRenderer* renderer = model->getRenderer(0);
        ASSERT_NE(renderer, nullptr) << c.name;
        const TSkinMeshVertex* vertices = renderer->getSkinVertices();
        ASSERT_NE(vertices, nullptr) << c.name;
        int tagged = 0;
        // The comparison adds 1 for each vertex whose first effect size is above zero, so tagged
        // ends as the number of marked vertices.
        for (int v = 0; v < renderer->getVertexCount(); ++v)
            tagged += vertices[v].effectSizes[0] > 0.0f;
        // A model without texture effects must have no marked vertex at all, so the same check
        // also catches marks set on the wrong character.
        const bool runes = !model->getTextureEffects().empty();
        EXPECT_EQ(tagged, runes ? 4 : 0) << c.name;
        if (runes) {
            for (int v = 0; v < renderer->getVertexCount(); ++v) {
                if (vertices[v].effectSizes[0] > 0.0f) {
                    EXPECT_FLOAT_EQ(vertices[v].effectSizes[0], model->getTextureEffects()[0].size);
                }
            }
        }
    }
}

// The feet: a person's two, a beast's four.
std::vector<int> feet(const CModelInstance& instance)
{
    std::vector<int> bones;
    for (const char* name : {"Bip01 L Foot", "Bip01 R Foot", "Bip01 FL Foot", "Bip01 FR Foot", "Bip01 BL Foot",
                             "Bip01 BR Foot"}) {
        // A name that this skeleton lacks gives a negative id and is skipped, which lets one list
        // of names serve both people and beasts.
        const int bone = instance.getCoreBoneId(name);
        if (bone >= 0)
            bones.push_back(bone);
    }
    return bones;
}

TEST_F(CharacterDefinitionsTest, CyclesMoveInstancesByTheirStrideWhileTheFeetOnTheGroundStayPut)
{
    constexpr float kStep = 1.0f / 60.0f;
    for (const TCharacterCase& c : kCharacters) {
        CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        for (int id = 0; id < model->getAnimationCount(); ++id) {
            const TAnimationInfo& info = model->getAnimationInfo(id);
            // Without a forward velocity the animation plays on the spot and has no stride to
            // compare.
            if (info.velocityX == 0.0f)
                continue;
            SCOPED_TRACE(std::string(c.name) + " " + model->getAnimationNames()[size_t(id)]);
            auto instance = std::make_unique<CModelInstance>(*model);
            ASSERT_TRUE(instance);
            // Only the cycle under test may move the bones. Other cycles are cleared and the blend
            // time is zero, so no cross-fade mixes into the measured path.
            instance->clearCycles();
            instance->blendCycle(id, 0.0f);
            // This update of no length comes before the measuring starts, and its root motion is
            // not added to the distance travelled.
            instance->update(0.0f);
            const std::vector<int> bones = feet(*instance);
            ASSERT_GE(bones.size(), 2u);
            // Each foot's way through the world over one cycle.
            std::vector<std::vector<TPoint>> paths(bones.size());
            TPoint travelled;
            const float duration = model->getCoreAnimation(id)->getDuration();
            // Rounds down so that the steps do not run past the end of the cycle: a duration of
            // 1.01 s gives int(60.6) = 60 frames.
            const int frames = int(duration / kStep);
            for (int frame = 0; frame < frames; ++frame) {
                instance->update(kStep);
                // Root motion is what the last update alone contributed, so it has to be summed
                // after every step. Adding the bone's position to the sum gives the foot's place
                // in the world.
                travelled = travelled + instance->getRootMotion();
                for (size_t f = 0; f < bones.size(); ++f)
                    paths[f].push_back(travelled + instance->getBonePosition(bones[f]));
            }
            for (size_t f = 0; f < bones.size(); ++f) {
                // The ground is taken as the foot's own lowest height in the cycle, since a foot
                // bone need not come down to height 0.
                float ground = paths[f].front().y;
                for (const TPoint& p : paths[f])
                    ground = std::min(ground, p.y);
                // Points at the first frame of the current contact and is reset as soon as the
                // foot lifts more than 0.005. Comparing with that frame, not with the previous
                // one, lets a slow slide add up until it shows. The paths no longer grow here, so
                // the pointer stays valid.
                const TPoint* landing = nullptr;
                int plantedFrames = 0;
                for (const TPoint& p : paths[f]) {
                    if (p.y > ground + 0.005f) {
                        landing = nullptr;
                        continue;
                    }
                    landing = landing ? landing : &p;
                    ++plantedFrames;
                    EXPECT_LT(p.distancexz(*landing), 0.015f) << "foot " << f << " slides";
                }
                // Guards against a foot that merely touches its lowest point, which would pass the
                // sliding check trivially. With 60 frames at least 12 must be on the ground.
                EXPECT_GE(plantedFrames, frames / 5) << "foot " << f << " stays on the ground a while";
            }
            // Uses the time really stepped, frames * kStep, because the rounded-down frame count
            // can fall short of the duration. The velocity is for the unscaled model, hence the
            // factor for the instance's scale.
            const float stride = info.velocityX * float(frames) * kStep * instance->getScale();
            EXPECT_NEAR(std::hypot(travelled.x, travelled.z), stride, 0.02f);
        }
    }
}

TEST_F(CharacterDefinitionsTest, EveryBehaviourOfTheDefaultTablePlaysOnAnInstance)
{
    constexpr float kStep = 1.0f / 30.0f;
    for (const TCharacterCase& c : kCharacters) {
        CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        const CBehavioursTable& table = model->getBehavioursTable("default");
        for (int behaviour = 1; behaviour < CBehaviour::COUNT; ++behaviour) {
            const TBehaviourEntry& entry = table.getEntry(behaviour, 0);
            if (entry.behaviourId == CBehaviour::NONE)
                continue;
            // A behaviour's animation type can hold several animations; each is played on a fresh
            // instance so that nothing carries over from the one before.
            for (int id : model->getAnimationType(entry.animationType).animationIds) {
                SCOPED_TRACE(std::string(c.name) + " " + CBehaviour::getBehaviourName(behaviour) + " " +
                             model->getAnimationNames()[size_t(id)]);
                auto instance = std::make_unique<CModelInstance>(*model);
                ASSERT_TRUE(instance);
                const float duration = model->getCoreAnimation(id)->getDuration();
                EXPECT_GT(duration, 0.3f);
                // Instances start on their first animation, as the model manager makes them.
                instance->blendCycle(0, 0.0f);
                // Cycles and actions end differently: a cycle goes on as the target once blended
                // in, while an action runs out by itself. Each kind therefore has its own check.
                if (!entry.isAction) {
                    instance->blendCycle(id, 0.2f);
                    for (float t = 0; t < 1.0f; t += kStep)
                        instance->update(kStep);
                    EXPECT_EQ(instance->getTargetCycle(), id);
                    // Animation 0 is already running, so blending to it starts no cross-fade and
                    // the weight stays 0. For any other id the 0.2 s blend is long over after one
                    // second, and the weight is 1.
                    EXPECT_FLOAT_EQ(instance->getBlendWeight(), id == 0 ? 0.0f : 1.0f) << "the cross-fade ended";
                    continue;
                }
                instance->executeAction(id, 0.1f, 0.1f, 1.0f);
                // Plays half a second beyond the animation's length, so an action that should end
                // has had time to do so.
                for (float t = 0; t < duration + 0.5f; t += kStep)
                    instance->update(kStep);
                // A death stays on its last frame; every other action ends.
                EXPECT_EQ(instance->isActionPlaying(), model->isAutoblock(id));
            }
        }
    }
}

} // namespace
