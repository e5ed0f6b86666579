// The characters shipped in data/geometry/characters/ read through the
// engine's model manager as a level reads them: without a warning, with an
// animation for every behaviour their default table maps, their weapon
// tables, their joints and skin renderers that draw them on the device.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "harness/AppHarness.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/BehaviourTable.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/SkinRenderer.h"

namespace {

const char kModelsIndex[] = "data/geometry/characters/index.xml";

class CharacterDefinitionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        warnings.clear();
        ASSERT_TRUE(manager().loadFile(kModelsIndex));
    }

    CModelManager& manager() { return *CEngine::instance()->getModels(); }

    CAppHarness harness;
    CWarningRecorder warnings;
};

struct TCharacterCase {
    const char* name;
    std::vector<std::string> weaponTables;
    std::vector<int> jointSlots;
};

const TCharacterCase kCharacters[] = {
    {"militia", {"small_weapon_and_shield", "small_weapon_in_one_hand"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND, JOINT_SHIELD}},
    {"archer", {"bow_and_projectiles", "small_weapon_in_one_hand"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"druid", {"big_weapon_using_two_hands", "no_weapon"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"hedge_witch", {"no_weapon"}, {JOINT_RIGHT_HAND, JOINT_LEFT_HAND}},
    {"horse", {}, {JOINT_FIRST_PASSENGER + 1, JOINT_FIRST_PASSENGER + 2}},
};

TEST_F(CharacterDefinitionsTest, EveryCharacterReadsWithoutAWarning)
{
    for (const std::string& warning : warnings.all())
        ADD_FAILURE() << warning;
    for (const TCharacterCase& c : kCharacters) {
        const CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        EXPECT_GE(model->getAnimationCount(), 10) << c.name;
        EXPECT_EQ(manager().getMeshNames(c.name), std::vector<std::string>{c.name});
        ASSERT_NE(model->getRenderer(0), nullptr) << c.name;
        EXPECT_TRUE(model->getRenderer(0)->isReady()) << c.name << " is skinned on the graphics card";
        EXPECT_EQ(model->getTextures().size(), 1u) << c.name;
    }
}

TEST_F(CharacterDefinitionsTest, EveryBehaviourTheDefaultTableMapsPlaysAnAnimation)
{
    for (const TCharacterCase& c : kCharacters) {
        CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        ASSERT_TRUE(model->hasBehavioursTable("default")) << c.name;
        const CBehavioursTable& table = model->getBehavioursTable("default");
        int mapped = 0;
        for (int id = 1; id < CBehaviour::COUNT; ++id) {
            for (int alert = 0; alert < CBehavioursTable::ALERT_LEVELS; ++alert) {
                const TBehaviourEntry& entry = table.getEntry(id, alert);
                if (entry.behaviourId == CBehaviour::NONE)
                    continue;
                ++mapped;
                SCOPED_TRACE(std::string(c.name) + " " + CBehaviour::getBehaviourName(id));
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

TEST_F(CharacterDefinitionsTest, HandsShieldsAndSeatsAreJoints)
{
    for (const TCharacterCase& c : kCharacters) {
        const CCoreModel* model = manager().getCoreModel(c.name);
        ASSERT_NE(model, nullptr) << c.name;
        for (int slot : c.jointSlots)
            EXPECT_GE(model->getJointBone(slot), 0) << c.name << " slot " << slot;
    }
}

} // namespace
