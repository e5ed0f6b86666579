// The screen-file reader: definitions, fonts, handlers, message boxes, the
// life of a reloaded definition, and bad input that is reported and skipped.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "UIFixture.h"

namespace {

using ScreenFiles = UIFixture;

// One file mixes the cases that decide where an element ends up: a leaf inside a leaf, a font
// around controls, a message box inside a screen and an unknown tag around a known one.
TEST_F(ScreenFiles, ScreenSettingsFontsAndNestedLeavesAreRead)
{
    std::istringstream stream(
        "<anything><screen name=\"a\" resources=\"Game\" cursor=\"none\" must_run_sequencer=\"1\">"
        "<font name=\"big\" size=\"0.05\"><br name=\"first\"><br name=\"inside\" color=\"0 1 0 1\"/></br></font>"
        "<br name=\"after\"/><msgbox name=\"box\"><br name=\"boxed\"/></msgbox><unknown><br name=\"deep\"/></unknown>"
        "</screen><screen name=\"b\" resources=\"game\"/></anything>");
    CWarningRecorder warnings;
    manager->loadScreens(stream, "test.xml");
    EXPECT_TRUE(warnings.warnings().empty()) << "unknown tags are ignored silently";
    const auto a = manager->getScreenDefinition("a");
    ASSERT_NE(a, nullptr);
    // The kind is compared exactly: "Game" with a capital is not "game", so the screen falls back
    // to the menu kind. Screen "b" spells it right and gets the game kind.
    EXPECT_EQ(a->resourceKind, ScreenManager::RESOURCES_MENU);
    EXPECT_EQ(a->cursor, "none");
    EXPECT_TRUE(a->mustRunSequencer);
    // The file does not mention this setting, so the check pins down its default.
    EXPECT_TRUE(a->inheritsSequencer);
    // Without a handler the pointer stays null instead of pointing to an empty map, so code using
    // a definition has to test it first.
    EXPECT_EQ(a->handlers, nullptr);
    EXPECT_EQ(manager->getScreenDefinition("b")->resourceKind, ScreenManager::RESOURCES_GAME);
    EXPECT_EQ(manager->getScreenDefinition("b")->cursor, "ui_mouse1");

    const auto& children = a->root->getChildren();
    // A leaf cannot hold children, so "inside" moves up beside "first". The unknown tag is dropped
    // but "deep" within it is kept, and "boxed" belongs to the message box and is not counted
    // here.
    ASSERT_EQ(children.size(), 4u) << "first, inside (a sibling of its leaf), after, deep";
    EXPECT_EQ(children[1]->getName(), "inside");
    EXPECT_EQ(children[0]->getFontName(), "big");
    EXPECT_FLOAT_EQ(children[0]->getFontSize(), 0.05f);
    // Green tells the two apart: black has 0, and the colour "0 1 0 1" written on "inside"
    // overrides the font and gives 1.
    EXPECT_FLOAT_EQ(children[0]->getColour().g, 0.0f) << "a font without colour is opaque black";
    EXPECT_FLOAT_EQ(children[1]->getColour().g, 1.0f);
    // A font holds up to its closing tag; "after" stands behind it and is back to the default one.
    EXPECT_EQ(children[2]->getFontName(), "default");
    ASSERT_NE(manager->getMsgBox("box"), nullptr);
    EXPECT_NE(manager->getMsgBox("box")->findControl("boxed"), nullptr);
    EXPECT_EQ(a->root->findControl("boxed"), nullptr);
}

// A handler outside a screen is dropped, and one inside a message box is stored with the
// surrounding screen. That leaves one entry, "h", and no "stray".
TEST_F(ScreenFiles, HandlersBelongToTheirScreen)
{
    std::istringstream stream("<ui><handler name=\"stray\">x=1</handler><screen name=\"a\">"
                              "<msgbox name=\"m\"><handler name=\"h\">y=2</handler></msgbox></screen></ui>");
    manager->loadScreens(stream, "test.xml");
    const auto a = manager->getScreenDefinition("a");
    ASSERT_NE(a->handlers, nullptr);
    EXPECT_EQ(a->handlers->size(), 1u);
    EXPECT_EQ(a->handlers->at("h"), "y=2");
}

// A chunk that does not compile is reported as the file is read, with the
// file, the line and the handler; chunks that compile say nothing.
TEST_F(ScreenFiles, HandlersThatDoNotCompileAreReportedWhenRead)
{
    // Set up before the file is read, because the chunks are compiled during the reading and not
    // when their event comes.
    CWarningRecorder warnings;
    std::istringstream stream("<ui><screen name=\"a\"><handler name=\"good\">x = 1</handler>\n"
                              "<handler name=\"ok_on_click\">if x then</handler>\n"
                              "<handler name=\"empty\"></handler>\n"
                              "<msgbox name=\"m\"><handler name=\"m_on_load\">y = = 2</handler></msgbox>"
                              "</screen></ui>");
    manager->loadScreens(stream, "handlers.xml");
    const std::vector<std::string> expected = {"handlers.xml, line 2: <handler name='ok_on_click'>",
                                               "handlers.xml, line 4: <handler name='m_on_load'>"};
    // Ends the test on a wrong count, since the loop below indexes the warnings by the expected
    // number.
    ASSERT_EQ(warnings.warnings().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(warnings.warnings()[i].find(expected[i]), std::string::npos) << warnings.warnings()[i];
        EXPECT_NE(warnings.warnings()[i].find("does not compile"), std::string::npos) << warnings.warnings()[i];
    }
}

TEST_F(ScreenFiles, AReloadableDefinitionLivesAsLongAsItsScreens)
{
    const std::string file = "<ui><screen name=\"a\" allow_reload=\"1\"><br name=\"old\"/></screen></ui>";
    UI::CScreen& first = showScreen(file, "a");
    // The reference turns null when its control is destroyed, so it shows how long the old
    // definition lives without keeping it alive.
    TLiveRef<UI::CControl> old(first.getRoot()->findControl("old"));
    ASSERT_NE(old.get(), nullptr);
    CWarningRecorder warnings;
    std::istringstream again(file);
    manager->loadScreens(again, "again.xml");
    EXPECT_FALSE(warnings.any("already loaded"));
    // The manager already hands out the new definition, while the running screen still holds the
    // one it was made from.
    EXPECT_NE(manager->getScreenDefinition("a"), first.getDefinition());
    EXPECT_NE(old.get(), nullptr) << "the screen made before the reload keeps its controls";
    // The closed screen was the last holder of the old definition, so its controls go with it.
    closeScreen();
    EXPECT_EQ(old.get(), nullptr);
}

// Without allow_reload a second definition of the same name brings a warning, but it still
// replaces the first.
TEST_F(ScreenFiles, ADefinitionAgainWithoutReloadIsReportedAndWins)
{
    CWarningRecorder warnings;
    std::istringstream stream("<ui><screen name=\"a\"><br name=\"one\"/></screen>"
                              "<screen name=\"a\"><br name=\"two\"/></screen></ui>");
    manager->loadScreens(stream, "test.xml");
    EXPECT_TRUE(warnings.any("Screen 'a' is already loaded"));
    EXPECT_NE(manager->getScreenDefinition("a")->root->findControl("two"), nullptr);
}

TEST_F(ScreenFiles, BadElementsAreReportedWithFileAndElementAndSkipped)
{
    const struct {
        const char* element;
        // A part of the expected warning. The place and the name of the element are checked
        // separately, in the same way for every row.
        const char* report;
    } cases[] = {
        {"<br name=\"bad\" border=\"data/ui/nothing_here.tga\"/>", "picture 'data/ui/nothing_here.tga' not found"},
        {"<br name=\"bad\" width=\"120\"/>", "between 0 and 100 percent"},
        {"<br name=\"bad\" left=\"-5\"/>", "between 0 and 100 percent"},
        {"<br name=\"bad\" height=\"nan\"/>", "between 0 and 100 percent"},
        {"<layer name=\"bad\" top=\"300\"><br name=\"inner\"/></layer>", "between 0 and 100 percent"},
        {"<table name=\"bad\" ncols=\"0\"><br name=\"inner\"/></table>", "ncols must be at least 1"},
        {"<listbox name=\"bad\" ncols=\"-2\"/>", "ncols must be at least 1"},
        {"<img name=\"bad\" src=\"data/ui/nothing_here.tga\"/>", "picture 'data/ui/nothing_here.tga' not found"},
        {"<button name=\"bad\" style=\"nothing_here\"/>", "picture 'data/ui/default/nothing_here.tga' not found"},
        {"<compass name=\"bad\" min_distance=\"20\" max_distance=\"20\"/>", "min_distance and max_distance must differ"},
        {"<compass name=\"bad\" min_distance=\"100\"/>", "min_distance and max_distance must differ"},
        {"<compass name=\"bad\" max_distance=\"nan\"/>", "min_distance and max_distance must differ"},
    };
    for (const auto& c : cases) {
        // A fresh manager for each row: with a shared one, screen "s" would be loaded already from
        // the second row on, and that warning would spoil the count of one.
        ScreenManager screens;
        CWarningRecorder warnings;
        std::istringstream stream(std::string("<ui><screen name=\"s\"><br name=\"good\"/>\n") + c.element +
                                  "<br name=\"later\"/></screen></ui>");
        screens.loadScreens(stream, "bad.xml");
        // Exactly one warning: a refused container does not bring a second one for the "inner"
        // control it holds.
        ASSERT_EQ(warnings.warnings().size(), 1u) << c.element;
        const std::string& text = warnings.warnings().front();
        EXPECT_NE(text.find("bad.xml, line 2"), std::string::npos) << text;
        EXPECT_NE(text.find("name='bad'"), std::string::npos) << text;
        EXPECT_NE(text.find(c.report), std::string::npos) << text;
        UI::CContainer* root = screens.getScreenDefinition("s")->root.get();
        EXPECT_EQ(root->findControl("bad"), nullptr) << c.element;
        // Children of a refused container go with it; they are not moved up into the screen,
        // unlike those of an unknown tag.
        EXPECT_EQ(root->findControl("inner"), nullptr) << c.element;
        // Reading goes on after the bad element, so one mistake costs that element and not the
        // rest of the screen.
        EXPECT_NE(root->findControl("later"), nullptr) << c.element;
    }
}

TEST_F(ScreenFiles, CyclicIncludesAreReportedOnceAndTheScreensStillRead)
{
    DataScratchFolder folder("ui_test_includes");
    // The full path goes into the include, and write returns the full path of the file it made,
    // which the second file needs to point back to the first.
    const std::string first = folder.write("first.xml", "<ui><include_ui filename=\"" + folder.path +
                                                            "second.xml\"/><screen name=\"one\"/></ui>");
    folder.write("second.xml", "<ui><include_ui filename=\"" + first + "\"/><screen name=\"two\"/></ui>");
    CWarningRecorder warnings;
    manager->loadScreens(first);
    // The way is first, second, then first again, where the include is refused. Reading then
    // continues behind each include, so both screens are still defined.
    EXPECT_EQ(warnings.warnings().size(), 1u);
    EXPECT_TRUE(warnings.any("already being read"));
    EXPECT_TRUE(manager->hasScreen("one"));
    EXPECT_TRUE(manager->hasScreen("two"));
}

TEST_F(ScreenFiles, IncludesNestedTooDeepAreRefused)
{
    DataScratchFolder folder("ui_test_deep");
    // Each file defines its screen before it includes the next, so a file that is read leaves its
    // screen behind even when its own include is refused.
    for (int i = 0; i < 12; ++i)
        folder.write(std::to_string(i) + ".xml", "<ui><screen name=\"s" + std::to_string(i) + "\"/><include_ui filename=\"" +
                                                     folder.path + std::to_string(i + 1) + ".xml\"/></ui>");
    CWarningRecorder warnings;
    manager->loadScreens(folder.path + "0.xml");
    EXPECT_TRUE(warnings.any("included more than 8 files deep"));
    // File 0 is the start and file 8 lies eight includes deep, which is still allowed. File 9
    // would be the ninth and is refused, so neither it nor a later one is read.
    EXPECT_TRUE(manager->hasScreen("s8"));
    EXPECT_FALSE(manager->hasScreen("s9"));
}

// A lookup that fails gives null and a warning, so callers have to check the pointer.
TEST_F(ScreenFiles, UnknownNamesAreReported)
{
    CWarningRecorder warnings;
    EXPECT_EQ(manager->getScreenDefinition("missing"), nullptr);
    EXPECT_EQ(manager->getMsgBox("missing"), nullptr);
    EXPECT_TRUE(warnings.any("ScreenManager: screen 'missing' not defined"));
    EXPECT_TRUE(warnings.any("ScreenManager: msgbox 'missing' not defined"));
}

} // namespace

