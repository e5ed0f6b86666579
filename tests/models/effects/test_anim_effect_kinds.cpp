// What each kind of cue does when it fires: the gate on players and
// vehicles, the Lua call queued with its name quoted, the camera shake by
// distance, particles on a bone, at a hit or at the unit, simple bursts now
// or later, and model looks.
#include <sstream>

#include "common/TestSounds.h"
#include "engine/cameras/Camera.h"
#include "game/army/ArmyManager.h"
#include "game/trackers/TrackerWorld.h"
#include "media/SoundBufferSet.h"
#include "media/SoundManager.h"
#include "models/effects/AnimEffectFixture.h"
#include "models/effects/AnimModelEffect.h"
#include "models/effects/AnimParticlesEffect.h"
#include "models/particles/ParticleInstance.h"
#include "models/skinned/ModelInstance.h"

namespace {

using caltest::TWalker;

// A world whose current camera is the test's own.
class CCameraWorld : public CTrackerWorld {
public:
    const CCamera* getCurrentCamera() const override { return &camera; }
    CCamera camera;
};

class AnimEffectKindsTest : public AnimEffectsTest {
protected:
    void SetUp() override
    {
        AnimEffectsTest::SetUp();
        unit.set_position(TPoint(10.0f, 0.0f, 5.0f));
        game().setTrackerWorld(&world);
    }
    void TearDown() override
    {
        game().setTrackerWorld(nullptr);
        AnimEffectsTest::TearDown();
    }
    // Fires the cues of the "hurt" event read from `cues` on the unit.
    void fireHurt(const std::string& cues, const THitRecord* hit = nullptr)
    {
        ASSERT_TRUE(loadWalker("<event name=\"hurt\">" + cues + "</event>"));
        manager.newEffectPlayer("walker", &unit)->raiseEvent(CAnimEffectPlayer::kHurt, hit);
    }
    // What a saved game would hold of the sequencer.
    static std::string saved()
    {
        std::ostringstream out;
        sequencer().writeStatus(out);
        return out.str();
    }
    // The placed instances of the system, in making order.
    static const CParticleManager::TInstances& instancesOf(const std::string& name)
    {
        static const CParticleManager::TInstances none;
        const auto found = particles().getPlainTable().find(name);
        return found == particles().getPlainTable().end() ? none : found->second;
    }
    TPoint boneInWorld(int bone) const { return unit.body.getBonePosition(bone).transformed(unit.getWorldMatrix()); }

