// A unit's player of its character's cues: keys firing at their ratios as
// the model plays (its clock driven frame by frame), events, and the inert
// player of a character without cues.
#include "models/effects/AnimEffectFixture.h"
#include "models/skinned/Behaviour.h"

namespace {

using caltest::TWalker;
using Texts = std::vector<std::string>;

class AnimEffectPlayerTest : public AnimEffectsTest {
protected:
    void SetUp() override
    {
        AnimEffectsTest::SetUp();
        run("cue_a = function(u) end cue_b = function(u) end cue_c = function(u) end cue_d = function(u) end");
    }
    // A key element holding a code cue calling `function`.
    static std::string key(const std::string& kind, const std::string& name, const std::string& ratio,
                           const std::string& function)
    {
        return "<" + kind + " name=\"" + name + "\" ratio=\"" + ratio + "\"><code function=\"" + function +
               "\"/></" + kind + ">";
    }
    // The functions the queued calls name, in order, emptying the queue.
    static Texts takeCalls()
    {
        Texts calls;
        for (const std::string& code : queued())
            calls.push_back(code.substr(4, code.find("\"]") - 4));
        game().getScripter()->clearQueue();
        return calls;
    }
    static std::string call(const std::string& function) { return "_G[\"" + function + "\"](get_unit_by_id(3))"; }
};

// Frames of the fight behaviour with keys at 0, 0.30, 0.32 and 1: at most
// one group a frame, the first at or after the previous ratio and strictly
// below this one; nothing on the frame a cycle wraps.
TEST_F(AnimEffectPlayerTest, KeysFireOnceAtTheirRatios)
{
    ASSERT_TRUE(loadWalker(key("behaviour", "fight", "0", "cue_a") + key("behaviour", "fight", "0.3", "cue_b") +
                           key("behaviour", "fight", "0.32", "cue_c") + key("behaviour", "fight", "1", "cue_d")));
    CWalkerUnit unit(3, *walker);
    const auto player = manager.newEffectPlayer("walker", &unit);
    struct TFrame {
        float ratio;
        Texts fired;
    };
    const TFrame frames[] = {
        {0.05f, {"cue_a"}}, // a key at 0 fires as soon as any of it has played
        {0.29f, {}},
        {0.35f, {"cue_b"}}, // 0.32 was passed too but waits for the next pass
        {0.99f, {}},        // a key at 1 never fires for a cycle
        {0.10f, {}},        // wrapped: nothing this frame
        {0.31f, {"cue_b"}},
        {0.32f, {}}, // a key at exactly this ratio waits
        {0.33f, {"cue_c"}},
    };
    for (const TFrame& frame : frames) {
        player->advance(CBehaviour::FIGHT, frame.ratio);
        EXPECT_EQ(takeCalls(), frame.fired) << "at " << frame.ratio;
    }
    player->advance(CBehaviour::DEFEND, 0.9f);
    player->advance(CBehaviour::FIGHT | TAnimEffectKey::kAnimationBit, 0.95f);
    EXPECT_TRUE(takeCalls().empty()) << "other behaviours and the animation of the same id have no keys";
}

// The walker walks (behaviour long distance, a 1 s cycle) and then swings
// (a 1 s action), frame after frame of 1/8 s. The cycle's clock starts on
// the frame after the first (the mixer learns the cycle's length on the
// first), so frame n is at (n - 1) / 8 of it: its key at 0.5 is reached on
// frames 5 and 13 and fires on the frames after. The action started at
// frame 20 is at 1/8 on that frame: its keys at 0.25 and 0.75 are reached
// on frames 21 and 25 and fire on the frames after.
TEST_F(AnimEffectPlayerTest, KeysFireAsTheModelPlays)
{
    ASSERT_TRUE(loadWalker(key("behaviour", "long_distance", "0.5", "cue_a") +
                           key("animation", "swing", "0.25", "cue_b") + key("animation", "swing", "0.75", "cue_c")));
    CWalkerUnit unit(3, *walker);
    const auto player = manager.newEffectPlayer("walker", &unit);
    unit.body.blendCycle(TWalker::walk, 0.0f);
    std::vector<std::pair<int, std::string>> fired;
    for (int frame = 1; frame <= 28; ++frame) {
        if (frame == 20)
            unit.body.executeAction(TWalker::swing, 0.0f, 0.0f, 1.0f);
        unit.body.update(0.125f);
        player->update(unit.body, CBehaviour::LONG_DISTANCE);
        for (const std::string& function : takeCalls())
            fired.emplace_back(frame, function);
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {6, "cue_a"}, {14, "cue_a"}, {22, "cue_b"}, {26, "cue_c"},
    };
    EXPECT_EQ(fired, expected);
}

TEST_F(AnimEffectPlayerTest, EventsFireTheirGroups)
{
    ASSERT_TRUE(loadWalker("<event name=\"dead\"><code function=\"cue_a\"/><code function=\"cue_b\"/></event>"
                           "<event name=\"born\"><code function=\"cue_c\"/></event>"));
    CWalkerUnit unit(3, *walker);
    const auto player = manager.newEffectPlayer("walker", &unit);
    player->raiseEvent(CAnimEffectPlayer::kDead, nullptr);
    EXPECT_EQ(takeCalls(), (Texts{"cue_a", "cue_b"}));
    player->raiseEvent(CAnimEffectPlayer::kBorn, nullptr);
    EXPECT_EQ(takeCalls(), Texts{"cue_c"});
    player->raiseEvent(CAnimEffectPlayer::kHurt, nullptr);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(AnimEffectPlayerTest, CharacterWithoutCuesGetsAnInertPlayer)
{
    ASSERT_TRUE(loadWalker("<event name=\"dead\"><code function=\"cue_a\"/></event>"
                           "<behaviour name=\"long_distance\" ratio=\"0\"><code function=\"cue_b\"/></behaviour>"));
    CWalkerUnit unit(3, *walker);
    const auto inert = manager.newEffectPlayer("ghost", &unit);
    unit.body.blendCycle(TWalker::walk, 0.0f);
    unit.body.update(0.25f);
    unit.body.update(0.25f);
    inert->update(unit.body, CBehaviour::LONG_DISTANCE);
    for (int event = CAnimEffectPlayer::kHurt; event <= CAnimEffectPlayer::kBorn; ++event)
        inert->raiseEvent(event, nullptr);
    EXPECT_TRUE(queued().empty());
    manager.newEffectPlayer("walker", &unit)->update(unit.body, CBehaviour::LONG_DISTANCE);
    EXPECT_EQ(takeCalls(), Texts{"cue_b"}) << "the same frame on the character's own player";
}

} // namespace
