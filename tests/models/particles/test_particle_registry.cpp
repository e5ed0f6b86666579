// The registry: cores by name from a particle-systems list, instances by
// core name, and its two tables of registered instances as instances come
// and go and as the cores are replaced.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "game/GameFixture.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

// Uses a registry of its own with two cores: smoke has no shader group and heat has one, so only
// heat belongs in the distortion table as well. Instances are locals of the tests and are gone
// before the registry is destroyed.
class ParticleRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.addCore(coreFromText("smoke", fileText(groupText("count=\"2\""))));
        registry.addCore(
            coreFromText("heat", fileText(groupText("count=\"2\"") + groupText("count=\"1\" shader=\"heat\""))));
        // Drops anything reported while the cores were built, so that a test sees only the
        // warnings it causes.
        warnings.clear();
    }
    // A name without an entry counts as 0, so this cannot tell a missing entry from an empty one;
    // tests that care look at the table directly.
    size_t held(const CParticleManager::TTable& table, const std::string& name) const
    {
        const auto found = table.find(name);
        return found == table.end() ? 0 : found->second.size();
    }

    CParticleManager registry;
    CWarningRecorder warnings;
};

TEST_F(ParticleRegistry, DistortionTableHoldsOnlyInstancesWithAShaderGroup)
{
    std::unique_ptr<CParticleInstance> smoke(registry.createInstance("smoke", true));
    // heat has two groups but takes one place in each table, since the tables hold instances and
    // not groups.
    std::unique_ptr<CParticleInstance> heat(registry.createInstance("heat", true));
    std::unique_ptr<CParticleInstance> loose(registry.createInstance("heat", false));
    EXPECT_EQ(held(registry.getPlainTable(), "smoke"), 1u);
    EXPECT_EQ(held(registry.getPlainTable(), "heat"), 1u);
    EXPECT_EQ(held(registry.getDistortionTable(), "smoke"), 0u);
    EXPECT_EQ(held(registry.getDistortionTable(), "heat"), 1u);
    EXPECT_TRUE(heat->isRegistered());
    EXPECT_FALSE(loose->isRegistered());

    // Registration does not look for duplicates, so each call adds an entry and each unregistering
    // removes one: 1, then 2, then 1 again.
    registry.registerParticles(*heat);
    EXPECT_EQ(held(registry.getPlainTable(), "heat"), 2u) << "registered twice, held twice";
    registry.unregisterParticles(*heat);
    EXPECT_TRUE(heat->isRegistered()) << "still held once";
    // Deletion has to clear all remaining entries in both tables, because they would otherwise
    // point to freed memory at the next draw.
    heat.reset();
    EXPECT_EQ(held(registry.getPlainTable(), "heat"), 0u) << "a deleted instance leaves every entry";
    EXPECT_EQ(held(registry.getDistortionTable(), "heat"), 0u);
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ParticleRegistry, UnregisteringWhatTheTablesDoNotHoldIsReported)
{
    // Keeps an entry for heat in both tables, so the search for the loose instance finds the name
    // but not the instance. Each table reports that separately.
    std::unique_ptr<CParticleInstance> held(registry.createInstance("heat", true));
    std::unique_ptr<CParticleInstance> loose(registry.createInstance("heat", false));
    registry.unregisterParticles(*loose);
    EXPECT_TRUE(warnings.any("unregisterParticles failed, system is not register!"));
    EXPECT_TRUE(warnings.any("unregisterParticles(shader) failed, system is not register!"));
    std::unique_ptr<CParticleInstance> smoke(registry.createInstance("smoke", false));
    warnings.clear();
    registry.unregisterParticles(*smoke);
    EXPECT_TRUE(warnings.all().empty()) << "a name no table holds changes nothing";
}

TEST_F(ParticleRegistry, MissingCoreIsReportedAndGivesNoInstance)
{
    EXPECT_EQ(registry.createInstance("fog", true), nullptr);
    EXPECT_TRUE(warnings.any("Particle systems 'fog' is missing"));
    // Looking up an unknown name must not leave an empty entry behind, as indexing a map with
    // operator[] would.
    EXPECT_EQ(registry.getPlainTable().count("fog"), 0u);
}

