// The volume and flag core editors over the demo level's volumes and
// waypoints, on Qt's offscreen platform: what a dialog shows, what OK creates
// or changes, and what it refuses, keeping the old definition.

#include <cstdlib>
#include <string>
#include <utility>

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "editor/CoreDialogFixture.h"
#include "editor/CoreVolumeDlg.h"
#include "game/Game.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// Names in use are refused, but a core may keep its own.
class COthersInUse : public CCoreEditor::CNameValidator {
public:
    // `own` is the name the edited core already has. The tests that create a core pass "", since a
    // new core has no name to keep.
    COthersInUse(const CEditableManager& manager, std::string own) : manager(manager), own(std::move(own)) {}
    bool isValidName(const std::string& name) override
    {
        // The empty test has to come first: with `own` set to "", the comparison alone would let
        // an empty name through. While "ford" is edited, "ford" passes although the manager has
        // it, and "village" fails.
        return !name.empty() && (name == own || !manager.hasCore(name));
    }

private:
    // Held by reference, so each check asks for the cores the manager has at that moment, and the
    // manager must outlive the validator.
    const CEditableManager& manager;
    std::string own;
};

class VolumeDialogsTest : public CoreDialogFixture {
protected:
    static CVolumeManager& volumes() { return *CGame::instance()->getVolumeManager(); }
    static CWaypointManager& waypoints() { return *CGame::instance()->getWaypointManager(); }
};

// Volumes.

TEST_F(VolumeDialogsTest, ANewVolumeTakesTheTemplatesColourOnlyAndTheTypedName)
{
    CCoreVolumeDlg dialog(volumes());
    // The dialog gets only this object's address, so the validator must stay alive for both
    // createCore calls below.
    COthersInUse names(volumes(), "");
    dialog.nameValidator = &names;
    const size_t definitions = volumes().getDefinitionCount();
    // The answer is arranged before createCore opens the dialog. The checks inside run on the
    // opened dialog, which is why the template's colour can already be seen there.
    answer(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "Volume Properties");
        EXPECT_EQ(dialog.nameEdit()->text(), "");
        EXPECT_EQ(dialog.categoryEdit()->text(), "");
        EXPECT_EQ(dialog.getColor(), volumes().findDefinition("ford")->color);
        dialog.nameEdit()->setText("bridge");
        dialog.categoryEdit()->setText("crossings");
    });
    ASSERT_TRUE(dialog.createCore("ford"));
    EXPECT_EQ(volumes().getDefinitionCount(), definitions + 1);
    const TVolumeDef* bridge = volumes().findDefinition("bridge");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->category, "crossings");
    // The colour is compared with the template's own and not with a number, while the category
    // above must be the typed one.
    EXPECT_EQ(bridge->color, volumes().findDefinition("ford")->color);

    // Without a template, half-transparent green.
    answer(dialog, [&] { dialog.nameEdit()->setText("meadow"); });
    ASSERT_TRUE(dialog.createCore(""));
    // The bytes are alpha, red, green, blue: alpha 0x7F is 127 of 255, green 0x80 is 128, and red
    // and blue are 0.
    EXPECT_EQ(volumes().findDefinition("meadow")->color, 0x7F008000u);
}