    CWalkerUnit unit{3, *walker};
    CWalkerUnit horse{4, *walker};
    CCameraWorld world;
};

void expectPoint(const TPoint& actual, const TPoint& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The name reaches the queued code only as a Lua literal; a function that
// is not defined queues nothing.
TEST_F(AnimEffectKindsTest, CodeCueQueuesACallWithItsNameQuoted)
{
    run("_G['odd\"name'] = function(u) end on_hurt = function(u) end");
    fireHurt("<code function=\"odd&quot;name\"/><code function=\"on_hurt\"/><code function=\"undefined\"/>");
    EXPECT_EQ(queued(), (std::vector<std::string>{"_G[\"odd\\\"name\"](get_unit_by_id(3))",
                                                  "_G[\"on_hurt\"](get_unit_by_id(3))"}));
    game().getScripter()->runQueuedScripts();
    EXPECT_TRUE(queued().empty());
}

// Gated cues fire only for a player's unit when so marked, and only while
// the unit's vehicle state matches their flag (on foot by default).
TEST_F(AnimEffectKindsTest, GateOnPlayersAndVehicles)
{
    run("on_hurt = function(u) end");
    struct TCase {
        const char* attributes;
        bool riding;
        bool fires;
    };
    const TCase cases[] = {
        {"", false, true},
        {"", true, false},
        {"in_vehicle=\"1\"", true, true},
        {"in_vehicle=\"1\"", false, false},
        {"onlyplayer=\"1\"", false, false},
    };
    for (const TCase& test : cases) {
        unit.vehicle = test.riding ? &horse : nullptr;
        fireHurt(std::string("<code function=\"on_hurt\" ") + test.attributes + "/>");
        EXPECT_EQ(queued().size(), test.fires ? 1u : 0u) << test.attributes << (test.riding ? " riding" : "");
        game().getScripter()->clearQueue();
    }
}

// A sound plays flat, or at the unit when positional, in the variant asked.
TEST_F(AnimEffectKindsTest, SoundsFlatOrAtTheUnit)
{
    CSoundManager& sounds = *game().getSoundManager();
    const std::string flat = writeTestWave(folder.path + "thud_0.wav", 5.0);
    const std::string placed = writeTestWave(folder.path + "thud_1.wav", 5.0);
    sounds.loadSounds(folder.write("sounds.xml", "<sounds>" + soundElement("effect", "thud", flat) +
                                                     soundElement("ambient3D", "thud", placed) + "</sounds>"));
    fireHurt("<sound name=\"thud\" index=\"1\" positional=\"1\"/><sound name=\"thud\"/>"
             "<sound name=\"silence\"/>");
    EXPECT_TRUE(sounds.findSound("thud", 0)->bufferSet->isPlaying(0)) << "flat";
    ASSERT_EQ(sounds.get3DSounds().size(), 1u);
    const CEffect3D& atUnit = *sounds.get3DSounds()[0];
    EXPECT_EQ(atUnit.getDefinition()->file, placed);
    EXPECT_EQ(atUnit.getFollowed(), &unit) << "at the unit";
    sounds.clearDefinitions();
}

// Amplitude (1 - distance / max distance) x amount for the active camera's
// horizontal distance; none at the maximum distance or beyond, none for a
// rider.
TEST_F(AnimEffectKindsTest, CameraShakesByDistance)
{
    struct TCase {
        TPoint eye;
        bool riding;
        const char* saved;
    };
    const TCase cases[] = {
        {TPoint(25.0f, 40.0f, 5.0f), false, "new_timed_camera_vibrate( 1, 30, false )"},
        {TPoint(10.0f, 0.0f, 15.0f), false, "new_timed_camera_vibrate( 2, 30, false )"},
        {TPoint(10.0f, 0.0f, 25.0f), false, ""},
        {TPoint(30.0f, 0.0f, 5.0f), false, ""},
        {TPoint(10.0f, 0.0f, 5.0f), true, ""},
    };
    for (const TCase& test : cases) {
        sequencer().clear();
        world.camera.setPosition(test.eye);
        unit.vehicle = test.riding ? &horse : nullptr;
        fireHurt("<camera amount=\"4\" max_distance=\"20\" freq=\"30\" time=\"2\"/>");
        if (*test.saved)
            EXPECT_NE(saved().find(test.saved), std::string::npos) << saved();
        else
            EXPECT_EQ(sequencer().getActionCount(), 0u) << saved();
    }
}

// Without a bone of its own the cue follows the bone a hit struck, else
// stands where the hit landed, else at the unit; with a bone it follows that
// one. Cues that follow a bone are left out of saves.
TEST_F(AnimEffectKindsTest, ParticlesOnABoneAtAHitOrAtTheUnit)
{
    THitRecord onArm;
    onArm.volumeIndex = TWalker::arm;
    THitRecord missed;
    missed.point = TPoint(1.0f, 2.0f, 3.0f);
    missed.matrix.setTranslation(TPoint(10.0f, 0.0f, 0.0f));
    struct TCase {
        const char* cue;
        const THitRecord* hit;
        TPoint expected;
        bool saved;
    };
    const TCase cases[] = {
        {"<particles name=\"sparks\" scale=\"2\"/>", &onArm, boneInWorld(TWalker::arm), false},
        {"<particles name=\"sparks\" scale=\"2\"/>", &missed, TPoint(11.0f, 2.0f, 3.0f), true},
        {"<particles name=\"sparks\" scale=\"2\"/>", nullptr, TPoint(10.0f, 0.0f, 5.0f), true},
        {"<particles name=\"sparks\" scale=\"2\" bone=\"Spine\"/>", &onArm, boneInWorld(TWalker::spine), false},
    };
    ASSERT_GT(boneInWorld(TWalker::arm).x - boneInWorld(TWalker::spine).x, 0.4f) << "the two bones stand apart";
    for (const TCase& test : cases) {
        sequencer().clear();
        fireHurt(test.cue, test.hit);
        const auto& instances = instancesOf("sparks");
        ASSERT_EQ(instances.size(), 1u) << test.cue;
        expectPoint(instances[0]->get_position(), test.expected, test.cue);
        EXPECT_EQ(instances[0]->getParticleScale(), 2.0f);
        EXPECT_EQ(saved().find("sparks") != std::string::npos, test.saved) << test.cue;
    }
}

// The system is looked up when the cue fires, so a level may register it
// after the character's cues were read; until then the cue raises nothing
// and says so once.
TEST_F(AnimEffectKindsTest, ParticlesOfASystemRegisteredAfterReading)
{
    struct TCase {
        std::string system;
        bool simple;
    };
    const TCase cases[] = {{"late_sparks", false}, {"late_dust", true}};
    for (const TCase& test : cases) {
        const std::string cue = "<particles name=\"" + test.system + "\" simple=\"" + (test.simple ? "1" : "0") + "\"/>";
        ASSERT_TRUE(loadWalker("<event name=\"hurt\">" + cue + "</event>"));
        ASSERT_EQ(table().getEventGroup(CAnimEffectPlayer::kHurt)->getEffects().size(), 1u) << cue;
        const auto player = manager.newEffectPlayer("walker", &unit);
        warnings.clear();
        player->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
        player->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"AnimParticlesEffect: particle system '" + test.system +
                                                                "' is not defined; its cue raises nothing"})
            << cue;
        EXPECT_EQ(sequencer().getActionCount(), 0u) << cue;

        const std::string kind = test.simple ? " type_particle=\"2\"" : "";
        particles().addCore(
            coreFromText(test.system, fileText(groupText("name=\"" + test.system + "\" count=\"8\" life=\"500\"" + kind))),
            test.simple);
        player->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
        if (test.simple)
            EXPECT_GT(particles().getSimpleParticles().getRings().at(test.system).liveCount(), 0);
        else
            EXPECT_EQ(instancesOf(test.system).size(), 1u);
        sequencer().clear();
    }
}