TEST_F(ParticleRegistry, ReleasedCoresLeaveNoInstanceInEitherTableOrBoundToThem)
{
    std::unique_ptr<CParticleInstance> heat(registry.createInstance("heat", true));
    // Not in any table, so the release has to reach it through its core and not through the
    // registrations.
    std::unique_ptr<CParticleInstance> loose(registry.createInstance("smoke", false));
    registry.releaseAll();
    EXPECT_TRUE(registry.getPlainTable().empty());
    EXPECT_TRUE(registry.getDistortionTable().empty()) << "the distortion pass must not draw a freed instance";
    EXPECT_FALSE(heat->isRegistered());
    EXPECT_EQ(heat->getCore(), nullptr);
    EXPECT_EQ(loose->getCore(), nullptr);
    TRenderContext context;
    // Both passes must cope with empty tables, and update() on the unbound instance reports it as
    // finished.
    registry.renderRegistered(context);
    registry.renderRegisteredDistorted(context);
    EXPECT_FALSE(heat->update(0.1f));
}

TEST_F(ParticleRegistry, ReplacedCoreLetsGoOfTheOldOnesInstances)
{
    std::unique_ptr<CParticleInstance> old(registry.createInstance("smoke", true));
    // Adding a core under a known name replaces the old one. Its instances are unbound and taken
    // out of the tables, not moved over to the new definition.
    registry.addCore(coreFromText("smoke", fileText(groupText("count=\"7\""))));
    EXPECT_EQ(old->getCore(), nullptr);
    // Checked before the next instance registers under the same name, which would hide an entry
    // left behind by the old one.
    EXPECT_EQ(held(registry.getPlainTable(), "smoke"), 0u);
    std::unique_ptr<CParticleInstance> fresh(registry.createInstance("smoke", true));
    EXPECT_EQ(fresh->getEmitters()[0].pool.size(), 7u);
}

// Reads real files, so the lists and the systems they name are written to a scratch folder first.
class ParticleListFile : public GameFixture {
protected:
    DataScratchFolder scratch{"particle_list_test"};
    CParticleManager registry;
    CWarningRecorder warnings;
};

TEST_F(ParticleListFile, ListNamesEachCoreWithItsFileAndFlags)
{
    const std::string puff = scratch.write("puff.xml", fileText(groupText("name=\"puff\" count=\"4\" life_var=\"1\"")));
    const std::string fire = scratch.write("fire.xml", fileText(groupText("name=\"fire\" count=\"9\"")));
    // The first fire element points to the file with 4 particles and the second to the one with 9,
    // so the pool size tells which was kept. The last elements cover a path that leaves the
    // folder, a missing filename and an unknown tag.
    const std::string list = scratch.write(
        "list.xml", "<particle_systems>"
                    "<particle_system name=\"fire\" filename=\"" + puff + "\"/>"
                    "<particle_system name=\"fire\" filename=\"" + fire + "\" static=\"1\"/>"
                    "<particle_system name=\"puff\" filename=\"" + puff + "\" simple=\"1\"/>"
                    "<particle_system name=\"escape\" filename=\"../outside.xml\"/>"
                    "<particle_system name=\"nameless\"/>"
                    "<other/>"
                    "</particle_systems>");
    // Bad elements do not fail the load; each is reported and the rest of the list is still read.
    ASSERT_TRUE(registry.load(list));
    std::unique_ptr<CParticleInstance> fireInstance(registry.createInstance("fire", false));
    ASSERT_NE(fireInstance, nullptr);
    EXPECT_EQ(fireInstance->getEmitters()[0].pool.size(), 9u) << "the later element wins";
    EXPECT_TRUE(registry.isStatic("fire"));
    EXPECT_EQ(registry.getSimpleParticles().getRings().count("puff"), 1u);
    std::unique_ptr<CParticleInstance> puffInstance(registry.createInstance("puff", false));
    EXPECT_NE(puffInstance, nullptr) << "a simple core is an ordinary core as well";
    EXPECT_TRUE(warnings.any("refusing '../outside.xml'"));
    EXPECT_TRUE(warnings.any("'nameless' names no file"));
    // The refused and the nameless element still leave cores, though without groups, while the
    // unknown tag adds none.
    EXPECT_EQ(registry.getCoreCount(), 4u) << "fire, puff and the two without groups";

    // A load that fails still clears what was there before: the cores and rings are gone, and the
    // instance made from the earlier list is unbound.
    EXPECT_FALSE(registry.load(scratch.path + "missing.xml"));
    EXPECT_EQ(registry.getCoreCount(), 0u);
    EXPECT_TRUE(registry.getSimpleParticles().getRings().empty());
    EXPECT_EQ(fireInstance->getCore(), nullptr);
}

} // namespace