// The definition and one placed volume are held by pointer across the edit. Finding the same
// pointers under the new name proves that the rename altered the existing objects and did not
// replace them.
TEST_F(VolumeDialogsTest, EditingAVolumeChangesItInPlaceAndItsVolumesFollow)
{
    CCoreVolumeDlg dialog(volumes());
    const TVolumeDef* market = volumes().findDefinition("market");
    const CVolumeInstance* placed = volumes().getVolume("market", 0);
    ASSERT_NE(placed, nullptr);
    answer(dialog, [&] {
        EXPECT_EQ(dialog.nameEdit()->text(), "market");
        EXPECT_EQ(dialog.categoryEdit()->text(), "zones");
        // 2147450752 is 0x7FFF7F80: alpha 0x7F, so the volume starts half transparent and the
        // opaque colour set below is a visible change.
        EXPECT_EQ(dialog.getColor(), 2147450752u);
        dialog.nameEdit()->setText("square");
        dialog.categoryEdit()->setText("town");
        // The chooser's colour comes without alpha: it becomes opaque.
        dialog.takeColour(QColor(1, 2, 3));
    });
    ASSERT_TRUE(dialog.editCore("market"));
    EXPECT_EQ(volumes().findDefinition("square"), market);
    EXPECT_EQ(volumes().findDefinition("market"), nullptr);
    EXPECT_EQ(market->category, "town");
    EXPECT_EQ(market->color, 0xFF010203u);
    EXPECT_EQ(volumes().getVolume("square", 0), placed);
    // Exactly one instance under the new name: the rename neither lost the placed volume nor
    // doubled it.
    EXPECT_EQ(volumes().instancesOfCore("square").size(), 1u);
}

// Waypoints.

TEST_F(VolumeDialogsTest, ANewWaypointIgnoresTheTemplateAndStartsFromARandomColour)
{
    // Seeding twice with the same number replays the same sequence: the three values drawn here
    // are the ones the dialog will draw next. That holds only while nothing else calls rand()
    // after the second srand().
    std::srand(7);
    // One statement for each draw fixes their order, which within a single expression would be
    // left to the compiler. The mask keeps the low byte, 0 to 255.
    const uint32_t red = uint32_t(std::rand()) & 0xFF;
    const uint32_t green = uint32_t(std::rand()) & 0xFF;
    const uint32_t blue = uint32_t(std::rand()) & 0xFF;
    std::srand(7);
    CCoreWaypointDlg dialog(waypoints());
    COthersInUse names(waypoints(), "");
    dialog.nameValidator = &names;
    answer(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), "Flag Properties");
        EXPECT_EQ(dialog.nameEdit()->text(), "");
        EXPECT_EQ(dialog.categoryEdit()->text(), "");
        // No alpha is added, so the top byte stays 0: red 1, green 2 and blue 3 would give
        // 0x00010203.
        EXPECT_EQ(dialog.getColor(), red << 16 | green << 8 | blue);
        EXPECT_FALSE(dialog.closedCheck()->isChecked());
        EXPECT_FALSE(dialog.wallCheck()->isEnabled());
        dialog.nameEdit()->setText("moat");
        dialog.categoryEdit()->setText("walls");
        // The order of clicks matters, because click() does nothing on a disabled box. Closing the
        // path enables the wall and limiter boxes, and only the wall enables the damage box.
        dialog.closedCheck()->click();
        dialog.wallCheck()->click();
        dialog.damagesCheck()->click();
        dialog.botLimiterCheck()->click();
    });
    // The template is a closed path, yet the box for it was unchecked above: nothing of the
    // template reaches the new waypoint.
    ASSERT_TRUE(dialog.createCore("village_patrol"));
    const CWaypoint* moat = waypoints().findWaypoint("moat");
    ASSERT_NE(moat, nullptr);
    EXPECT_EQ(moat->category, "walls");
    EXPECT_EQ(moat->color, red << 16 | green << 8 | blue);
    EXPECT_TRUE(moat->closed);
    EXPECT_TRUE(moat->is_wall);
    EXPECT_TRUE(moat->damages);
    EXPECT_TRUE(moat->bot_limiter);
}

