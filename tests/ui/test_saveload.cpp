// Save and load slots: the grid of slot pictures in reading order, clicks
// that arrive over no slot, and the demo level saved into a slot through a
// click (the new screenshot shown at once, every time) and loaded back.
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/render/ImageSurface.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "game/Game.h"
#include "game/level/SavedGame.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DTexture9.h"
#include "ui/Image.h"
#include "ui/SaveLoad.h"
#include "UIFixture.h"

namespace {

// The attributes go in verbatim, so a caller writes them as finished XML, quotes included. The
// names "s" and "slots" are the ones showSlots asks for.
std::string slotsScreen(const std::string& attributes)
{
    return "<ui><screen name=\"s\"><saveload name=\"slots\" " + attributes + "/></screen></ui>";
}

// The cast to a reference throws std::bad_cast when a cell is not an image, so a wrong cell type
// ends the test instead of leading to a null pointer.
const std::string& pictureOf(const UI::CControl& cell)
{
    return dynamic_cast<const UI::CImage&>(cell).currentPictureFile();
}

// A slot saved before: its header and its picture (their contents are not
// read without a device).
void writeSlot(const DataScratchFolder& folder, int slot, bool withPicture)
{
    // Only the slot's file names are wanted here. They lie in the folder last given to
    // setSavedGamesFolder, so that must already be this scratch folder.
    const CSavedGame saved(slot);
    // getGameFile returns a path that begins with the scratch folder, while write takes a name
    // inside it. Cutting off as many characters as the folder path has leaves that name.
    folder.write(saved.getGameFile().substr(folder.path.size()), "<game/>");
    // A slot without its picture file is still a saved slot, and the grid has to cope with that
    // half state.
    if (withPicture)
        folder.write(saved.getPictureFile().substr(folder.path.size()), "picture");
}

// Where the pointer is over the middle of the control (y upward).
void pointAt(UI::CScreen& screen, const UI::CControl& control)
{
    const UI::TUIRect& rect = control.getRect();
    // Rectangles count y downward and the pointer counts it upward. A control at y 0 with height
    // 0.5 has its middle at 0.25 from the top, which is passed on as 0.75.
    screen.getRoot()->mouseMove(rect.x + rect.width * 0.5f, 1.0f - (rect.y + rect.height * 0.5f), screen);
}

// Runs the grid without a device, so these tests compare picture file names and not pixels.
class UISaveLoad : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // The game object is ready only after the base SetUp. The folder has to be set before a
        // test writes slots or shows a grid, because both take their paths from it.
        game->setSavedGamesFolder(saves.path);
    }

    // Files written before this call appear in the grid at once. Files written later need a
    // REFRESH message.
    UI::CSaveLoad& showSlots(const std::string& attributes)
    {
        showScreen(slotsScreen(attributes), "s");
        return dynamic_cast<UI::CSaveLoad&>(control("slots"));
    }

    // The process id in the name keeps test processes running side by side out of each other's
    // slots.
    DataScratchFolder saves{"test_ui_slots_" + std::to_string(::getpid())};
};

