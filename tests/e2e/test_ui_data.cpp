// The user interface's screens as they are shipped: data/ui/ui.xml reads
// without a warning; it uses only elements the screen files know (tags
// nobody has registered yet would otherwise be skipped without a word); every
// picture it names, and every picture its controls find by their naming
// rules, exists; every screen and message box its chunks show is defined;
// every text it shows is in the English and the Spanish messages; and
// make_ui_pictures writes exactly the committed pictures.

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/RunTool.h"
#include "common/SourceDir.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/InputActions.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLParser.h"
#include "game/GameFixture.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"
#include "scripting/LuaBindings.h"
#include "ui/KeyConfig.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

namespace fs = std::filesystem;

namespace {

// Relative to the game folder: the collectors below read it joined to gameFolder(), while
// ScreenManager::loadScreens gets it as it stands.
const char kScreenFile[] = "data/ui/ui.xml";
// The closing slash is needed because file names are appended as plain text: the style "slider"
// becomes "data/ui/default/slider.tga".
const std::string kPictures = "data/ui/default/";

// Every element a screen file may hold: the reader's own, the nested
// containers and the controls' tags.
const std::set<std::string> kKnownTags = {
    // read by the screen reader itself
    "include_ui", "screen", "msgbox", "layer", "font", "handler", "global_lua",
    // nested containers and the objects of a viewport
    "scroll", "table", "viewport", "model", "mesh", "animated_mesh", "frame", "squadron_info",
    "squadrons_inventory", "domination_points_map",
    // the controls' factory tags
    "img", "progress_bar", "button", "label", "listbox", "combobox", "checkbox", "textbox", "particles", "video",
    "textarea", "br", "slider", "ioman", "debug", "saveload", "network", "level_info", "units_info", "mission_info",
    "queue_message", "unit_store_info", "compass", "graph"};

fs::path gameFolder()
{
    return fs::path(sourceDir());
}

// Turns control and action names into the form the text ids use, so a button named "play" asks for
// "ID_PLAY". The cast matters because toupper is undefined for negative char values.
std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened gives an
// empty string, so a missing committed picture simply compares as different.
std::string uiDataReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// What a screen file uses, gathered the way its controls use it.
class CScreenFileUses : public CXMLParser {
public:
    std::set<std::string> tags;
    // Paths relative to the game folder. Attributes such as src give them whole, while names built
    // by the naming rules get kPictures in front.
    std::set<std::string> pictures;
    // Ids without the leading "@" that marks them in the screen file.
    std::set<std::string> textIds;
    // The variables controls follow.
    std::set<std::string> variables;
    // Lua text of the handler and global_lua elements.
    std::string lua;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        tags.insert(name);
        // Set afresh at each opening tag, so characterData keeps only the text directly inside
        // these two elements.
        insideLua = name == "handler" || name == "global_lua";
        // These attributes may hold either literal text or an id; addTextId sorts them out.
        for (const char* text : {"value", "title", "text", "prefix"})
            addTextId(attributes.getString(text, ""));
        for (const char* picture : {"src", "border", "progress_image"})
            addPicture(attributes.getString(picture, ""));
        if (attributes.getString("effect", "") == "fade")
            pictures.insert(kPictures + "fade.tga");
        if (attributes.hasAttribute("var"))
            variables.insert(attributes.getString("var", ""));
        addRuledUses(name, attributes);
        if (name == "include_ui")
            addIncluded(attributes.getString("filename", ""));
    }

    void characterData(const std::string& text) override
    {
        // Appending keeps text that arrives in several calls.
        if (insideLua)
            lua += text;
    }

    void endElement(const std::string&) override
    {
        insideLua = false;
        // The line break keeps the end of one chunk from running into the start of the next.
        lua += "\n";
    }

private:
    // What an included file uses counts as used here.
    void addIncluded(const std::string& file)
    {
        // A fresh collector reads the included file, so includes inside it are followed in the
        // same way. Includes must not form a cycle, since nothing else ends the recursion. File
        // names count from the game folder, not from the including file.
        CScreenFileUses included;
        EXPECT_TRUE(included.parseFile((gameFolder() / file).string())) << file;
        tags.insert(included.tags.begin(), included.tags.end());
        pictures.insert(included.pictures.begin(), included.pictures.end());
        textIds.insert(included.textIds.begin(), included.textIds.end());
        variables.insert(included.variables.begin(), included.variables.end());
        lua += included.lua;
    }

    void addTextId(const std::string& text)
    {
        // "@ID_PLAY" is stored as "ID_PLAY"; literal text and a lone "@" are left out because no
        // messages file has to define them.
        if (text.size() > 1 && text[0] == '@')
            textIds.insert(text.substr(1));
    }

