// A kind of unit both sides field wears each side's colours: the garrison's
// archers their blue tabard, the raiders' spearmen, mages and horses red, so
// that a player tells the sides apart by their look. In the demo as drawn,
// and in the data of both shipped levels.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DemoLevelSuite.h"
#include "harness/Screenshot.h"
#include "engine/app/GameApplication.h"
#include "engine/render/Texture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "models/skinned/SkinRenderer.h"
#include "platform/Direct3DDevice9.h"

namespace {

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// The frame as drawn, the camera high over a squadron's middle unit and
// looking down on it (the ground behind, no sky): how many pixels are plainly
// blue and how many plainly red.
struct TTint {
    int blue = 0;
    int red = 0;
};

class SideColours : public DemoLevelSuite {
protected:
    static TTint tintOver(const std::string& squadronName, const std::string& shot)
    {
        if (!lookOver(squadronName))
            return {};
        const TFrame frame = captureScreenshot(*harness, shot);
        // The middle of the screen, clear of the panels down both sides.
        TTint tint;
        for (unsigned y = frame.height / 4; y < frame.height * 3 / 4; ++y)
            for (unsigned x = frame.width / 4; x < frame.width * 3 / 4; ++x) {
                const uint32_t pixel = frame.pixels[size_t(y) * frame.width + x];
                const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
                tint.blue += b > r + 50 && b > g + 30;
                tint.red += r > b + 60 && r > g + 60;
            }
        return tint;
    }

    // Puts the camera high over the squadron's middle unit, looking down on
    // it, for two frames; false without such a squadron.
    static bool lookOver(const std::string& squadronName)
    {
        const CSquadron* squadron = CGame::instance()->getArmyManager()->findSquadron(squadronName);
        EXPECT_NE(squadron, nullptr) << squadronName;
        if (!squadron || squadron->getUnits().empty())
            return false;
        const TPoint at = squadron->getUnits()[squadron->getUnits().size() / 2]->get_position();
        char code[256];
        std::snprintf(code, sizeof code, "get_camera():look_at( TPoint( %f, %f, %f ), TPoint( %f, %f, %f ), 0 )",
                      double(at.x + 3.0f), double(at.y + 4.0f), double(at.z + 3.0f), double(at.x), double(at.y + 0.8f),
                      double(at.z));
        EXPECT_TRUE(CGame::instance()->getScripter()->execute(code, "test"));
        harness->runFrames(1);
        EXPECT_TRUE(CGame::instance()->getScripter()->execute(code, "test"));
        harness->runFrames(1);
        return true;
    }
};

// The texture each unit is drawn with, after a frame drawn: its model's own
// or the one named after its side's army definition.
TEST_F(SideColours, EachUnitOfTheDemoWearsItsSidesColours)
{
    harness->runFrames(2);
    const std::map<std::string, std::string> expected = {
        {"tarnwick_bows/archer", "archer_tarnwick.tga"}, {"raider_bows/archer", "archer.tga"},
        {"tarnwick_guard/soldier", "militia.tga"},       {"raider_spears/spearman", "militia_raiders.tga"},
        {"tarnwick_wizards/wizard", "wizard.tga"},       {"raider_mages/wizard", "wizard_raiders.tga"},
        {"raider_horses/horse", "horse_raiders.tga"},    {"tarnwick_bows/druid", "druid.tga"},
    };
    std::set<std::string> seen;
    for (const CUnitInstance* unit : CGame::instance()->getArmyManager()->getUnits()) {
        if (!unit || !unit->getModel() || !unit->getSquadron())
            continue;
        const std::string key = unit->getSquadron()->get_name() + "/" + unit->getCore()->getName();
        const auto wanted = expected.find(key);
        if (wanted == expected.end())
            continue;
        const CTexture* texture = unit->getModel()->getTexture();
        ASSERT_NE(texture, nullptr) << key;
        EXPECT_EQ(fileNameOf(texture->getFileName()), wanted->second) << key << " unit " << unit->get_net_id();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), expected.size()) << "every kind of the table was drawn";
}

// Seen from above, the garrison's bowmen show blue and the raiders' red.
TEST_F(SideColours, TheGarrisonsBowmenLookBlueAndTheRaidersRed)
{
    // Past the level's fade from black.
    for (int frame = 0; frame < 2000 && std::stoi(eval("demo.seconds")) < 5; ++frame)
        harness->runFrames(1);
    ASSERT_GE(std::stoi(eval("demo.seconds")), 5);
    const TTint garrison = tintOver("tarnwick_bows", "side_colours_tarnwick_bows");
    const TTint raiders = tintOver("raider_bows", "side_colours_raider_bows");
    EXPECT_GT(garrison.blue, 4 * garrison.red + 50) << garrison.blue << " blue, " << garrison.red << " red";
    EXPECT_GT(raiders.red, 4 * raiders.blue + 50) << raiders.red << " red, " << raiders.blue << " blue";
}

