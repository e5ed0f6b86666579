// The group_particles reader: defaults, tracks, and what it does with data
// that would break the particles that read it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/WarningRecorder.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

TEST(ParticleDefinitions, MissingAttributesTakeTheirDefaults)
{
    const auto core = coreFromText("plain", fileText(groupText("name=\"g\"")));
    ASSERT_EQ(core->getGroups().size(), 1u);
    const CParticleGroup& g = *core->getGroups()[0];
    EXPECT_EQ(g.name, "g");
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.texture_spritesX, 1);
    EXPECT_EQ(g.texture_spritesY, 1);
    EXPECT_TRUE(g.cicly);
    EXPECT_TRUE(g.affected_by_terrain_color);
    EXPECT_FALSE(g.link_move);
    EXPECT_FALSE(g.m_h_orientation);
    EXPECT_EQ(g.type_particle, 0);
    EXPECT_FALSE(g.hasShader());
    ASSERT_EQ(g.directionKeys.size(), 1u) << "a group without direction gets one zero key";
    EXPECT_EQ(g.directionKeys[0].x, 0.0f);
    EXPECT_EQ(g.directionKeys[0].y, 0.0f);
    EXPECT_EQ(g.directionKeys[0].z, 0.0f);
    EXPECT_EQ(g.directionKeys[0].time, 0.0f);
}

TEST(ParticleDefinitions, TracksKeepFileOrderAndTheDirectionAttributeComesFirst)
{
    const auto core = coreFromText(
        "tracks", fileText(groupText("direction=\"0 2 0\" texture_change_vel=\"100\" type_particle=\"2\" "
                                     "m_h_orientation=\"0\" count=\"5\"",
                                     "<direction time=\"0.5\" value=\"3 0 4\"/>"
                                     "<size time=\"0\" value=\"1\"/><size time=\"1\" value=\"3\"/>"
                                     "<color time=\"0.5\" rgba=\"255 0 0\"/>")));
    const CParticleGroup& g = *core->getGroups()[0];
    ASSERT_EQ(g.directionKeys.size(), 2u);
    EXPECT_EQ(g.directionKeys[0].y, 1.0f) << "normalised";
    EXPECT_FLOAT_EQ(g.directionKeys[1].x, 0.6f);
    EXPECT_FLOAT_EQ(g.directionKeys[1].z, 0.8f);
    EXPECT_EQ(g.directionKeys[1].time, 0.5f);
    ASSERT_EQ(g.sizeKeys.size(), 2u);
    EXPECT_EQ(g.sizeKeys[1].value, 3.0f);
    EXPECT_FLOAT_EQ(g.texture_change_vel, 0.1f) << "kept in seconds";
    EXPECT_TRUE(g.m_h_orientation) << "ground billboards follow the slope whatever the file says";
    ASSERT_EQ(g.colorKeys.size(), 2u);
    EXPECT_FLOAT_EQ(g.colorKeys[1].r, 1.0f) << "integral values above 1 are bytes";
    EXPECT_EQ(g.colorKeys[1].a, 1.0f);
    EXPECT_FALSE(g.constantColor) << "a key past time 0 animates the colour";
}

TEST(ParticleDefinitions, ColourKeysAllAtTimeZeroAreConstant)
{
    const auto core =
        coreFromText("constant", fileText(groupText("", "<color time=\"0\" rgba=\"0 1 0 1\"/>")));
    EXPECT_TRUE(core->getGroups()[0]->constantColor);
}

TEST(ParticleDefinitions, LongTextureNamesAreKeptWhole)
{
    const std::string longName(400, 'a');
    CWarningRecorder warnings;
    const auto core =
        coreFromText("long", fileText(groupText("", "<texture filename=\"" + longName + ".tga\"/>")));
    const CParticleGroup& g = *core->getGroups()[0];
    ASSERT_EQ(g.textures.size(), 2u);
    EXPECT_EQ(g.textures[1].fileName, longName + ".tga");
    EXPECT_EQ(g.textures[1].texture, nullptr);
    EXPECT_TRUE(warnings.any(longName + ".tga")) << "the missing file is reported by its whole name";
}

// Data that the particle code cannot run on is mended or dropped with a
// warning as it is read.
struct TBadGroupCase {
    const char* what;
    std::string text;
    const char* warning;
    size_t groupsLeft;
};