namespace {

// A control kind that counts its resource loads and releases.
class CCountingControl : public UI::CControl {
public:
    void loadResources() override { ++loads; }
    void unloadResources() override { ++releases; }
    // Shared by all instances, because the controls are built by the manager inside the
    // definitions and the test holds no pointer to them.
    static int loads;
    static int releases;
};
int CCountingControl::loads = 0;
int CCountingControl::releases = 0;

TEST_F(ScreenFiles, RegisteredKindsAreBuiltAndTheirResourcesLoadOncePerKind)
{
    // The factory must be known before the file is read, otherwise "counter" would be an unknown
    // tag and be ignored.
    manager->registerControlFactory("counter", [] { return new CCountingControl(); });
    std::istringstream stream("<ui><screen name=\"a\" resources=\"game\"><counter/></screen>"
                              "<screen name=\"b\" resources=\"game\"><counter/></screen>"
                              "<screen name=\"c\"><counter/></screen></ui>");
    manager->loadScreens(stream, "test.xml");
    // Starts counting after the reading, so that only the steps below are measured.
    CCountingControl::loads = CCountingControl::releases = 0;
    const struct {
        bool load;
        int kind;
        // Running totals since the reset, not the change made by the step.
        int loads, releases;
    } steps[] = {
        {true, ScreenManager::RESOURCES_GAME, 2, 0},  {true, ScreenManager::RESOURCES_GAME, 2, 0},
        {false, ScreenManager::RESOURCES_GAME, 2, 2}, {false, ScreenManager::RESOURCES_GAME, 2, 2},
        {true, ScreenManager::RESOURCES_GAME, 4, 2},  {true, ScreenManager::RESOURCES_MENU, 5, 2},
    };
    int step = 0;
    for (const auto& s : steps) {
        // Two counters belong to the game kind, and "c", which names no kind, to the menu. Loading
        // the game kind gives 2, a repeat adds nothing, releasing works the same way, and loading
        // again gives 4. The menu then adds its one for 5.
        if (s.load)
            manager->loadScreenResources(s.kind);
        else
            manager->releaseScreenResources(s.kind);
        EXPECT_EQ(CCountingControl::loads, s.loads) << "step " << step;
        EXPECT_EQ(CCountingControl::releases, s.releases) << "step " << step;
        ++step;
    }
}

} // namespace
