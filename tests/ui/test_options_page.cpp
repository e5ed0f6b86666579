// The options page as the game shows it, in the game's window and font: every
// row of the key list (an action's name, its bindings) fits its column, in
// each shipped input profile and each locale, so no text is cut off, and the
// list's scroll bar keeps clear of the profile list.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/IOManager/IOManager.h"
#include "ui/KeyConfig.h"
#include "ui/Listbox.h"
#include "UIDeviceFixture.h"

namespace {

// A key configuration on the test's input manager.
class COptionsKeyConfig : public UI::CKeyConfig {
public:
    explicit COptionsKeyConfig(IOManager& input) : input(input) {}

protected:
    IOManager* getInputManager() const override { return &input; }

private:
    IOManager& input;
};

class OptionsPage : public UIDeviceFixture {
protected:
    // The game's window (data/config.xml).
    OptionsPage()
    {
        screenWidth = 1024;
        screenHeight = 768;
    }

    void SetUp() override
    {
        UIDeviceFixture::SetUp();
        ASSERT_TRUE(input.parseFile("data/input.xml"));
        manager->registerControlFactory("ioman", [this] { return new COptionsKeyConfig(input); });
    }

    // The keys are named in the locale's words, as the engine names them.
    void showOptions(const std::string& locale)
    {
        CEngine::instance()->getConfig()->locale = locale;
        CEngine::instance()->loadMessages("data/ui");
        input.getKeyboard().setEnglishNames(locale != "es");
        showScreen("<ui><screen name=\"options\"><include_ui filename=\"data/ui/options_page.xml\"/></screen></ui>",
                   "options");
    }

    IOManager input;
};

TEST_F(OptionsPage, EveryKeyRowFitsItsColumnInEachProfileAndLocale)
{
    CFontManager& fonts = *CEngine::instance()->getFonts();
    for (const char* locale : {"uk", "es"}) {
        showOptions(locale);
        auto& keys = control<UI::CKeyConfig>("key_config");
        auto& profiles = control<UI::CListbox>("profile_list");
        const std::vector<std::string> names = input.getProfileNames();
        ASSERT_EQ(names, (std::vector<std::string>{"default", "zurdo"}));
        EXPECT_LE(keys.getRect().x + keys.getRect().width + UI::CListbox::kScrollWidth, profiles.getRect().x)
            << "the key list's scroll bar stays clear of the profiles";
        for (size_t profile = 0; profile < names.size(); ++profile) {
            SCOPED_TRACE(std::string(locale) + ", profile " + names[profile]);
            profiles.selected_item(int(profile));
            advance(0.02f);
            ASSERT_EQ(keys.getRowsProfile(), names[profile]);
            ASSERT_EQ(keys.getChildren().size(), 48u);
            for (const UI::CControl* cell : keys.getChildren()) {
                ASSERT_TRUE(fonts.selectFont(cell->getFontName()));
                fonts.setScale(cell->getFontSize());
                EXPECT_LE(fonts.getTextWidth(cell->get_value()), cell->getRect().width)
                    << "\"" << cell->get_value() << "\" is cut off";
            }
        }
    }
}

} // namespace
