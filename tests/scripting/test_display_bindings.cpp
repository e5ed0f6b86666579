// The display as options menus and debugging scripts tune it, in the running
// program.
#include <filesystem>

#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TGAImage.h"
#include "scripting/DemoLevelSuite.h"
#include "ui/ScreenManager.h"

// The two accessors read the engine's own configuration and render context, so a test can compare
// what a script reports with what the engine really holds, without going through the bindings
// again.
class DisplayBindings : public DemoLevelSuite {
protected:
    static GameConfig& config() { return *CEngine::instance()->getConfig(); }
    static TRenderContext& context() { return CGameApplication::instance()->getRenderContext(); }
};

TEST_F(DisplayBindings, VersionProfilesColourAndKeptVariables)
{
    ASSERT_FALSE(config().version.empty());
    // Read before anything changes it, because this number is both the expected answer of the
    // first rows and the value put back at the end of the test.
    const std::string profile = std::to_string(CShaderManager::getPixelShaderVersion());
    // Each row gives a Lua expression, the text expected from it and the warning expected, with an
    // empty string for none. The outer parentheses make Lua adjust a call without results to one
    // nil, expected here as empty text. The rows build on each other: the refused 15 must leave
    // the old profile standing, while 13 must show in the next read.
    expectCalls({
        {"get_app_version()", config().version.c_str(), ""},
        {"get_ps_profile()", profile.c_str(), ""},
        {"(set_ps_profile(15))", "", "PS Profile '15' not supported"},
        {"get_ps_profile()", profile.c_str(), ""},
        {"(set_ps_profile(13))", "", ""},
        {"get_ps_profile()", "13", ""},
        {"(set_color_messages(TColor(0.5, 0.25, 1, 0.5)))", "", ""},
        {"(keep_variables(VStrings()))", "", ""},
    });
    warnings.clear();
    // The same name goes in twice: the first insertion is silent and the second warns, hence
    // exactly one warning, and the script still counts as successful.
    run("list = VStrings() list:push_back('t_kept_once') list:push_back('t_kept_once')");
    EXPECT_TRUE(CGame::instance()->getScripter()->execute("keep_variables(list)", "test"));
    EXPECT_EQ(warnings.all(),
              std::vector<std::string>{"The variable 't_kept_once' is already inserted as 'keeped variable'"});

    warnings.clear();
    // Must run while the profile is still 13 from the rows above, since the expected lines start
    // at 1_3 and go down.
    EXPECT_TRUE(CGame::instance()->getScripter()->execute("show_ps_profile()", "test"));
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{"Profile 'PIXEL_SHADERS_1_3' supported",
                                                         "Profile 'PIXEL_SHADERS_1_2' supported",
                                                         "Profile 'PIXEL_SHADERS_1_1' supported"}));
    run("set_ps_profile(" + profile + ")");
    // The colour was set with alpha 0.5, yet 1 is expected here, while red and blue arrive
    // unchanged.
    const TColor console = CEngine::instance()->getScreens()->getConsoleColor();
    EXPECT_FLOAT_EQ(console.r, 0.5f);
    EXPECT_FLOAT_EQ(console.b, 1.0f);
    EXPECT_FLOAT_EQ(console.a, 1.0f) << "the console is never see-through";
}

TEST_F(DisplayBindings, ResolutionsAndFullScreen)
{
    const std::string current = std::to_string(CAppHarness::kWindowWidth) + "x" +
                                std::to_string(CAppHarness::kWindowHeight);
    // The entry '1x1' comes first so that a match gives 1. Index 0 is also the answer for an empty
    // list, so a current resolution in first place would prove nothing.
    run("list = VStrings() list:push_back('1x1') list:push_back('" + current + "')");
    // A text without a height, '800', changes nothing and gives no warning, not even the full
    // screen switch it carries. A side of 0 is below 64, and 99999999999 doesn't fit 32 bits, yet
    // both get the same range message.
    expectCalls({
        {"get_resolution_index(list)", "1", ""},
        {"get_resolution_index(VStrings())", "0", ""},
        {"get_fullscreen()", "false", ""},
        {"(change_resolution('800', true))", "", ""},
        {"get_fullscreen()", "false", ""},
        {"(change_resolution('0x600', false))", "",
         "change_resolution: refusing '0x600': each side must lie within 64..8192"},
        {"(change_resolution('99999999999x600', false))", "",
         "change_resolution: refusing '99999999999x600': each side must lie within 64..8192"},
        {"(set_fullscreen(false))", "", ""},
        {"get_fullscreen()", "false", ""},
    });
    EXPECT_FALSE(config().fullscreen);
    EXPECT_EQ(context().backBufferWidth, CAppHarness::kWindowWidth);
    run("for r in get_resolutions():get_strings() do assert(r:match('^%d+x%d+$')) end");

    // Text after the two numbers is ignored, so this counts as 800x600. Configuration and back
    // buffer are both expected to follow at once, before another frame runs.
    run("change_resolution('800x600 pixels', false)");
    EXPECT_EQ(config().screen_width, 800);
    EXPECT_EQ(config().screen_height, 600);
    EXPECT_EQ(context().backBufferWidth, 800);
    EXPECT_EQ(context().backBufferHeight, 600);
    harness->runFrames(1);
    EXPECT_EQ(eval("get_resolution_index(list)"), "0") << "the current resolution is not listed";
    // Goes back to the harness's window size, which the snapshot test also expects as its picture
    // width.
    run("change_resolution('" + current + "', false)");
    harness->runFrames(1);
    EXPECT_EQ(eval("get_resolution_index(list)"), "1");
}

TEST_F(DisplayBindings, SnapshotsOnlyInsideTheGameFolder)
{
    const std::string path = "data/test_display_snapshot.tga";
    // Removes a leftover of an earlier run, so that loading the picture proves this call wrote it.
    std::filesystem::remove(path);
    run("capture_snap_shot('" + path + "')");
    CTGAImage picture;
    ASSERT_TRUE(picture.load(path));
    EXPECT_EQ(picture.width, CAppHarness::kWindowWidth);
    std::filesystem::remove(path);

    warnings.clear();
    // The refusal is a warning and not a script error: execution still reports success.
    EXPECT_TRUE(CGame::instance()->getScripter()->execute("capture_snap_shot('/tmp/velmora_snapshot.tga')", "test"));
    EXPECT_EQ(warnings.all(),
              std::vector<std::string>{"capture_snap_shot: refusing '/tmp/velmora_snapshot.tga': outside the game folder"});
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmora_snapshot.tga"));
}
