// Named 3D sounds from the scripts: registered once, found again as
// CEffect3D values, nil once the sound manager has stopped them.
#include <algorithm>

#include "common/TestSounds.h"
#include "engine/math/SpatialElem.h"
#include "media/SoundManager.h"
#include "models/effects/AnimEffectFixture.h"
#include "models/effects/NamedEffects.h"

namespace {

class NamedSoundsTest : public AnimEffectsTest {
protected:
    void SetUp() override
    {
        AnimEffectsTest::SetUp();
        named().clear();
        const std::string horn = writeTestWave(folder.path + "horn.wav");
        sounds().loadSounds(folder.write("sounds.xml", soundElement("ambient3D", "horn", horn)));
    }
    void TearDown() override
    {
        sounds().clearDefinitions();
        named().clear();
        AnimEffectsTest::TearDown();
    }
    static CNamedEffects& named() { return *game().getNamedEffects(); }
    static CSoundManager& sounds() { return *game().getSoundManager(); }
    static std::string eval(const std::string& expression)
    {
        return game().getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
};

TEST_F(NamedSoundsTest, NilTakesANameOnce)
{
    run("register_sound(\"siren\", nil) register_sound(\"siren\", nil)");
    EXPECT_EQ(std::count_if(warnings.warnings().begin(), warnings.warnings().end(),
                            [](const std::string& text) {
                                return text.find("The named sound 'siren' is already registered!!") !=
                                       std::string::npos;
                            }),
              1);
    EXPECT_EQ(eval("get_registered_sound(\"siren\")"), "nil");
    run("unregister_sound(\"siren\") unregister_sound(\"never\")");
    warnings.clear();
    run("register_sound(\"siren\", nil)");
    EXPECT_TRUE(warnings.warnings().empty()) << "the name is free again";
}

TEST_F(NamedSoundsTest, PlayingSoundFoundAgainUntilItStops)
{
    CSpatialElem place;
    CEffect3D* horn = sounds().play3D(*sounds().findSound("horn", 0), place);
    ASSERT_NE(horn, nullptr);
    named().registerSound("horn", horn);
    run("found = get_registered_sound(\"horn\") register_sound(\"again\", found)");
    EXPECT_EQ(named().getSound("again"), horn) << "the script handed the same sound on";
    EXPECT_NE(eval("found"), "nil");
    sounds().stopAll3DSounds();
    EXPECT_EQ(eval("get_registered_sound(\"horn\")"), "nil") << "a stopped sound is never handed out";
    EXPECT_EQ(named().getSound("again"), nullptr);
}

} // namespace