// The boxes depend on each other in a chain: closed enables wall and limiter, and wall enables
// damage. Switching one off must both uncheck and disable those that hang on it, or a hidden
// choice would be stored.
TEST_F(VolumeDialogsTest, OnlyAClosedPathIsAWallOrLimiterAndOnlyAWallDoesDamage)
{
    CCoreWaypointDlg dialog(waypoints());
    answer(
        dialog,
        [&] {
            // The patrol is closed and no wall.
            EXPECT_TRUE(dialog.wallCheck()->isEnabled());
            EXPECT_TRUE(dialog.botLimiterCheck()->isEnabled());
            EXPECT_FALSE(dialog.damagesCheck()->isEnabled());
            dialog.wallCheck()->click();
            EXPECT_TRUE(dialog.damagesCheck()->isEnabled());
            dialog.damagesCheck()->click();
            dialog.wallCheck()->click();
            EXPECT_FALSE(dialog.damagesCheck()->isChecked());
            EXPECT_FALSE(dialog.damagesCheck()->isEnabled());
            // Wall and damage are switched on again so that all three boxes are checked when the
            // path is opened. Otherwise the loop below would find them unchecked for no reason of
            // its own.
            dialog.wallCheck()->click();
            dialog.damagesCheck()->click();
            dialog.botLimiterCheck()->click();
            dialog.closedCheck()->click();
            for (QCheckBox* check : {dialog.wallCheck(), dialog.damagesCheck(), dialog.botLimiterCheck()}) {
                // The box's label goes into the failure message, as the loop runs the same two
                // checks on three boxes.
                SCOPED_TRACE(check->text().toStdString());
                EXPECT_FALSE(check->isChecked());
                EXPECT_FALSE(check->isEnabled());
            }
        },
        false);
    EXPECT_FALSE(dialog.editCore("village_patrol"));
}

TEST_F(VolumeDialogsTest, EditingAWaypointChangesItInPlaceAndKeepsItsFlagsInOrder)
{
    CCoreWaypointDlg dialog(waypoints());
    CWaypoint* bank = waypoints().findWaypoint("east_bank");
    // A copy of the list taken before the rename, to compare with the flags found under the new
    // name.
    const CWaypointManager::VFlags flags = waypoints().getFlagsOf("east_bank");
    ASSERT_EQ(flags.size(), 4u);
    answer(dialog, [&] {
        // 4278255615 is 0xFF00FFFF, an opaque cyan.
        EXPECT_EQ(dialog.getColor(), 4278255615u);
        EXPECT_TRUE(dialog.botLimiterCheck()->isChecked());
        dialog.nameEdit()->setText("west_bank");
        dialog.categoryEdit()->setText("banks");
        // The wall box can be clicked at once because this path is already closed. The limiter
        // starts checked, so its click takes it off, and damage is never clicked and must stay
        // false.
        dialog.wallCheck()->click();
        dialog.botLimiterCheck()->click();
        dialog.takeColour(QColor(0x10, 0x20, 0x30));
    });
    ASSERT_TRUE(dialog.editCore("east_bank"));
    EXPECT_EQ(waypoints().findWaypoint("west_bank"), bank);
    EXPECT_EQ(bank->category, "banks");
    EXPECT_EQ(bank->color, 0xFF102030u);
    EXPECT_TRUE(bank->closed);
    EXPECT_TRUE(bank->is_wall);
    EXPECT_FALSE(bank->damages);
    EXPECT_FALSE(bank->bot_limiter);
    EXPECT_EQ(waypoints().getFlagsOf("west_bank"), flags);
    // The renamed waypoint's flags move after the village's, still in id order.
    const auto& all = waypoints().getFlags();
    // The waypoint's four flags must be the last four of the whole list: were there ten flags, i
    // would run over places 6 to 9. The order among them is checked too.
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(all[all.size() - flags.size() + i].get(), flags[i]);
}