// A burst lands under the bone at the unit's height, facing the unit's way;
// a late one is launched when its time is up, with the place it had when
// the cue fired.
TEST_F(AnimEffectKindsTest, SimpleBurstsNowAndLater)
{
    unit.set_position(TPoint(10.0f, 3.0f, 5.0f));
    unit.set_yaw(0.5f);
    ASSERT_TRUE(loadWalker("<event name=\"hurt\"><particles name=\"dust\" simple=\"1\" bone=\"Arm\"/></event>"));
    const auto& burst = dynamic_cast<const CAnimParticlesEffect&>(
        *table().getEventGroup(CAnimEffectPlayer::kHurt)->getEffects().front());
    const CSpatialElem placement = burst.burstPlacement(unit);
    const TPoint arm = boneInWorld(TWalker::arm);
    expectPoint(placement.get_position(), TPoint(arm.x, 3.0f, arm.z), "under the arm");
    EXPECT_EQ(placement.get_yaw(), 0.5f);

    const TSimpleParticleRing& ring = particles().getSimpleParticles().getRings().at("dust");
    manager.newEffectPlayer("walker", &unit)->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
    const int atOnce = ring.liveCount();
    EXPECT_GT(atOnce, 0);

    fireHurt("<particles name=\"dust\" simple=\"1\" timein=\"0.5\"/>");
    sequencer().update(0.4f);
    EXPECT_EQ(ring.liveCount(), atOnce) << "not yet";
    sequencer().update(0.2f);
    EXPECT_EQ(ring.liveCount(), 2 * atOnce);
}

// A look goes only to a unit the army keeps; the look names are
// case-sensitive.
TEST_F(AnimEffectKindsTest, ModelLookForUnitsOfTheArmy)
{
    EXPECT_EQ(CAnimModelEffect::findEffectType("invisible"), 0);
    EXPECT_EQ(CAnimModelEffect::findEffectType("darken"), 1);
    EXPECT_EQ(CAnimModelEffect::findEffectType("additive"), 2);
    EXPECT_EQ(CAnimModelEffect::findEffectType("normal"), 3);
    EXPECT_EQ(CAnimModelEffect::findEffectType("Normal"), -1);

    fireHurt("<model effect_type=\"additive\"/>");
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "the army does not know the unit";
    CArmyManager& army = *game().getArmyManager();
    army.setUnit(3, &unit);
    manager.newEffectPlayer("walker", &unit)->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
    army.setUnit(3, nullptr);
    EXPECT_EQ(sequencer().getActionCount(), 1u);
    sequencer().clear();
}

} // namespace
