#pragma once
#include <memory>
#include <string>

#include <QApplication>

class CEditorWarnings;
class CMainWnd;
class CTerminationSignals;

// The editor program: it makes the program's folder the working folder (data/
// lies beside the program), brings up the engine and the game singletons,
// builds the main window with the warning box, and takes them down in the
// reverse order when it ends; SIGTERM and SIGINT end it without a question.
// The main window starts the engine on its view's
// context (CMainWnd::create); frames are drawn while the event queue is idle.
class CEditorApp : public QApplication {
    Q_OBJECT
public:
    CEditorApp(int& argc, char** argv);
    ~CEditorApp() override;

    // Shows the main window maximised; a level folder given opens once the
    // window is up.
    void start(const std::string& levelFolder);
    // The event loop, until the window closes or a signal ends the editor
    // (also one that came during start).
    int run();
    CMainWnd* getMainWindow() const { return mainWindow.get(); }
    CEditorWarnings& getWarnings() const { return *warnings; }

private:
    std::unique_ptr<CEditorWarnings> warnings;
    std::unique_ptr<CTerminationSignals> terminationSignals;
    std::unique_ptr<CMainWnd> mainWindow;
};

// The editor's warning handler: the running editor's warning boxes.
int showEditorWarning(const char* text, int user);