// Both dialogs are tried for creating and for editing, with a changed name each time, so that a
// cancelled dialog that still wrote its fields would show up as "renamed" or as a changed count.
TEST_F(VolumeDialogsTest, CancelLeavesVolumesAndWaypointsAsTheyWere)
{
    CCoreVolumeDlg volumeDialog(volumes());
    CCoreWaypointDlg waypointDialog(waypoints());
    const size_t definitions = volumes().getDefinitionCount();
    const size_t names = waypoints().getWaypointNames().size();
    // The `false` ends the dialog without OK. One answer serves one opening, so this is called
    // again before each createCore or editCore.
    const auto cancel = [](CCoreColourDlg& dialog) {
        answer(
            dialog, [&dialog] { dialog.nameEdit()->setText("renamed"); }, false);
    };
    cancel(volumeDialog);
    EXPECT_FALSE(volumeDialog.createCore("ford"));
    cancel(volumeDialog);
    EXPECT_FALSE(volumeDialog.editCore("ford"));
    cancel(waypointDialog);
    EXPECT_FALSE(waypointDialog.createCore(""));
    cancel(waypointDialog);
    EXPECT_FALSE(waypointDialog.editCore("village_road"));
    EXPECT_EQ(volumes().getDefinitionCount(), definitions);
    EXPECT_EQ(waypoints().getWaypointNames().size(), names);
    EXPECT_NE(volumes().findDefinition("ford"), nullptr);
    EXPECT_TRUE(waypoints().existsWaypoint("village_road"));
    EXPECT_FALSE(volumes().hasCore("renamed"));
    EXPECT_FALSE(waypoints().hasCore("renamed"));
}

TEST_F(VolumeDialogsTest, BothDialogsRefuseBadInputSayWhyAndKeepTheDefinition)
{
    // Each text is one character over its limit, in use by another core, or empty. A volume's name
    // may have 32 characters and a waypoint's 64, hence 33 and 65. A name in use and an empty one
    // share a message, since the validator answers only yes or no.
    const struct {
        bool volume;
        const char* control;
        std::string text;
        std::string refusal;
    } cases[] = {
        {true, "name", std::string(33, 'v'), "Enter no more than 32 characters."},
        {true, "category", std::string(65, 'c'), "Enter no more than 64 characters."},
        {true, "name", "village", "El nombre ya existe o no es valido"},
        {true, "name", "", "El nombre ya existe o no es valido"},
        {false, "name", std::string(65, 'w'), "Enter no more than 64 characters."},
        {false, "category", std::string(65, 'c'), "Enter no more than 64 characters."},
        {false, "name", "village_road", "El nombre ya existe o no es valido"},
        {false, "name", "", "El nombre ya existe o no es valido"},
    };
    // These are also the names the validator lets through, so in the category cases the untouched
    // name passes and the refusal can come only from the category.
    const std::string volume = "ford", waypoint = "fence_south";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal + " " + test.control);
        // New dialogs for each case, so that no refusal or typed text is carried over from the
        // case before.
        CCoreVolumeDlg volumeDialog(volumes());
        CCoreWaypointDlg waypointDialog(waypoints());
        // The cast gives both branches the common base type. The two dialog classes are siblings,
        // and the conditional could not join them by itself.
        CCoreColourDlg& dialog = test.volume ? static_cast<CCoreColourDlg&>(volumeDialog) : waypointDialog;
        COthersInUse names(test.volume ? static_cast<const CEditableManager&>(volumes()) : waypoints(),
                           test.volume ? volume : waypoint);
        dialog.nameValidator = &names;
        answer(dialog, [&] {
            QLineEdit* edit = std::string(test.control) == "name" ? dialog.nameEdit() : dialog.categoryEdit();
            edit->setText(QString::fromStdString(test.text));
            // The colour is valid and changed as well: if the dialog stored its fields before
            // checking them all, the colour checks below would catch it.
            dialog.takeColour(Qt::red);
        });
        EXPECT_FALSE(dialog.editCore(test.volume ? volume : waypoint));
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        // Both cores are checked in every case, whichever dialog was opened. 2147450880 is
        // 0x7FFF8000, a half-transparent orange, and the fence's 4286611584 is 0xFF808080, an
        // opaque grey.
        const TVolumeDef* ford = volumes().findDefinition(volume);
        ASSERT_NE(ford, nullptr);
        EXPECT_EQ(ford->category, "zones");
        EXPECT_EQ(ford->color, 2147450880u);
        const CWaypoint* fence = waypoints().findWaypoint(waypoint);
        ASSERT_NE(fence, nullptr);
        EXPECT_EQ(fence->category, "walls");
        EXPECT_EQ(fence->color, 4286611584u);
    }
}

} // namespace