TEST_F(UISaveLoad, ColumnsTimesRowsCellsShowTheSlotsInReadingOrder)
{
    writeSlot(saves, 1, true);
    writeSlot(saves, 4, true);
    // Slot 2 gets a game file and no picture, so it must look the same as a slot that was never
    // saved.
    writeSlot(saves, 2, false);
    UI::CSaveLoad& slots = showSlots("ncols=\"3\" nrows=\"2\"");
    const std::vector<UI::CControl*>& cells = slots.getChildren();
    ASSERT_EQ(cells.size(), 6u);
    for (int slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        const UI::CControl& cell = *cells[size_t(slot)];
        // Slot 2 is left out on purpose: what decides the picture shown is the picture file, not
        // the game file.
        const bool saved = slot == 1 || slot == 4;
        EXPECT_EQ(pictureOf(cell), saved ? CSavedGame(slot).getPictureFile() : UI::CSaveLoad::kEmptySlotPicture);
        // The cells carry the name of the grid itself, so a cell cannot be told from its siblings
        // by name.
        EXPECT_EQ(cell.getName(), "slots");
        EXPECT_TRUE(cell.isInteractive());
        // The grid listens to its own cells, which is how a click on a picture reaches it.
        EXPECT_EQ(cell.getClickListener(), &slots);
        const UI::TUIRect& first = cells[0]->getRect();
        // Slots run along a row first. Slot 4 has column 4 % 3 = 1 and row 4 / 3 = 1, so it lies a
        // third of the width to the right of slot 0 and half the height below it.
        EXPECT_NEAR(cell.getRect().x, first.x + float(slot % 3) / 3.0f, 1e-5f);
        EXPECT_NEAR(cell.getRect().y, first.y + float(slot / 3) / 2.0f, 1e-5f);
    }

    writeSlot(saves, 5, true);
    // Slot 5 was saved after the grid was built, so its picture can show only if the message makes
    // the grid look at the files again.
    slots.send_msg("REFRESH");
    ASSERT_EQ(slots.getChildren().size(), 6u);
    EXPECT_EQ(pictureOf(*slots.getChildren()[5]), CSavedGame(5).getPictureFile()) << "refilled from the files";
}

// Slot files are numbered with four digits: a grid asking for more shows as
// many whole rows as fit, with one warning.
TEST_F(UISaveLoad, AGridOfMoreSlotsThanFileNumbersIsCutToWholeRows)
{
    // The recorder has to exist before the grid is built, since the warning comes while the screen
    // is being made.
    CWarningRecorder warnings;
    UI::CSaveLoad& slots = showSlots("ncols=\"300\" nrows=\"1000000\"");
    // Four digits give 10000 numbers. Rows of 300 fit 33 times, which makes 9900 slots; a 34th row
    // would need 10200.
    EXPECT_EQ(slots.getChildren().size(), 9900u);
    EXPECT_EQ(warnings.texts().size(), 1u);
    EXPECT_TRUE(warnings.any("CSaveLoad: 'slots' asks for 300 x 1000000 slots"));
}

// Each case runs on a saving grid and on a loading one, with slot 0 filled so that a wrong save or
// load would have something to act on.
TEST_F(UISaveLoad, RunOverNoSlotAndOtherMessagesChangeNothing)
{
    const struct {
        const char* what;
        // When false, the pointer is not moved at all, so the grid has had no chance to note a
        // cell under it.
        bool pointOverGap;
        const char* message;
    } cases[] = {
        {"RUN with the pointer never over the grid", false, "RUN"},
        {"RUN with the pointer between two cells", true, "RUN"},
        {"another text", true, "slot 0"},
    };
    for (const char* load : {"0", "1"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", load " + load);
            writeSlot(saves, 0, true);
            UI::CSaveLoad& slots = showSlots(std::string("ncols=\"2\" space=\"10\" load=\"") + load + "\"");
            // A copy, not a reference: it keeps the old cell pointers, so cells replaced by a
            // refill would show up in the comparison below.
            const std::vector<UI::CControl*> before = slots.getChildren();
            ASSERT_EQ(before.size(), 2u);
            if (c.pointOverGap)
                screen->getRoot()->mouseMove(0.45f, 0.5f, *screen);
            // Confirms the premise of the case: the chosen point really falls between the two
            // cells.
            EXPECT_EQ(slots.getHotChild(), nullptr);
            CWarningRecorder warnings;
            slots.send_msg(c.message);
            EXPECT_EQ(slots.getChildren(), before) << "not refilled";
            EXPECT_TRUE(slots.get_value().empty());
            EXPECT_TRUE(warnings.texts().empty()) << "neither saved nor loaded";
            EXPECT_EQ(pictureOf(*before[0]), CSavedGame(0).getPictureFile());
            closeScreen();
        }
    }
}