    void addPicture(const std::string& file)
    {
        // Empty is what an absent attribute gives here, and it names no picture.
        if (!file.empty())
            pictures.insert(file);
    }

    void addStyle(const std::string& style) { pictures.insert(kPictures + style + ".tga"); }

    void addScrollBar()
    {
        for (const char* style : {"scroll_up_button", "scroll_down_button", "scroll_displacement"})
            addStyle(style);
        pictures.insert(kPictures + "scroll_bar.tga");
    }

    // The pictures and texts each kind finds by its naming rules.
    void addRuledUses(const std::string& tag, const CXMLAttributes& attributes)
    {
        const std::string name = attributes.getString("name", "");
        if (tag == "button") {
            addButton(attributes, name);
        } else if (tag == "checkbox") {
            // Three states times two ticks make six pictures, from "check_enable_true.tga" to
            // "check_disabled_false.tga".
            for (const char* state : {"enable", "selected", "disabled"})
                for (const char* ticked : {"_true", "_false"})
                    pictures.insert(kPictures + "check_" + state + ticked + ".tga");
        } else if (tag == "slider") {
            pictures.insert(kPictures + "line.tga");
            addStyle("slider");
        } else if (tag == "progress_bar") {
            pictures.insert(kPictures + "progress_bar1.tga");
            pictures.insert(kPictures + "progress_bar2.tga");
        } else if (tag == "combobox") {
            // A combobox counts as scrolling unless the file says otherwise, while the lists below
            // must ask for it.
            if (attributes.getBool("vscroll", true)) {
                addStyle("scroll_left_button");
                addStyle("scroll_right_button");
            }
        } else if (tag == "listbox" || tag == "ioman" || tag == "textarea" || tag == "scroll" ||
                   tag == "queue_message") {
            pictures.insert(kPictures + "selected.tga");
            if (attributes.getBool("vscroll", false))
                addScrollBar();
            if (tag == "ioman") {
                textIds.insert("ID_KEY_JOIN_PARTICLE");
                // Walks the whole action range, so a newly added action needs its text in both
                // languages before the tests pass.
                for (int action = 0; action < ACTION_COUNT; ++action)
                    textIds.insert("ID_KEY_" + upper(getInputActionName(action)));
            }
        } else if (tag == "frame") {
            addFrame(attributes, name);
        } else if (tag == "saveload") {
            pictures.insert(kPictures + "empty_slot.jpg");
        } else if (tag == "level_info") {
            pictures.insert(kPictures + "no_image.tga");
            for (const char* id : {"ID_AUTHOR", "ID_MAX_PLAYERS", "ID_INFO"})
                textIds.insert(id);
        }
    }

    void addButton(const CXMLAttributes& attributes, const std::string& name)
    {
        // Only a missing title makes the text come from the name. A title that is present, even an
        // empty one, overrides that and has already gone through addTextId in startElement.
        if (!attributes.hasAttribute("title") && !name.empty())
            textIds.insert("ID_" + upper(name));
        // A button's pictures are chosen in three steps. Without a style attribute it uses
        // "button_generic.tga"; with an explicitly empty style it uses the files in its image
        // attributes; and if image is empty too, it uses the picture named after the button.
        const std::string style = attributes.getString("style", "button_generic");
        if (!style.empty()) {
            addStyle(style);
            return;
        }
        const std::string image = attributes.getString("image", "");
        if (image.empty()) {
            addStyle(name);
            return;
        }
        // These values carry their own extension, so only the folder is added. The selected and
        // disabled pictures are optional.
        for (const char* picture : {"image", "image_selected", "image_disable"}) {
            const std::string file = attributes.getString(picture, "");
            if (!file.empty())
                pictures.insert(kPictures + file);
        }
    }

    void addFrame(const CXMLAttributes& attributes, const std::string& name)
    {
        // Unlike a button, a frame has no exception for an empty name: with neither title nor name
        // it records the bare id "ID_".
        if (!attributes.hasAttribute("title"))
            textIds.insert("ID_" + upper(name));
        // Mode 0, the default, is a full box of seven pieces and mode 1 a strip of three. Any
        // other mode leaves the list empty and asks for no pictures.
        const int mode = attributes.getInt("mode", 0);
        std::vector<const char*> pieces;
        if (mode == 0)
            pieces = {"up_left", "horizontal", "up_right", "vertical", "down_left", "down_right", "interior"};
        else if (mode == 1)
            pieces = {"left", "horizontal", "right"};
        for (const char* piece : pieces)
            pictures.insert(kPictures + "frame_" + piece + ".tga");
    }

    // Set by startElement, read by characterData and cleared by endElement.
    bool insideLua = false;
};

