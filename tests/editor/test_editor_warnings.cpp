// The editor's warning boxes: a warning repeated many times, as one that
// comes every frame, is one box with its count, opened from the event loop;
// once closed it stays closed until the designer acts again. The counts the
// log holds back reach the open box, never a box of their own.

#include <cstdint>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/EditorQtApp.h"
#include "editor/EditorWarnings.h"
#include "engine/support/Log.h"
#include "platform/Clock.h"

namespace {

const char kRepeatedWarning[] = "Warn sound 'footstep' not exist";

class EditorWarningsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        editorQtApp();
        warnings = std::make_unique<CEditorWarnings>(true);
    }

    // The warning boxes open now.
    static int openBoxes()
    {
        int open = 0;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
                ++open;
        return open;
    }
    static QMessageBox* firstOpenBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }

    std::unique_ptr<CEditorWarnings> warnings;
};

TEST_F(EditorWarningsTest, AWarningRepeatedEveryFrameIsOneBoxWithItsCount)
{
    // As the log's repeat filter hands them on: the text, then lines with
    // the repeats it held back.
    for (int frame = 0; frame < 60; ++frame)
        warnings->report(kRepeatedWarning);
    EXPECT_EQ(openBoxes(), 0) << "no box inside the frame that reported";
    warnings->report(std::string(kRepeatedWarning) + " (repeated 59 more times)");
    QApplication::processEvents();
    ASSERT_EQ(openBoxes(), 1);
    ASSERT_EQ(warnings->getWarnings().size(), 1u);
    EXPECT_EQ(warnings->getWarnings()[0].count, 120u);
    QMessageBox* box = firstOpenBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Warning");
    EXPECT_EQ(box->text().toStdString(), std::string(kRepeatedWarning) + "\n\n(120 times)");

    // Repeats while the box is open count in it.
    warnings->report(kRepeatedWarning);
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_EQ(box->text().toStdString(), std::string(kRepeatedWarning) + "\n\n(121 times)");

    // Closed, the warning comes again every frame and opens nothing.
    box->accept();
    QApplication::processEvents();
    for (int frame = 0; frame < 60; ++frame)
        warnings->report(kRepeatedWarning);
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 0);
    EXPECT_EQ(warnings->getWarnings()[0].count, 181u);

    // Another warning has a box of its own.
    warnings->report("Can't save forest file 'x'");
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 1);
    firstOpenBox()->accept();
    QApplication::processEvents();

    // After the designer's next key, the warning shows again, once.
    QLineEdit field;
    QTest::keyClick(&field, Qt::Key_A);
    for (int frame = 0; frame < 60; ++frame)
        warnings->report(kRepeatedWarning);
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 1);
    ASSERT_NE(firstOpenBox(), nullptr);
    EXPECT_EQ(firstOpenBox()->text().toStdString(), std::string(kRepeatedWarning) + "\n\n(60 times)");
    firstOpenBox()->accept();
    QApplication::processEvents();
}

// The warning channel of Log.h into the test's boxes, as the editor's
// handler does it, on a clock the test moves.
class EditorWarningChannelTest : public EditorWarningsTest {
protected:
    void SetUp() override
    {
        EditorWarningsTest::SetUp();
        clockTicks() = 1000 * platform::queryPerformanceFrequency();
        platform::setCounterOverride([] { return clockTicks(); });
        current() = warnings.get();
        setWarningHandler(
            [](const char* text, int) {
                current()->report(text, isRepeatCount());
                return 0;
            },
            0);
    }
    void TearDown() override
    {
        setWarningHandler(nullptr, 0);
        platform::setCounterOverride(nullptr);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                box->accept();
        QApplication::processEvents();
    }

    static int64_t& clockTicks()
    {
        static int64_t ticks = 0;
        return ticks;
    }
    static CEditorWarnings*& current()
    {
        static CEditorWarnings* shown = nullptr;
        return shown;
    }
    static void advance(double seconds)
    {
        clockTicks() += int64_t(seconds * double(platform::queryPerformanceFrequency()));
    }
    static std::string openText()
    {
        QMessageBox* box = firstOpenBox();
        return box ? box->text().toStdString() : std::string();
    }
};

// A warning reported a few times in one frame: its box opens at once and
// takes the count the log held back as soon as its second is over.
TEST_F(EditorWarningChannelTest, TheOpenBoxTakesTheCountTheLogHeldBack)
{
    for (int i = 0; i < 5; ++i)
        logWarning("%s", kRepeatedWarning);
    QApplication::processEvents();
    ASSERT_EQ(openBoxes(), 1);
    EXPECT_EQ(openText(), kRepeatedWarning);
    EXPECT_TRUE(warnings->isAskingForCounts()) << "the box asks for the count every second";

    releaseWarningRepeats();
    EXPECT_EQ(openText(), kRepeatedWarning) << "within the second the log keeps it";
    advance(1.0);
    releaseWarningRepeats();
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_EQ(openText(), std::string(kRepeatedWarning) + "\n\n(5 times)");

    firstOpenBox()->accept();
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 0);
}

// The count of a warning whose box was closed, and forgotten after the
// designer's next key, comes much later with another warning: only the
// other warning has a box.
TEST_F(EditorWarningChannelTest, ALateCountIsNeverABoxOfItsOwn)
{
    for (int i = 0; i < 3; ++i)
        logWarning("%s", kRepeatedWarning);
    QApplication::processEvents();
    ASSERT_EQ(openBoxes(), 1);
    firstOpenBox()->accept();
    QApplication::processEvents();
    QLineEdit field;
    QTest::keyClick(&field, Qt::Key_A);

    advance(60.0);
    logWarning("Can't save forest file 'x'");
    QApplication::processEvents();
    EXPECT_EQ(openBoxes(), 1);
    EXPECT_EQ(openText(), "Can't save forest file 'x'");
}

} // namespace