// The program on the harness playing the demo level, its saved games in a
// folder of this test process; screens of slots shown over it as the
// in-game options show them, the snapshot a save stores held in between.
class SaveLoadInPlayTest : public ::testing::Test {
protected:
    // The order matters: the program must run before scripts can, and the saves folder is set
    // before the level starts, so nothing of this test lands in another folder.
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        CGame::instance()->setSavedGamesFolder(saves.path);
        evaluate("net_start_server( 'data/Levels/demo/', 1, 'skirmish' )");
        // Starting the level takes some frames of loading. The loop stops as soon as the playing
        // state is on top and gives up after ten frames, which the check below then reports.
        for (int frame = 0; frame < 10 && topName() != "playing"; ++frame)
            harness.runFrames(1);
        ASSERT_EQ(topName(), "playing");
        harness.runFrames(2);
        std::istringstream file("<ui><screen name=\"save\">"
                                "<saveload name=\"slots\" ncols=\"2\" nrows=\"1\"/></screen>"
                                "<screen name=\"load\">"
                                "<saveload name=\"slots\" ncols=\"2\" nrows=\"1\" load=\"1\"/></screen></ui>");
        // Both screens name their grid "slots", so slotsOf serves either one. They differ in
        // load="1", which turns a click from saving into loading.
        CEngine::instance()->getScreens()->loadScreens(file, "slots.xml");
    }

    // The screens give back their resources while the program is still running. The snapshot is
    // held outside the fixture, so it must be released here or the next test would start with it.
    void TearDown() override
    {
        for (auto& screen : screens)
            screen->getRoot()->unloadResources();
        screens.clear();
        CSavedGame::releaseSaveSnapshot();
    }

    std::string evaluate(const std::string& code) { return CGame::instance()->getScripter()->evaluate(code, "test"); }

    // An empty stack gives an empty name, so the waiting loop in SetUp can call this at any frame.
    static std::string topName()
    {
        CGameState* top = CGame::instance()->getStateStack().top();
        return top ? top->getName() : "";
    }

    // A screen of the file shown, its resources loaded, until the test ends.
    UI::CScreen& show(const std::string& name)
    {
        // The screen is owned by the fixture and not pushed on the state stack, so the playing
        // state stays on top while slots are clicked.
        screens.push_back(
            std::make_unique<UI::CScreen>(CEngine::instance()->getScreens()->getScreenDefinition(name), nullptr));
        UI::CContainer& root = *screens.back()->getRoot();
        // The layout comes before loading and showing, so the controls have their rectangles when
        // pointAt asks for them.
        root.setLayoutRect(UI::TUIRect{});
        root.loadResources();
        root.show();
        return *screens.back();
    }

    static UI::CSaveLoad& slotsOf(UI::CScreen& screen)
    {
        return dynamic_cast<UI::CSaveLoad&>(*screen.getRoot()->findControl("slots"));
    }

    // The assertion leaves only this function, not the calling test. A click that misses is
    // reported, and the test then goes on to its own checks.
    static void click(UI::CScreen& screen, size_t slot)
    {
        UI::CSaveLoad& slots = slotsOf(screen);
        pointAt(screen, *slots.getChildren().at(slot));
        // The click acts on the cell under the pointer, so this makes sure the move has selected
        // the intended slot before the input is sent.
        ASSERT_EQ(slots.getHotChild(), slots.getChildren().at(slot));
        screen.getRoot()->onInput(UI::INPUT_CLICK, screen);
    }

    // The snapshot the next save stores: a picture of one colour.
    void holdSnapshot(uint32_t colour)
    {
        const std::vector<uint32_t> pixels(64 * 48, colour);
        const std::string path = saves.path + "snapshot.tga";
        // 64 pixels of 4 bytes give a row pitch of 256 bytes. The picture takes the detour over a
        // file because the surface is filled by loading one.
        ASSERT_EQ(writeTGA(path, 64, 48, pixels.data(), 32, 64 * 4), 0);
        ASSERT_TRUE(CImageSurface::instance().loadFromFile(harness.app().getRenderContext(), path));
    }

    // The texel in the middle of the cell's picture, as A8R8G8B8.
    static uint32_t middleTexel(const UI::CControl& cell)
    {
        const CTexture* texture = dynamic_cast<const UI::CImage&>(cell).getTexture();
        if (!texture || !texture->getD3DTexture()) {
            ADD_FAILURE() << "the cell has no picture on the device";
            return 0;
        }
        platform::Direct3DTexture9& device = *texture->getD3DTexture();
        const D3DFORMAT format = device.format();
        // Both accepted formats hold a texel in 32 bits with the same colour order, which the
        // uint32_t read below depends on.
        if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) {
            ADD_FAILURE() << "unexpected format " << format;
            return 0;
        }
        D3DLOCKED_RECT locked;
        if (device.LockRect(0, locked, nullptr, D3DLOCK_READONLY) != S_OK) {
            ADD_FAILURE() << "the picture cannot be read";
            return 0;
        }
        // Rows are Pitch bytes apart, which may be more than the width needs, so the row is found
        // in bytes first. In a picture 64 by 48 this is row 24, and the texel read from it is
        // number 32.
        const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(locked.Pitch) * (device.height() / 2);
        const uint32_t texel = reinterpret_cast<const uint32_t*>(row)[device.width() / 2];
        device.UnlockRect(0);
        // In X8R8G8B8 the top byte has no defined value. Setting it to FF lets either format be
        // compared with the opaque colours of the test.
        return texel | 0xFF000000u;
    }

    // Declared first and so destroyed last: the screens and the scratch folder go while the
    // program still exists.
    CAppHarness harness;
    DataScratchFolder saves{"test_ui_slots_in_play_" + std::to_string(::getpid())};
    std::vector<std::unique_ptr<UI::CScreen>> screens;
};