// The ids of the texts a messages file gives in one locale.
class CLocaleTexts : public CXMLParser {
public:
    explicit CLocaleTexts(const std::string& locale) : locale(locale) {}

    std::set<std::string> ids;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        // Texts count only between the opening and closing tags of the wanted locale, so a file
        // holding several locales gives just that one's ids.
        if (name == "locale")
            reading = attributes.getString("id", "") == locale;
        else if (name == "text" && reading)
            ids.insert(attributes.getString("id", ""));
    }

    void endElement(const std::string& name) override
    {
        if (name == "locale")
            reading = false;
    }

private:
    std::string locale;
    bool reading = false;
};

// The first text argument of every call of `function` in the Lua text.
std::set<std::string> calledWith(const std::string& lua, const std::string& function)
{
    // For push_screen this matches push_screen("levels") and captures levels; an argument that is
    // a variable or stands in single quotes is not found. The backslash before the last quote
    // keeps the bracket and quote from ending the raw string early, and the regex reads it as a
    // plain quote.
    const std::regex call(function + R"(\s*\(\s*"([^"]*)\")");
    std::set<std::string> names;
    for (std::sregex_iterator match(lua.begin(), lua.end(), call), end; match != end; ++match)
        names.insert((*match)[1]);
    return names;
}

class ShippedScreens : public GameFixture {
protected:
    void SetUp() override
    {
        // Must come first, as the next line needs the game and its Lua state.
        GameFixture::SetUp();
        register_lua_bindings(game->getScripter()->getState());
        // A fatal failure here skips the test body, which could otherwise pass its loops over
        // empty sets.
        ASSERT_TRUE(uses.parseFile((gameFolder() / kScreenFile).string()));
    }

    CScreenFileUses uses;
};

// The boot reads the file again on every frame it stays on top.
TEST_F(ShippedScreens, ReadWithoutAWarningAndDefineTheFrontEnd)
{
    // Created before the loading so that it hears every warning from it.
    CWarningRecorder warnings;
    ScreenManager manager;
    manager.loadScreens(kScreenFile);
    manager.loadScreens(kScreenFile);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(warnings.warnings().empty()) << warnings.warnings().front();
    for (const char* screen : {"title", "levels", "load_game", "save_game", "options", "game_hud", "game_options", "game_settings"})
        EXPECT_TRUE(manager.hasScreen(screen)) << screen;
    // The volume sliders' variables are set when the file is read.
    EXPECT_NE(game->getVariableAsText("ui_effects_volume"), "");
}

TEST_F(ShippedScreens, UseOnlyElementsScreenFilesKnow)
{
    // The "ui" element is allowed here by name because kKnownTags leaves it out.
    for (const std::string& tag : uses.tags)
        EXPECT_TRUE(tag == "ui" || kKnownTags.count(tag)) << "<" << tag << "> is no element of a screen file";
}

TEST_F(ShippedScreens, NameOnlyPicturesThatExist)
{
    // Shows that the collector found something, since the loop below would pass on an empty set.
    EXPECT_TRUE(uses.pictures.count(kPictures + "button_generic.tga")) << "the buttons' default style is checked";
    for (const std::string& picture : uses.pictures)
        EXPECT_TRUE(fs::is_regular_file(gameFolder() / picture)) << picture;
}

TEST_F(ShippedScreens, ShowOnlyScreensAndMessageBoxesTheyDefine)
{
    CWarningRecorder warnings;
    ScreenManager manager;
    manager.loadScreens(kScreenFile);
    std::set<std::string> screens;
    // These functions take a screen's name as their first argument.
    for (const char* function : {"push_screen", "show_game_options", "set_ui_game"})
        for (const std::string& name : calledWith(uses.lua, function))
            screens.insert(name);
    EXPECT_TRUE(screens.count("levels") && screens.count("game_options")) << "the chunks' screens are found";
    for (const std::string& screen : screens)
        EXPECT_TRUE(manager.hasScreen(screen)) << screen;
    const std::set<std::string> boxes = calledWith(uses.lua, "push_msgbox");
    // An exact comparison: a chunk that shows another message box needs its name added here.
    EXPECT_EQ(boxes, (std::set<std::string>{"msg_leave", "msg_quit"}));
    for (const std::string& box : boxes)
        EXPECT_NE(manager.getMsgBox(box), nullptr) << box;
    EXPECT_TRUE(warnings.warnings().empty()) << warnings.warnings().front();
}

TEST_F(ShippedScreens, ShowOnlyTextsEnglishAndSpanishDefine)
{
    EXPECT_TRUE(uses.textIds.count("ID_PLAY")) << "a button's text comes from its name";
    EXPECT_TRUE(uses.textIds.count("ID_KEY_SWAP_CHARACTER")) << "the key configuration's actions are checked";
    // Each name serves as both the folder and the locale id inside the file; English is "uk".
    for (const char* locale : {"uk", "es"}) {
        CLocaleTexts texts(locale);
        ASSERT_TRUE(texts.parseFile((gameFolder() / "data/ui" / locale / "messages.xml").string()));
        // Checked in one direction only: texts that no screen uses are not reported.
        for (const std::string& id : uses.textIds)
            EXPECT_TRUE(texts.ids.count(id)) << id << " is missing in " << locale;
    }
}

// In the game: the boot reads the file, which loads the menus' texts (the
// title shows before any level has loaded them with the base logic), and
// the variables the controls follow exist (a missing one warns every frame).
TEST(ShippedScreensInTheGame, BootWithTheirTextsAndVariables)
{
    CScreenFileUses uses;
    ASSERT_TRUE(uses.parseFile((gameFolder() / kScreenFile).string()));
    EXPECT_TRUE(uses.variables.count("r_shadows")) << "the controls' variables are found";
    // Must exist before the harness starts, or warnings given while booting would be missed.
    CWarningRecorder warnings;
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    // Several frames let the controls look up their variables, so a missing one has the chance to
    // warn.
    harness.runFrames(3);
    EXPECT_TRUE(warnings.warnings().empty()) << warnings.warnings().front();
    CEngine* engine = CEngine::instance();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->getScreens()->hasScreen("title"));
    EXPECT_EQ(engine->getText("ID_PLAY"), "Play");
    EXPECT_EQ(engine->getText("ID_KEY_JOIN_PARTICLE"), "or");
    for (const std::string& variable : uses.variables)
        EXPECT_TRUE(CGame::instance()->variableExists(variable)) << variable;
    EXPECT_EQ(harness.close(), 0);
}

// The options screen's key configuration on the game's own input manager:
// every action with its bindings, and the profiles in the list beside it.
TEST(ShippedScreensInTheGame, TheOptionsScreenShowsTheActionsAndTheProfiles)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(3);
    // Goes through Lua, the way the screens' own chunks change screens.
    ASSERT_TRUE(CGame::instance()->getScripter()->execute("push_screen('options')", "test"));
    harness.runFrames(3);
    UI::CScreen* screen = UI::getCurrentScreen();
    ASSERT_NE(screen, nullptr);
    // The cast gives null for a missing control as well as for one of another kind, and the fatal
    // check stops before it is used.
    auto* keys = dynamic_cast<UI::CKeyConfig*>(screen->get_control("key_config"));
    ASSERT_NE(keys, nullptr);
    // The children start with an action's name followed by its bindings, so 48 of them make 24
    // pairs. The count changes with the number of actions, and the fatal check guards the indexing
    // below.
    ASSERT_EQ(keys->getChildren().size(), 48u);
    EXPECT_EQ(keys->getChildren()[0]->get_value(), "Attack");
    // The two bindings are joined by the text of ID_KEY_JOIN_PARTICLE, "or" in English.
    EXPECT_EQ(keys->getChildren()[1]->get_value(), "F or LEFT");
    auto* profiles = dynamic_cast<UI::CListbox*>(screen->get_control("profile_list"));
    ASSERT_NE(profiles, nullptr);
    ASSERT_EQ(profiles->getChildren().size(), 2u);
    EXPECT_EQ(profiles->getChildren()[1]->get_value(), "zurdo");
    EXPECT_EQ(harness.close(), 0);
}

TEST(UIPictures, MakeUIPicturesWritesTheCommittedBytes)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("velmora_ui_pictures_" + std::to_string(getpid()));
    std::string output;
    // The tool is looked up in the current folder, so the test has to run from where
    // make_ui_pictures was built.
    ASSERT_EQ(runTool((fs::current_path() / "make_ui_pictures").string() + " " + folder.string(), output), 0)
        << output;
    const fs::path written = folder / kPictures;
    size_t files = 0;
    // Goes through what the tool wrote, so a committed picture it does not make is not compared.
    for (const auto& entry : fs::directory_iterator(written)) {
        ++files;
        const fs::path committed = gameFolder() / kPictures / entry.path().filename();
        // Comparing inside EXPECT_TRUE keeps a failure from printing the raw picture bytes.
        EXPECT_TRUE(uiDataReadBytes(entry.path()) == uiDataReadBytes(committed)) << committed << " differs from the generator's";
    }
    // Keeps the test from passing when the tool writes few files or none.
    EXPECT_GE(files, 40u);
    fs::remove_all(folder);
}

} // namespace