// With the models collector on, an archer in the garrison's colours joins
// the models' batch as a raider's archer in the model's own texture does:
// drawing either adds its block, and the texture it wears, to the archer's
// renderer and draws nothing at once.
TEST_F(SideColours, BothSidesArchersJoinTheModelsBatchEachInItsTexture)
{
    TRenderContext& context = harness->app().getRenderContext();
    ASSERT_TRUE(context.r_models_collector) << "the game batches its models";
    const bool joints = context.r_joints;
    context.r_joints = false; // the bows are drawn apart
    for (const char* squadronName : {"tarnwick_bows", "raider_bows"}) {
        SCOPED_TRACE(squadronName);
        ASSERT_TRUE(lookOver(squadronName));
        const CSquadron* squadron = CGame::instance()->getArmyManager()->findSquadron(squadronName);
        ASSERT_TRUE(squadron && !squadron->getUnits().empty());
        // The archer nearest the middle unit the camera looks at.
        const TPoint middle = squadron->getUnits()[squadron->getUnits().size() / 2]->get_position();
        CUnitInstance* archer = nullptr;
        for (CUnitInstance* unit : squadron->getUnits())
            if (unit->getCore()->getName() == "archer" && unit->getVisualState() == CUnitInstance::NORMAL &&
                (!archer || (unit->get_position() - middle).length() < (archer->get_position() - middle).length()))
                archer = unit;
        ASSERT_NE(archer, nullptr);
        CSkinMeshRenderer* renderer = archer->getModel()->getCoreModel().getRenderer(0);
        ASSERT_TRUE(renderer && renderer->isReady());
        renderer->clearInstances();
        const UINT64 draws = context.device->drawCallCount();
        archer->render(context);
        EXPECT_EQ(context.device->drawCallCount(), draws) << "nothing drawn at once";
        ASSERT_EQ(renderer->getTextures(0).size(), 1u) << "collected";
        EXPECT_EQ(renderer->getConstants(0).size(), size_t(renderer->getRegistersPerInstance()));
        EXPECT_EQ(renderer->getTextures(0).front(), archer->getModel()->getTexture());
        renderer->clearInstances();
    }
    context.r_joints = joints;
}

// In both shipped levels every model that both sides' units are drawn with
// has a texture for at least one of them beside its own, and it is made.
TEST(SideColoursData, EveryModelBothSidesFieldHasASidesOwnTexture)
{
    const std::string templates = readText("data/units/templates.xml");
    std::map<std::string, std::string> meshOfCore;
    const std::regex unitDef("<unit_def name=\"([^\"]+)\"[^>]*meshName=\"([^\"]+)\"");
    for (std::sregex_iterator it(templates.begin(), templates.end(), unitDef), end; it != end; ++it)
        meshOfCore[(*it)[1]] = (*it)[2];
    ASSERT_GE(meshOfCore.size(), 8u);
    for (const char* level : {"demo", "ford_of_ashes"}) {
        SCOPED_TRACE(level);
        const std::string units = readText(std::string("data/Levels/") + level + "/units.xml");
        // The army definition of each army, then the meshes each army's units use.
        std::map<std::string, std::string> definitionOfArmy;
        const std::regex army("<army name=\"([^\"]+)\" army_def=\"([^\"]+)\"");
        for (std::sregex_iterator it(units.begin(), units.end(), army), end; it != end; ++it)
            definitionOfArmy[(*it)[1]] = (*it)[2];
        ASSERT_EQ(definitionOfArmy.size(), 2u);
        std::map<std::string, std::set<std::string>> sidesOfMesh;
        std::string current;
        const std::regex element("<army name=\"([^\"]+)\">|core=\"([^\"]+)\"");
        for (std::sregex_iterator it(units.begin(), units.end(), element), end; it != end; ++it) {
            if ((*it)[1].matched)
                current = definitionOfArmy[(*it)[1]];
            else
                sidesOfMesh[meshOfCore[(*it)[2]]].insert(current);
        }
        int shared = 0;
        for (const auto& [mesh, sides] : sidesOfMesh) {
            if (sides.size() < 2)
                continue;
            ++shared;
            const std::string folder = "data/geometry/characters/" + mesh + "/";
            const std::string definition = readText(folder + "index.xml");
            int own = 0;
            for (const std::string& side : sides) {
                const std::string texture = mesh + "_" + side;
                if (definition.find("<texture name=\"" + texture + "\" filename=\"" + texture + ".tga\"/>") ==
                    std::string::npos)
                    continue;
                ++own;
                EXPECT_FALSE(readText(folder + texture + ".tga").empty()) << texture;
            }
            EXPECT_EQ(own, 1) << mesh << ": one side wears the model's own texture, the other its own";
            EXPECT_NE(definition.find("disable_random_texture=\"1\""), std::string::npos)
                << mesh << " draws its own texture unless a side's is chosen";
        }
        EXPECT_GE(shared, 2) << "the archers and the militia serve both sides";
    }
}

} // namespace
