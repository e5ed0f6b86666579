// The unit store panel: the four parts it builds, the values its messages
// set and "refresh" shows, its button's pictures, clicks and disabled state.
#include <gtest/gtest.h>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/UnitStoreInfo.h"
#include "UIDeviceFixture.h"

namespace {

// Builds a unit store panel from screen markup, drives it by messages, clicks and its enabled
// flag, and checks the parts, script globals and drawn pixels that result. Each test starts from
// showStore, which writes the pictures before the screen that names them is shown. Messages reach
// the panel's labels and pictures only once "refresh" is sent, while clicks and disabling act
// through the button that covers the whole panel.
class UIUnitStoreInfo : public UIDeviceFixture {
protected:
    // The attributes go inside the element's own tag, so a case can add a handler to it. Both
    // "buy" and "store" get counting handlers, which lets a test tell which of the two names a
    // click ran.
    UI::CUnitStoreInfo& showStore(const std::string& attributes)
    {
        writePicture("pic.tga", kRed);
        writePicture("pic_selected.tga", kGreen);
        writePicture("pic_disable.tga", kBlue);
        writePicture("knight.tga", kGreen);
        showScreen("<ui><screen name=\"s\">" + countingHandlers("buy") + countingHandlers("store") +
                   "<unit_store_info name=\"store\" style=\"ui_test_controls/pic\" left=\"25\" top=\"25\" "
                   "width=\"50\" height=\"50\" " +
                   attributes + "/></screen></ui>");
        return control<UI::CUnitStoreInfo>("store");
    }

    // A null texture gives "none", so a missing picture fails the comparison instead of being
    // dereferenced.
    static std::string fileOf(CTexture* texture) { return texture ? texture->getFileName() : "none"; }
};

TEST_F(UIUnitStoreInfo, ItBuildsItsFourPartsInTheirCorners)
{
    UI::CUnitStoreInfo& store = showStore("");
    EXPECT_EQ(store.getKindName(), "control");
    const struct {
        UI::CControl* part;
        const char* name;
        UI::TUIRect design;
    } cases[] = {
        {store.getUnitButton(), "store", {0, 0, 100, 100}},
        {store.getWeaponImage(), "squadron_weapon", {0, 72, 22, 28}},
        {store.getUnitsLabel(), "num_units", {80, 72, 22, 28}},
        {store.getCostLabel(), "cost_squadron", {0, 0, 100, 28}},
    };
    // Asserted, not expected, because the loop below indexes the children up to 3.
    ASSERT_EQ(store.getChildren().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        ASSERT_NE(c.part, nullptr) << c.name;
        EXPECT_EQ(store.getChildren()[i], c.part) << c.name;
        EXPECT_EQ(c.part->getName(), c.name);
        EXPECT_EQ(c.part->getDesignRect().x, c.design.x) << c.name;
        EXPECT_EQ(c.part->getDesignRect().y, c.design.y) << c.name;
        EXPECT_EQ(c.part->getDesignRect().width, c.design.width) << c.name;
        if (i < 2) {
            EXPECT_EQ(c.part->getDesignRect().height, c.design.height) << c.name << ": labels take their font's height";
        }
    }
    EXPECT_EQ(fileOf(store.getUnitButton()->getNormalTexture()), "data/ui/default/ui_test_controls/pic.tga")
        << "the button takes the element's style";
    EXPECT_EQ(store.getUnitsLabel()->get_value(), "0") << "before any message the panel shows 0 and 0";
    EXPECT_EQ(store.getCostLabel()->get_value(), "0");
}

// A bare "cost" keeps the 250 set before it, "cost 40x" is read up to the digits' end as 40, and
// the unknown "price 9" changes nothing.
TEST_F(UIUnitStoreInfo, MessagesSetTheValuesThatRefreshShows)
{
    const struct {
        std::vector<const char*> messages;
        const char* cost;
        const char* units;
        const char* weapon; // the weapon picture's file, "" none
        const char* button; // the button's normal picture
    } cases[] = {
        {{"cost 250", "units 12"}, "0", "0", "", "ui_test_controls/pic"},
        {{"cost 250", "units 12", "refresh"}, "250", "12", "", "ui_test_controls/pic"},
        {{"weapon_icon bow", "refresh"}, "0", "0", "data/ui/default/squadrons/weapons/bow.tga",
         "ui_test_controls/pic"},
        {{"unit_icon ui_test_controls/knight", "refresh"}, "0", "0", "", "ui_test_controls/knight"},
        {{"cost 250", "cost", "units ", "refresh"}, "250", "0", "", "ui_test_controls/pic"},
        {{"cost 40x", "price 9", "refresh"}, "40", "0", "", "ui_test_controls/pic"},
    };
    for (const auto& c : cases) {
        // The panel is built anew for each case, since the expected "0" values rely on nothing
        // being left from earlier messages.
        UI::CUnitStoreInfo& store = showStore("");
        for (const char* message : c.messages)
            store.send_msg(message);
        const std::string label = c.messages.front();
        EXPECT_EQ(store.getCostLabel()->get_value(), c.cost) << label;
        EXPECT_EQ(store.getUnitsLabel()->get_value(), c.units) << label;
        EXPECT_EQ(store.getWeaponImage()->getPrimaryFile(), c.weapon) << label;
        EXPECT_EQ(fileOf(store.getUnitButton()->getNormalTexture()),
                  std::string("data/ui/default/") + c.button + ".tga")
            << label;
    }
}

TEST_F(UIUnitStoreInfo, ClicksOnThePanelAreItsButtonsAndRunOnlyTheElementsHandler)
{
    const struct {
        const char* attributes;
        const char* buyClicks;
    } cases[] = {
        {"handler=\"buy\"", "1"},
        {"", "nil"},
    };
    for (const auto& c : cases) {
        // Cleared for each case: the second expects nil and would otherwise read the count left by
        // the first.
        game->runScript("buy_on_click = nil store_on_click = nil");
        showStore(c.attributes);
        // The panel spans 25 to 75 percent of the screen both ways, so this is its centre.
        pointAt(0.5f, 0.5f);
        click();
        advance(1.0f);
        EXPECT_EQ(global("buy_on_click"), c.buyClicks) << c.attributes;
        EXPECT_EQ(global("store_on_click"), "nil") << "the button reads the element without its name";
    }
}

TEST_F(UIUnitStoreInfo, DisablingThePanelDisablesItsButtonWhichDrawsItsDisabledPicture)
{
    UI::CUnitStoreInfo& store = showStore("");
    const struct {
        bool enabled;
        uint32_t colour;
    } cases[] = {{true, kRed}, {false, kBlue}, {true, kRed}};
    // The third case enables the panel again, so the disabled picture must also give way to the
    // normal one.
    for (const auto& c : cases) {
        store.set_enabled(c.enabled);
        EXPECT_EQ(store.getUnitButton()->isEnabled(), c.enabled);
        draw();
        const std::vector<uint32_t> pixels = frame();
        // On the 64 x 48 target the panel covers x 16 to 48 and y 12 to 36. Pixel 32, 32 lies
        // between the weapon picture, which ends near x 23, and the units label, which starts near
        // x 41, so it shows the button's picture.
        EXPECT_EQ(pixels[32 * 64 + 32], c.colour) << c.enabled << std::hex << pixels[32 * 64 + 32];
    }
}

} // namespace
