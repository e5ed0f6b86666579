// The key configuration on the game's own input profiles, driven by the
// pointer and by keys and buttons pressed on the platform's key table, each
// press seen by an update on the sequencer's clock: rows in the locale's
// words, a key bound by click and press (taking it from the action that had
// it), the wait cancelled by a button or a second click, the profile list,
// storing a profile and writing the input file in a scratch game folder.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "platform/Keyboard.h"
#include "support/test_file_support.h"
#include "ui/KeyConfig.h"
#include "ui/Listbox.h"
#include "UIPointerFixture.h"

namespace {

// Action rows in the input manager's order.
enum { ATTACK1, ATTACK3, ACTION, DEFENSE, FACING, COMMAND1, FORWARD = 8, BACKWARD };

// The key configuration on the left half, a row every 4 percent of the
// screen; the profile list at the top right, a row every 5 percent; the
// profile name's text box and the store button beneath it.
std::string keyConfigScreen(const std::string& name, const std::string& attributes)
{
    // The handler counts the control's events in a script global of the same name. The global is
    // nil until the first event, so a test reads "nil" for no event and "1" for one. A row is 3
    // high with a space of 1, which gives the step of 4 that clickRow relies on.
    return "<ui><screen name=\"" + name + "\"><handler name=\"keys_on_event\">keys_on_event = (keys_on_event or 0) + 1"
           "</handler><ioman name=\"keys\" ncols=\"2\" height_rows=\"3\" space=\"1\" width=\"50\" " +
           attributes +
           "/><listbox name=\"profiles\" height_rows=\"20\" left=\"60\" width=\"40\" height=\"20\"/>"
           "<textbox name=\"profile_name\" left=\"60\" top=\"30\" width=\"40\" height=\"10\"/>"
           "<button name=\"store_profile\" left=\"60\" top=\"50\" width=\"40\" height=\"10\"/></screen></ui>";
}

// These attributes tie the key configuration to the other controls by name, so the names must
// match those in keyConfigScreen. A test that leaves one out checks how the control does without
// it.
const char kAllNamed[] = "list_profiles=\"profiles\" button=\"store_profile\" textbox=\"profile_name\"";

// A key configuration on the test's pointer and input manager.
class CTestKeyConfig : public CTestMouseList<UI::CKeyConfig> {
public:
    // Both arguments are kept or passed on as references to the fixture's objects. In input(input)
    // the outer name is the member and the inner one the parameter.
    CTestKeyConfig(const TTestMouse& mouse, IOManager& input) : CTestMouseList(mouse), input(input) {}

protected:
    // Gives the control the fixture's input manager, so what the control changes can be read back
    // through the fixture's own pointer.
    IOManager* getInputManager() const override { return &input; }

private:
    IOManager& input;
};

// Sets up the key configuration with its own input manager and offers the tests two views of a
// binding: keyOf and shown read the rows on the screen, boundKey reads the profile in use. The two
// differ between a key press and a save, and several tests depend on that difference.
class UIKeyConfig : public UIPointerFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because the control factories below use its manager and mouse.
        UIPointerFixture::SetUp();
        platform::clearKeyStates();
        // The factories must be registered before a screen is shown, since they make the controls
        // for its ioman and listbox elements.
        manager->registerControlFactory("ioman", [this] { return new CTestKeyConfig(mouse, *input); });
        registerTestMouseList<UI::CListbox>("listbox");
        // The profiles have to be read before showKeys, as the rows are made from them, and the
        // messages supply the row names in the locale's words.
        ASSERT_TRUE(input->parseFile("data/input.xml"));
        CEngine::instance()->loadMessages("data/ui");
    }
    void TearDown() override
    {
        // The key table belongs to the platform and not to the fixture, so a key left down by a
        // failed test would reach the next one. SetUp clears it as well.
        platform::clearKeyStates();
        UIPointerFixture::TearDown();
    }

    // The name lets one test show a second screen with other attributes. reopen() creates the
    // screen called "s", so it fits the default name.
    UI::CKeyConfig& showKeys(const std::string& attributes = kAllNamed, const std::string& name = "s")
    {
        showScreen(keyConfigScreen(name, attributes), name);
        return static_cast<UI::CKeyConfig&>(control("keys"));
    }
    // The screen left and shown again, as the player comes back to it.
    void reopen()
    {
        // Creates the screen again from the definition already loaded, without parsing the markup
        // anew. The rows come back from the profile, which drops bindings that were not saved, and
        // the event counter returns to nil so that the next case can expect "1" again.
        closeScreen();
        screen = manager->createScreen("s");
        game->getStateStack().push(screen);
        screen->fireLoadEvents();
        game->runScript("keys_on_event = nil");
    }
    UI::CKeyConfig& keys() { return static_cast<UI::CKeyConfig&>(control("keys")); }
    UI::CListbox& profiles() { return static_cast<UI::CListbox&>(control("profiles")); }

    // Rows are 0.04 of the screen high, and 0.015 lands inside one: row 2 is clicked at 0.095,
    // between 0.08 and 0.12. The x of 0.1 is in the left half, where the list lies.
    void clickRow(int row) { click(0.1f, 0.04f * float(row) + 0.015f); }
    // Profile rows are 0.05 high, so row 1 is clicked at 0.07, between 0.05 and 0.10.
    void clickProfile(int row) { click(0.8f, 0.05f * float(row) + 0.02f); }
    void clickStore() { click(0.8f, 0.55f); }

    // One frame with the key or button down, then one with it up again.
    void press(int virtualKey)
    {
        // The update inside advance() is what sees the key, so the key has to stay down across
        // one. The second update sees it up again, which makes a later press of the same key a new
        // one.
        platform::setKeyDown(virtualKey, true);
        advance(0.02f);
        platform::setKeyDown(virtualKey, false);
        advance(0.02f);
    }

    // What the list shows of a row: its name and its bindings.
    std::pair<std::string, std::string> shown(int row)
    {
        // The cells are one flat list of two columns: row 23 has its name in cell 46 and its
        // bindings in cell 47. at() throws for a row that does not exist.
        const std::vector<UI::CControl*>& cells = keys().getChildren();
        return {cells.at(size_t(row) * 2)->get_value(), cells.at(size_t(row) * 2 + 1)->get_value()};
    }
    // Reads the key from the row, which may hold a change that the profile does not have yet.
    std::string keyOf(int row) { return keys().getRows().at(size_t(row)).key; }

    std::string boundKey(const std::string& action)
    {
        // The manager fills in three names, and the joystick and button names are dropped here.
        std::string key, joystick, button;
        input->getBindingNames(action, key, joystick, button);
        return key;
    }

    std::unique_ptr<IOManager> input = std::make_unique<IOManager>();
};

