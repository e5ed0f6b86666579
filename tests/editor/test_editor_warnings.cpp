// The editor's warning boxes: a warning repeated many times, as one that
// comes every frame, is one box with its count, opened from the event loop;
// once closed it stays closed until the designer acts again.

#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include "editor/EditorQtApp.h"
#include "editor/EditorWarnings.h"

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

} // namespace
