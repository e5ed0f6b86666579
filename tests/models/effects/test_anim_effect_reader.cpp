// Reading characters' anim_effects.xml files: keys, shared groups, events,
// characters read again, the reader's state between characters and files,
// bad elements, and the sample characters' own files.
#include <filesystem>

#include "models/effects/AnimCodeEffect.h"
#include "models/effects/AnimEffectFixture.h"
#include "models/effects/AnimParticlesEffect.h"
#include "models/effects/AnimSoundEffect.h"
#include "models/skinned/Behaviour.h"

namespace {

class AnimEffectReaderTest : public AnimEffectsTest {
protected:
    // The names of the cues of a group, in order.
    static std::vector<std::string> names(const CAnimEffectGroup* group)
    {
        std::vector<std::string> texts;
        if (group)
            for (const auto& effect : group->getEffects())
                texts.push_back(effect->getName());
        return texts;
    }
    const CAnimEffectGroup* keyGroup(int id, float ratio) const
    {
        const auto found = table().getKeys().find(TAnimEffectKey{id, ratio});
        return found == table().getKeys().end() ? nullptr : found->second;
    }
    int walkerAnimation(const std::string& name) const
    {
        return walker->getAnimationId(name) | TAnimEffectKey::kAnimationBit;
    }
};

using Names = std::vector<std::string>;

// An animation and a behaviour of the same name and ratio are two keys.
TEST_F(AnimEffectReaderTest, AnimationAndBehaviourKeysNeverMeet)
{
    ASSERT_TRUE(loadWalker("<animation name=\"walk\" ratio=\"0.5\"><sound name=\"a\"/></animation>"
                           "<behaviour name=\"long_distance\"><sound name=\"b\"/></behaviour>"));
    EXPECT_EQ(table().getKeys().size(), 2u);
    EXPECT_EQ(names(keyGroup(walkerAnimation("walk"), 0.5f)), Names{"a"});
    EXPECT_EQ(names(keyGroup(CBehaviour::LONG_DISTANCE, 0.5f)), Names{"b"});
    EXPECT_TRUE(warnings.warnings().empty());
}

TEST_F(AnimEffectReaderTest, RepeatedKeyIsReportedAndItsCuesJoinTheGroupBefore)
{
    ASSERT_TRUE(loadWalker("<behaviour name=\"fight\" ratio=\"0.4\"><sound name=\"a\"/></behaviour>"
                           "<behaviour name=\"fight\" ratio=\"0.4\"><sound name=\"b\"/></behaviour>"));
    EXPECT_TRUE(warnings.any("Anim effects key 'fight' for ratio 0.400000 already defined"));
    EXPECT_EQ(table().getKeys().size(), 1u);
    EXPECT_EQ(names(keyGroup(CBehaviour::FIGHT, 0.4f)), (Names{"a", "b"}));
}

TEST_F(AnimEffectReaderTest, GroupGivesItsCuesToEveryKeyInIt)
{
    ASSERT_TRUE(loadWalker("<group><animation name=\"walk\"/><animation name=\"idle\" ratio=\"0.35\"/>"
                           "<animation name=\"swing\"/><sound name=\"thud\"/></group>"
                           "<animation name=\"sway\"><sound name=\"own\"/></animation>"));
    const CAnimEffectGroup* shared = keyGroup(walkerAnimation("walk"), 0.5f);
    EXPECT_EQ(names(shared), Names{"thud"});
    EXPECT_EQ(keyGroup(walkerAnimation("idle"), 0.35f), shared);
    EXPECT_EQ(keyGroup(walkerAnimation("swing"), 0.5f), shared);
    EXPECT_EQ(names(keyGroup(walkerAnimation("sway"), 0.5f)), Names{"own"}) << "a key after the group has its own";
}

TEST_F(AnimEffectReaderTest, EventsByName)
{
    ASSERT_TRUE(loadWalker("<event name=\"dead\"><sound name=\"first\"/></event>"
                           "<event name=\"born\"><sound name=\"cry\"/></event>"
                           "<event name=\"dead\"><sound name=\"second\"/></event>"
                           "<event name=\"sneeze\"><sound name=\"atchoo\"/></event>"));
    EXPECT_EQ(names(table().getEventGroup(CAnimEffectPlayer::kDead)), Names{"second"}) << "the last one counts";
    EXPECT_EQ(names(table().getEventGroup(CAnimEffectPlayer::kBorn)), Names{"cry"});
    EXPECT_TRUE(warnings.any("Unknown event 'sneeze'"));
    EXPECT_EQ(table().getEventGroup(CAnimEffectPlayer::kHurt), nullptr) << "an unknown event's cues are dropped";
    const char* const eventNames[] = {"hurt", "dead", "weapon_collision", "spell_failed", "not_enough_mana", "born"};
    for (int id = 0; id <= CAnimEffectPlayer::kBorn; ++id)
        EXPECT_EQ(CAnimEffectCore::findEventId(eventNames[id]), id);
}

TEST_F(AnimEffectReaderTest, CharacterReadAgainReplacesItsTable)
{
    ASSERT_TRUE(loadText("<characters><character name=\"walker\"><event name=\"dead\"><sound name=\"old\"/></event>"
                         "<behaviour name=\"fight\"><sound name=\"old\"/></behaviour></character>"
                         "<character name=\"walker\"><event name=\"born\"><sound name=\"new\"/></event>"
                         "</character></characters>"));
    EXPECT_TRUE(warnings.any("CAnimEffectManager: Character 'walker' already defined. Overwriting definition"));
    EXPECT_EQ(table().getEventGroup(CAnimEffectPlayer::kDead), nullptr);
    EXPECT_TRUE(table().getKeys().empty());
    EXPECT_EQ(names(table().getEventGroup(CAnimEffectPlayer::kBorn)), Names{"new"});
}

// Files add characters; a character without a loaded model is reported and
// its elements go nowhere.
TEST_F(AnimEffectReaderTest, FilesAddCharactersOfLoadedModels)
{
    ASSERT_TRUE(loadWalker("<event name=\"dead\"><sound name=\"a\"/></event>"));
    ASSERT_TRUE(loadText("<characters><character name=\"ghost\"><event name=\"dead\"><sound name=\"boo\"/></event>"
                         "</character></characters>"));
    EXPECT_TRUE(warnings.any("Character 'ghost' has no loaded model"));
    EXPECT_EQ(manager.getTableCount(), 1u);
    EXPECT_EQ(names(table().getEventGroup(CAnimEffectPlayer::kDead)), Names{"a"});
    EXPECT_FALSE(manager.load(folder.path + "missing.xml"));
    manager.clear();
    EXPECT_EQ(manager.getTableCount(), 0u);
}

// A cue before any key, group or event of a character (or of a file) is
// reported and skipped: it never joins the group of the character or the
// file before, whose table may be gone by then.
TEST_F(AnimEffectReaderTest, CuesBeforeAnyGroupGoNowhere)
{
    ASSERT_TRUE(loadWalker("<behaviour name=\"fight\"><sound name=\"a\"/></behaviour>"));
    ASSERT_TRUE(loadWalker("<sound name=\"stray\"/><event name=\"dead\"><sound name=\"b\"/></event>"));
    EXPECT_TRUE(warnings.any("'sound' effect outside any event, key or group skipped"));
    EXPECT_TRUE(table().getKeys().empty());
    EXPECT_EQ(names(table().getEventGroup(CAnimEffectPlayer::kDead)), Names{"b"});

    warnings.clear();
    ASSERT_TRUE(loadText("<characters><character name=\"walker\"><event name=\"dead\"/></character>"
                         "<character name=\"walker\"><sound name=\"stray\"/></character></characters>"));
    EXPECT_TRUE(warnings.any("'sound' effect outside any event, key or group skipped"));
    EXPECT_EQ(table().getEventGroup(CAnimEffectPlayer::kDead), nullptr);
}

// Each bad element is reported and skipped; the cues beside it stay.
TEST_F(AnimEffectReaderTest, BadElementsAreReportedAndSkipped)
{
    struct TCase {
        const char* element;
        const char* warning;
    };
    const TCase cases[] = {
        {"<particles name=\"sparks\" scale=\"-1\"/>", "'particles' effect with scale -1.000000 skipped"},
        {"<particles name=\"sparks\" scale=\"nan\"/>", "'particles' effect with scale nan skipped"},
        {"<particles name=\"sparks\" timein=\"-2\"/>", "'particles' effect with timein -2.000000 skipped"},
        {"<particles bone=\"Arm\"/>", "'particles' effect without 'name' skipped"},
        {"<sound/>", "'sound' effect without 'name' skipped"},
        {"<sound name=\"a\" index=\"-7\"/>", "'sound' effect with index -7.000000 skipped"},
        {"<code name=\"x\"/>", "'code' effect without 'function' skipped"},
        {"<camera max_distance=\"0\"/>", "'camera' effect with max_distance 0.000000 skipped"},
        {"<camera time=\"-1\"/>", "'camera' effect with time -1.000000 skipped"},
        {"<model effect_type=\"Darken\"/>", "The model effect 'Darken' doesn't exists"},
        {"<model/>", "The model effect 'none' doesn't exists"},
        {"<whistle/>", "Unknown element 'whistle' in character 'walker'"},
    };
    for (const TCase& test : cases) {
        warnings.clear();
        ASSERT_TRUE(loadWalker(std::string("<behaviour name=\"fight\"><sound name=\"before\"/>") + test.element +
                               "<sound name=\"after\"/></behaviour>"));
        EXPECT_TRUE(warnings.any(test.warning)) << test.element;
        EXPECT_EQ(names(keyGroup(CBehaviour::FIGHT, 0.5f)), (Names{"before", "after"})) << test.element;
    }
}

TEST_F(AnimEffectReaderTest, BadKeysAreReportedAndMakeNoKey)
{
    struct TCase {
        const char* key;
        const char* warning;
    };
    const TCase cases[] = {
        {"<animation name=\"jump\">", "Can't find animation of character or behaviour 'jump'"},
        {"<behaviour name=\"dance\">", "Can't find animation of character or behaviour 'dance'"},
        {"<behaviour name=\"Fight\">", "Can't find animation of character or behaviour 'Fight'"},
        {"<behaviour name=\"fight\" ratio=\"1.5\">", "Ratio 1.500000 of 'fight' is outside 0 to 1"},
        {"<animation name=\"walk\" ratio=\"-0.1\">", "Ratio -0.100000 of 'walk' is outside 0 to 1"},
    };
    for (const TCase& test : cases) {
        warnings.clear();
        ASSERT_TRUE(loadWalker(std::string(test.key) + "<sound name=\"a\"/></" +
                               (test.key[1] == 'a' ? "animation" : "behaviour") + ">"));
        EXPECT_TRUE(warnings.any(test.warning)) << test.key;
        EXPECT_TRUE(table().getKeys().empty()) << test.key;
    }
}

// A bone the skeleton lacks is reported; the cue stays and behaves as one
// without a bone.
TEST_F(AnimEffectReaderTest, ParticlesOnAnUnknownBone)
{
    ASSERT_TRUE(loadWalker("<event name=\"hurt\"><particles name=\"sparks\" bone=\"Tail\"/>"
                           "<particles name=\"sparks\" bone=\"Arm\" scale=\"2\" timein=\"0.5\"/></event>"));
    EXPECT_TRUE(warnings.any("Bone 'Tail' is not defined in model 'walker'"));
    const auto& effects = table().getEventGroup(CAnimEffectPlayer::kHurt)->getEffects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(dynamic_cast<const CAnimParticlesEffect&>(*effects[0]).getBoneId(), -1);
    const auto& onArm = dynamic_cast<const CAnimParticlesEffect&>(*effects[1]);
    EXPECT_EQ(onArm.getBoneId(), caltest::TWalker::arm);
    EXPECT_EQ(onArm.getScale(), 2.0f);
    EXPECT_EQ(onArm.getTimeIn(), 0.5f);
}

// The sample characters' files name bones, animations, behaviours and
// particle systems that exist.
TEST_F(AnimEffectReaderTest, SampleCharactersReadCleanly)
{
    ASSERT_TRUE(particles().load("data/effects/particle_systems.xml"));
    for (const char* name : {"militia", "archer", "druid", "hedge_witch", "horse"}) {
        const std::string folder = std::string("data/geometry/characters/") + name + "/";
        ASSERT_TRUE(models().loadFile(folder + "index.xml")) << name;
        warnings.clear();
        ASSERT_TRUE(manager.load(folder + "anim_effects.xml")) << name;
        EXPECT_TRUE(warnings.warnings().empty()) << name << ": " << warnings.warnings().front();
        const CAnimEffectCore* read = manager.getTable(name);
        ASSERT_NE(read, nullptr) << name;
        EXPECT_GE(read->getKeys().size(), 4u) << name << " raises dust as it walks and runs";
        EXPECT_NE(read->getEventGroup(CAnimEffectPlayer::kHurt), nullptr) << name;
        EXPECT_NE(read->getEventGroup(CAnimEffectPlayer::kDead), nullptr) << name;
    }
}

} // namespace