TEST(ParticleDefinitions, BadGroupsAreMendedOrSkippedWithAWarning)
{
    const std::vector<TBadGroupCase> cases = {
        {"sheet of no columns", fileText(groupText("texture_spritesX=\"0\" texture_spritesY=\"-3\"")),
         "sprite sheet of 0 x -3", 1},
        {"sheet too large to count", fileText(groupText("texture_spritesX=\"100000\" texture_spritesY=\"100000\"")),
         "sprite sheet of 100000 x 100000", 1},
        {"life past an hour", fileText(groupText("life=\"2147483647\" life_var=\"2147483647\"")),
         "has a time of 2147483647 ms", 1},
        {"no velocity key", fileText(groupText("", "<color rgba=\"1 1 1\"/><texture filename=\"a.tga\"/>", false)),
         "no velocity key", 1},
        {"no colour key", fileText(groupText("", "<velocity value=\"1\"/><texture filename=\"a.tga\"/>", false)),
         "no color key", 1},
        {"billboards without texture",
         fileText(groupText("name=\"bare\"", "<velocity value=\"1\"/><color rgba=\"1 1 1\"/>", false)),
         "billboard group 'bare' has no texture", 0},
        {"huge count", fileText(groupText("count=\"100000000\"")), "asks for 100000000 particles", 1},
        {"negative count", fileText(groupText("count=\"-4\"")), "asks for -4 particles", 1},
        {"track key outside a group", fileText("<size value=\"2\"/><texture filename=\"x.tga\"/>" + groupText("")),
         "'size' outside a particles element", 1},
        {"unknown element", fileText(groupText("name=\"odd\"", "<smell value=\"1\"/>")),
         "unknown element 'smell' in group 'odd'", 1},
        {"particles past the system's bound",
         fileText(groupText("count=\"4096\"") + groupText("count=\"4096\"") + groupText("count=\"4096\"") +
                  groupText("count=\"4096\"") + groupText("name=\"late\" count=\"1\"")),
         "would hold more than 16384 particles", 4},
    };
    for (const TBadGroupCase& c : cases) {
        CWarningRecorder warnings;
        const auto core = coreFromText("bad", c.text);
        EXPECT_TRUE(warnings.any(c.warning)) << c.what;
        ASSERT_EQ(core->getGroups().size(), c.groupsLeft) << c.what;
        for (const auto& group : core->getGroups()) {
            EXPECT_GE(group->texture_spritesX, 1) << c.what;
            EXPECT_GE(group->texture_spritesY, 1) << c.what;
            EXPECT_LE(group->texture_spritesX * group->texture_spritesY,
                      CParticleGroup::kMaxSprites * CParticleGroup::kMaxSprites) << c.what;
            EXPECT_LE(group->life + group->life_var, 2 * CParticleGroup::kMaxTime) << c.what;
            EXPECT_FALSE(group->velocityKeys.empty()) << c.what;
            EXPECT_FALSE(group->colorKeys.empty()) << c.what;
            EXPECT_LE(group->count, CParticleGroup::kMaxParticles) << c.what;
            EXPECT_GE(group->count, 0) << c.what;
        }
        EXPECT_LE(core->getParticleCount(), CParticleSystemCore::kMaxParticles) << c.what;
    }
}

// A file of many groups: those past the bound are not read, and their
// skipping is one report with its count, not a message box for each.
TEST(ParticleDefinitions, GroupsPastTheBoundAreSkippedUnreadWithOneWarning)
{
    std::string groups;
    for (int index = 0; index < 1000; ++index)
        groups += groupText("count=\"1\"");
    CWarningRecorder warnings;
    const auto core = coreFromText("crowd", fileText(groups));
    EXPECT_EQ(core->getGroups().size(), CParticleSystemCore::kMaxGroups);
    const auto& all = warnings.all();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& text) { return text.find("skipped") != std::string::npos; }),
              1);
    EXPECT_TRUE(warnings.any("CParticleSystemCore: 'crowd' has more than 64 groups; the groups past them are "
                             "skipped (936 times)"));
    EXPECT_LE(all.size(), 1 + CParticleSystemCore::kMaxGroups) << "nothing of a skipped group is looked at";
}

TEST(ParticleDefinitions, TracksStopGrowingAtTheirBound)
{
    std::string keys;
    for (size_t index = 0; index < CParticleGroup::kMaxKeys + 10; ++index)
        keys += "<size value=\"1\"/>";
    CWarningRecorder warnings;
    const auto core = coreFromText("many", fileText(groupText("name=\"many\"", keys)));
    EXPECT_EQ(core->getGroups()[0]->sizeKeys.size(), CParticleGroup::kMaxKeys);
    const auto& all = warnings.all();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& text) { return text.find("size keys") != std::string::npos; }),
              1) << "reported once";
}

TEST(ParticleDefinitions, ReadingAgainReplacesTheGroups)
{
    auto core = coreFromText("again", fileText(groupText("name=\"a\"") + groupText("name=\"b\"")));
    ASSERT_EQ(core->getGroups().size(), 2u);
    EXPECT_TRUE(core->loadFromText(fileText(groupText("name=\"c\"", "<color time=\"0\" rgba=\"0 0 0 1\"/>"))));
    ASSERT_EQ(core->getGroups().size(), 1u);
    EXPECT_EQ(core->getGroups()[0]->name, "c");
}

} // namespace
