#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "harness/SequencerTestState.h"
#include "harness/SharedAppTest.h"
#include "models/effects/AnimEffectManager.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleTestSupport.h"
#include "models/skinned/ModelManager.h"
#include "models/skinned/WalkerCore.h"

// A unit of the walker model, standing where a test puts it.
class CWalkerUnit : public CUnitInstance {
public:
    CWalkerUnit(int id, CCoreModel& core) : body(core) { setNetId(id); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
    const CModelInstance* getModel() const override { return &body; }
    CModelInstance* getBody() override { return &body; }
    CUnitInstance* get_vehicle() const override { return vehicle; }

    CModelInstance body;
    CUnitInstance* vehicle = nullptr;
};

// The real game with the walker model loaded, a particle system "sparks"
// and a simple one "dust", a state with a sequencer on top and a manager of
// the test's own that reads files from a scratch folder.
class AnimEffectsTest : public SharedAppTest {
protected:
    // The walker outlives the units of the tests, members of derived
    // fixtures included.
    AnimEffectsTest()
    {
        models().addSkinnedCore(std::make_unique<CWalkerCore>());
        walker = models().getCoreModel("walker");
    }
    ~AnimEffectsTest() override { models().clear(); }
    void SetUp() override
    {
        game().getStateStack().push(new CSequencerTestState("anim_effects"));
        particles().addCore(coreFromText("sparks", fileText(groupText("count=\"1\" life=\"100\" cicly=\"0\""))));
        particles().addCore(
            coreFromText("dust", fileText(groupText("name=\"dust\" count=\"8\" life=\"500\" type_particle=\"2\""))),
            true);
        game().getScripter()->clearQueue();
        warnings.clear();
    }
    void TearDown() override
    {
        game().getScripter()->clearQueue();
        game().getStateStack().pop();
        particles().releaseAll();
    }

    static CGame& game() { return *CGame::instance(); }
    static CModelManager& models() { return *CEngine::instance()->getModels(); }
    static CParticleManager& particles() { return *CEngine::instance()->getParticles(); }
    static CSequencer& sequencer() { return *game().getSequencer(); }
    void run(const std::string& code) { ASSERT_TRUE(game().getScripter()->runString(code, "test")) << code; }

    // Reads a file of one walker character holding `body`.
    bool loadWalker(const std::string& body) { return loadText("<characters><character name=\"walker\">" + body +
                                                               "</character></characters>"); }
    bool loadText(const std::string& text)
    {
        return manager.load(folder.write("anim_effects.xml", text));
    }
    const CAnimEffectCore& table() const
    {
        const CAnimEffectCore* found = manager.getTable("walker");
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // The Lua texts queued for the next frame, in order.
    static std::vector<std::string> queued()
    {
        std::vector<std::string> texts;
        for (const auto& entry : game().getScripter()->getQueue())
            texts.push_back(entry.code);
        return texts;
    }

    DataScratchFolder folder{"test_anim_effects"};
    CAnimEffectManager manager;
    CCoreModel* walker = nullptr;
    CWarningRecorder warnings;
};
