// The console dialog (progress lines, Lua lines, history) and the renderer
// base's colour conversions.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include "editor/BasicRenderer.h"
#include "editor/DlgProgress.h"
#include "editor/EditorFixture.h"
#include "game/script/Scripter.h"

namespace {

class ConsoleDialogTest : public ::testing::Test, public EditorFixture {
protected:
    // The game is initialised before the dialog is made, and TearDown drops the dialog before the
    // fixture's own members go.
    void SetUp() override
    {
        CGame::instance()->init(nullptr);
        dialog = std::make_unique<CDlgProgress>(nullptr);
    }
    void TearDown() override { dialog.reset(); }

    // Stands in for typing a line and pressing Enter: execute reads the text from the command box.
    void type(const QString& text)
    {
        dialog->getCommandBox()->setEditText(text);
        dialog->execute();
    }
    QStringList history() const
    {
        QStringList entries;
        for (int i = 0; i < dialog->getCommandBox()->count(); ++i)
            entries << dialog->getCommandBox()->itemText(i);
        return entries;
    }

    std::unique_ptr<CDlgProgress> dialog;
};

TEST_F(ConsoleDialogTest, ProgressTextsBecomeLinesOfTheList)
{
    // The text goes to the engine, not to the dialog; making the dialog is enough for it to
    // receive progress.
    CEngine::instance()->reportProgressStep("Loading Meshes...");
    ASSERT_EQ(dialog->getOutput()->count(), 1);
    EXPECT_EQ(dialog->getOutput()->item(0)->text(), "Loading Meshes...");
}

TEST_F(ConsoleDialogTest, ALineRunsAsLuaAndIsEchoed)
{
    type("editor_answer = 6 * 7");
    CScripter* scripter = CGame::instance()->getScripter();
    EXPECT_EQ(scripter->evaluate("return editor_answer", ""), "42");
    ASSERT_EQ(dialog->getOutput()->count(), 1);
    EXPECT_EQ(dialog->getOutput()->item(0)->text(), "editor_answer = 6 * 7");
    EXPECT_TRUE(dialog->getCommandBox()->currentText().isEmpty());
}

TEST_F(ConsoleDialogTest, TheHistoryHoldsEachCommandOnceNewestFirst)
{
    type("a = 1");
    type("b = 2");
    type("a = 1");
    EXPECT_EQ(history(), (QStringList{"a = 1", "b = 2"}));
    type("");
    EXPECT_EQ(history(), (QStringList{"a = 1", "b = 2"}));
    // The repeated "a = 1" is echoed again although the history merges it, hence three lines.
    EXPECT_EQ(dialog->getOutput()->count(), 3) << "an empty line does nothing";
}

TEST(RendererColours, ConversionsBetweenWindowsAndEngineColours)
{
    // A Windows colour is 0x00BBGGRR, so red and blue swap places. Alpha becomes 255 on the way in
    // and is dropped on the way back.
    EXPECT_EQ(colorRefToArgb(0x000000FF), 0xFFFF0000u);
    EXPECT_EQ(colorRefToArgb(0x00332211), 0xFF112233u);
    EXPECT_EQ(argbToColorRef(0x80112233), 0x00332211u);
    // The fraction is cut off: 0.5 * 255 is 127.5 and gives 0x7F.
    EXPECT_EQ(colorToColorRef(TColor(1.0f, 0.5f, 0.0f, 1.0f)), 0x00007FFFu);
    EXPECT_EQ(colorToColorRef(TColor(2.0f, -1.0f, 0.0f, 1.0f)), 0x000000FFu) << "out of range stops at the byte's ends";
    const TColor colour = colorRefToColor(0x00FF8000);
    EXPECT_FLOAT_EQ(colour.r, 0.0f);
    // The bytes are blue FF, green 80 and red 00, and 0x80 is 128.
    EXPECT_FLOAT_EQ(colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.b, 1.0f);
    EXPECT_FLOAT_EQ(colour.a, 1.0f);
}

} // namespace