TEST_F(UIKeyConfig, EachActionIsARowOfItsLocalisedNameAndItsBindings)
{
    showKeys();
    ASSERT_EQ(keys().getRows().size(), 24u);
    ASSERT_EQ(keys().getChildren().size(), 48u);
    // A row with a key and a mouse button joins both with the locale's word, as in "F o LEFT". In
    // "MAY\xDAS" the escape is one byte and ends before the S, which is no hexadecimal digit; a
    // letter from A to F there would be read as part of it.
    const struct {
        int row;
        const char* action;
        const char* name;
        const char* bindings;
    } cases[] = {
        {ATTACK1, "attack1", "Atacar", "F o LEFT"},
        {DEFENSE, "defense", "Defenderse", "ESPACIO"},
        {FACING, "facing", "Encarar al enemigo", "MAY\xDAS o MIDDLE"},
        {FORWARD, "forward", "Adelante", "W"},
        {23, "swap_character", "Siguiente personaje", "C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys().getRows()[size_t(c.row)].action, c.action);
        EXPECT_EQ(shown(c.row), std::make_pair(std::string(c.name), std::string(c.bindings))) << c.action;
    }
    EXPECT_EQ(keys().getRowsProfile(), "default") << "the first profile by name";
}

TEST_F(UIKeyConfig, AClickedRowTakesTheNextKeyAndTheActionThatHadItTakesTheRowsOldKey)
{
    // Action starts with E and forward with W. Pressing P moves nothing else, pressing W gives W
    // to action and E to forward, and pressing E leaves both as they were. Each case starts from
    // these keys because nothing is saved and the screen is reopened.
    const struct {
        const char* what;
        int key;
        const char* actionKey;
        const char* forwardKey;
    } cases[] = {
        {"a free key", 'P', "P", "W"},
        {"forward's key", 'W', "W", "E"},
        {"the row's own key", 'E', "E", "W"},
    };
    showKeys();
    for (const auto& c : cases) {
        clickRow(ACTION);
        EXPECT_EQ(keys().get_index_selected(), ACTION) << c.what;
        EXPECT_TRUE(keys().isWaiting()) << c.what;
        EXPECT_TRUE(keys().capturesMouse()) << c.what;
        // An update without a key down must not end the wait or bind anything.
        advance(0.02f);
        EXPECT_TRUE(keys().isWaiting()) << "nothing pressed yet: " << c.what;
        press(c.key);
        EXPECT_FALSE(keys().isWaiting()) << c.what;
        EXPECT_EQ(keyOf(ACTION), c.actionKey) << c.what;
        EXPECT_EQ(keyOf(FORWARD), c.forwardKey) << c.what;
        EXPECT_EQ(shown(ACTION).second, c.actionKey) << c.what;
        EXPECT_EQ(shown(FORWARD).second, c.forwardKey) << c.what;
        EXPECT_EQ(keyOf(BACKWARD), "S") << c.what;
        EXPECT_EQ(keys().get_index_selected(), ACTION) << "the row stays selected: " << c.what;
        EXPECT_EQ(global("keys_on_event"), "1") << c.what;
        EXPECT_EQ(boundKey("action"), "E") << "the profile changes only when saved: " << c.what;
        reopen();
    }
}

TEST_F(UIKeyConfig, AButtonPressCancelsAndDisarmsTheListUntilTheNextClick)
{
    showKeys();
    clickRow(ACTION);
    // Sets the game action by hand as if the same mouse press had raised it, so the check below
    // can see that cancelling clears it.
    input->actions.buttons[SLOT_ATTACK1].down = 1;
    point(0.1f, 0.5f, true);
    press(VK_LBUTTON);
    EXPECT_FALSE(keys().isWaiting());
    EXPECT_FALSE(keys().isArmed());
    EXPECT_EQ(input->actions.buttons[SLOT_ATTACK1].down, 0) << "the press is no game action";
    EXPECT_EQ(keyOf(ACTION), "E");
    // Cancelling with a button raises the event just as a bound key does, unlike the second click
    // in the next test.
    EXPECT_EQ(global("keys_on_event"), "1");

    clickRow(COMMAND1); // the release of the cancelling button
    EXPECT_TRUE(keys().isArmed());
    EXPECT_EQ(keys().get_index_selected(), ACTION) << "the release selects nothing";
    EXPECT_FALSE(keys().isWaiting());

    // The click before this one armed the list again, so this one selects a row and starts a wait
    // as usual.
    clickRow(COMMAND1);
    EXPECT_EQ(keys().get_index_selected(), COMMAND1);
    EXPECT_TRUE(keys().isWaiting());
    press('Z');
    EXPECT_EQ(keyOf(COMMAND1), "Z");
}

TEST_F(UIKeyConfig, ASecondClickCancelsTheWaitWithoutBinding)
{
    showKeys();
    clickRow(ACTION);
    ASSERT_TRUE(keys().isWaiting());
    clickRow(ACTION);
    EXPECT_FALSE(keys().isWaiting());
    // The wait is over, so P reaches no row: action keeps E. The counter is still nil, which shows
    // that neither the second click nor the key raised the event.
    press('P');
    EXPECT_EQ(keyOf(ACTION), "E");
    EXPECT_EQ(global("keys_on_event"), "nil");
}

TEST_F(UIKeyConfig, TheProfileListShowsTheProfileChosenAndRefreshShowsTheFirst)
{
    showKeys();
    ASSERT_EQ(profiles().getChildren().size(), 2u);
    EXPECT_EQ(profiles().getChildren()[1]->get_value(), "zurdo");
    clickProfile(1);
    // The key configuration takes up the list's choice in its update, so a frame must pass between
    // the click and the checks.
    advance(0.02f);
    EXPECT_EQ(keys().getRowsProfile(), "zurdo");
    EXPECT_EQ(shown(FORWARD).second, "I");
    EXPECT_EQ(boundKey("forward"), "I") << "the profile shown is the one in use";
    clickProfile(0);
    advance(0.02f);
    EXPECT_EQ(shown(FORWARD).second, "W");
    clickProfile(1);
    advance(0.02f);
    // The second profile is chosen at this point, so the return to W shows that REFRESH goes back
    // to the first profile and does not just reread the current one.
    keys().send_msg("REFRESH");
    EXPECT_EQ(shown(FORWARD).second, "W");
    EXPECT_EQ(keys().getRowsProfile(), "default");
}

TEST_F(UIKeyConfig, TheStoreButtonStoresTheBindingsInUseUnderTheTypedName)
{
    showKeys();
    clickProfile(1);
    advance(0.02f);
    control("profile_name").send_msg("mine");
    clickStore();
    ASSERT_TRUE(input->existProfile("mine"));
    const std::vector<std::string> names = {"default", "mine", "zurdo"};
    EXPECT_EQ(input->getProfileNames(), names);
    ASSERT_EQ(profiles().getChildren().size(), 3u);
    EXPECT_EQ(profiles().getChildren()[1]->get_value(), "mine");
    // The new name sorts between the two others and moves "zurdo" from row 1 to row 2. The choice
    // therefore follows the name and not the row number.
    EXPECT_EQ(profiles().get_string_selected(), "zurdo") << "the choice is kept over the refill";
    input->setProfile("mine");
    EXPECT_EQ(boundKey("forward"), "I");
}

TEST_F(UIKeyConfig, StoringWithoutANameOrWithoutItsControlsStoresNothing)
{
    {
        // The block ends the recorder's life before the second half, and the whole list is
        // compared, so an additional warning would fail the test.
        CWarningRecorder warnings;
        showKeys();
        clickStore();
        EXPECT_EQ(input->getProfileNames().size(), 2u);
        EXPECT_EQ(warnings.all(), std::vector<std::string>{"CKeyConfig: 'keys' stores no profile without a name"});
    }
    closeScreen();
    // The attributes lack the text box, so the name typed below cannot reach the key
    // configuration. The screen gets a name of its own, "t".
    showKeys("list_profiles=\"profiles\" button=\"store_profile\"", "t");
    control("profile_name").send_msg("mine");
    clickStore();
    EXPECT_FALSE(input->existProfile("mine")) << "no text box is named";
    // The 24 actions make 48 cells, and the button's text adds one more at the end.
    EXPECT_EQ(keys().getChildren().size(), 49u) << "RUN falls back to a list's new row";
    EXPECT_EQ(keys().getChildren().back()->get_value(), "RUN");
}

// The game folder's input file, written in a copy of the folder.
class UIKeyConfigSave : public UIKeyConfig {
protected:
    void SetUp() override
    {
        // The base reads data/input.xml relative to the current folder, and so does the copy
        // below; both must be done before the folder is changed.
        UIKeyConfig::SetUp();
        std::filesystem::create_directories(folder / "data");
        std::filesystem::copy_file("data/input.xml", folder / "data/input.xml");
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.path);
    }
    void TearDown() override
    {
        // Goes back first, so that the base's teardown and later tests find their relative paths
        // again and the scratch folder is no longer the current one when it is destroyed.
        std::filesystem::current_path(previousFolder);
        UIKeyConfig::TearDown();
    }

    // Undoes a case's save in the file and in the manager. The source is named through
    // previousFolder because the plain relative path now means the scratch copy, and overwriting
    // must be asked for since copy_file otherwise fails on an existing file.
    void restoreInputFile()
    {
        std::filesystem::copy_file(previousFolder / "data/input.xml", "data/input.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(input->parseFile("data/input.xml"));
    }

    // The bindings as a fresh input manager reads them back from the file.
    static std::string savedKey(const std::string& profile, const std::string& action)
    {
        // A new manager knows nothing of the changes in memory, so the key returned comes from the
        // file. The checks are EXPECT and not ASSERT because ASSERT needs a function that returns
        // void.
        IOManager reader;
        EXPECT_TRUE(reader.parseFile("data/input.xml"));
        EXPECT_TRUE(reader.existProfile(profile));
        reader.setProfile(profile);
        std::string key, joystick, button;
        reader.getBindingNames(action, key, joystick, button);
        return key;
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
};

TEST_F(UIKeyConfigSave, SaveWritesTheRowsIntoTheProfileShownAndTheInputFile)
{
    // The first case saves without a profile ever being clicked, which must write to the default
    // one. The other profile's forward key is checked too, to show that a save changes just the
    // profile shown.
    const struct {
        int profileRow; // -1: the profile list is never touched
        const char* profile;
        const char* other;
        const char* otherForward;
    } cases[] = {
        {-1, "default", "zurdo", "I"},
        {1, "zurdo", "default", "W"},
    };
    showKeys();
    for (const auto& c : cases) {
        if (c.profileRow >= 0)
            clickProfile(c.profileRow);
        advance(0.02f);
        // Read before the change, so the check after saving shows that rows nobody touched are
        // written with the key they had.
        const std::string actionKey = keyOf(ACTION);
        clickRow(FORWARD);
        press('P');
        keys().save();
        EXPECT_EQ(savedKey(c.profile, "forward"), "P") << c.profile;
        EXPECT_EQ(savedKey(c.profile, "action"), actionKey) << c.profile;
        EXPECT_EQ(savedKey(c.other, "forward"), c.otherForward) << c.profile;
        EXPECT_EQ(boundKey("forward"), "P") << "play goes on with the profile saved: " << c.profile;
        // The file and the manager go back before the screen does, as the reopened rows are read
        // from the manager. The second case expects W for the default profile, which the first
        // case had overwritten with P.
        restoreInputFile();
        reopen();
    }
}

TEST_F(UIKeyConfigSave, ASwapIsSavedAsShown)
{
    showKeys();
    clickRow(ACTION);
    // W belongs to forward, so this one press changes two rows, and both must arrive in the file.
    press('W');
    ASSERT_EQ(keyOf(FORWARD), "E");
    screen->getRoot()->save(); // the screen saves every control
    EXPECT_EQ(savedKey("default", "action"), "W");
    EXPECT_EQ(savedKey("default", "forward"), "E");
    EXPECT_EQ(savedKey("default", "attack1"), "F");
}

} // namespace
