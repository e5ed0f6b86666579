#pragma once
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// The one Qt application of the editor's tests, on Qt's offscreen platform
// unless another is asked for; made by the first test that needs widgets.
inline QApplication& editorQtApp()
{
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *running;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_editor";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own globals made after it (input devices,
    // icon caches) are gone already, and its destructor would use them.
    static QApplication* application = new QApplication(argc, argv);
    // A test that closes the main window must not end the loops of the
    // tests after it.
    application->setQuitOnLastWindowClosed(false);
    return *application;
}

// Answers the next message box with the button, keeping its text; a box
// without that button (not the box expected) is answered with its first.
class CMessageBoxAnswer {
public:
    explicit CMessageBoxAnswer(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text().toStdString();
                // The static message boxes answer the button clicked.
                QAbstractButton* chosen = box->button(button);
                (chosen ? chosen : box->buttons().front())->click();
            }
        });
    }
    std::string text;
};