// The load screen, made before and still holding the slot's picture while
// the second save replaces it, shows the new screenshot as well.
TEST_F(SaveLoadInPlayTest, AClickedSlotShowsEachNewScreenshotAtOnceAndLoadsTheSaveBack)
{
    UI::CScreen& saveScreen = show("save");
    UI::CScreen& loadScreen = show("load");
    // Two different colours for the same slot: in the second round a picture kept from the first
    // save would still be red and fail the check.
    for (const uint32_t colour : {0xFFFF0000u, 0xFF0000FFu}) {
        SCOPED_TRACE(colour);
        // The marker is part of the saved game state and names the colour, so the load at the end
        // shows which of the two saves came back.
        evaluate("game.saved_marker = 'at the save " + std::to_string(colour) + "'");
        holdSnapshot(colour);
        click(saveScreen, 0);
        ASSERT_TRUE(CSavedGame(0).exists());
        // Fetched again in each round, after the click, because a save refills the grid and
        // earlier cell pointers may no longer hold.
        const std::vector<UI::CControl*>& cells = slotsOf(saveScreen).getChildren();
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(pictureOf(*cells[0]), CSavedGame(0).getPictureFile());
        EXPECT_EQ(middleTexel(*cells[0]), colour) << "the screenshot just saved";
        EXPECT_EQ(pictureOf(*cells[1]), UI::CSaveLoad::kEmptySlotPicture);
        // The load screen took no part in the click, so it is told by message to look at the files
        // again.
        slotsOf(loadScreen).send_msg("REFRESH");
        EXPECT_EQ(middleTexel(*slotsOf(loadScreen).getChildren().at(0)), colour) << "on the load screen";
    }
    EXPECT_FALSE(CSavedGame(1).exists());

    // Changes the marker after both saves, so a load that works and a load that does nothing give
    // different answers.
    evaluate("game.saved_marker = 'changed later'");
    harness.runFrames(2);
    // The empty slot comes first, while the marker still holds the later text. After loading slot
    // 0 this check could no longer tell anything.
    click(loadScreen, 1);
    EXPECT_EQ(evaluate("return game.saved_marker"), "changed later") << "an empty slot loads nothing";
    click(loadScreen, 0);
    // The second save replaced the first, so the marker has to carry blue, 4278190335 as a decimal
    // number.
    EXPECT_EQ(evaluate("return game.saved_marker"), "at the save " + std::to_string(0xFF0000FFu));
    EXPECT_EQ(topName(), "playing");
}

} // namespace
