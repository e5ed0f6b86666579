// SIGTERM and SIGINT end the editor's event loop at once, as they end the
// game: no window is asked to close, so nothing asks and nothing is saved.

#include <csignal>

#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "editor/EditorQtApp.h"
#include "editor/TerminationSignals.h"

namespace {

// A window that counts the requests to close it.
class CCountingWindow : public QWidget {
public:
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeRequests;
        event->ignore();
    }
};

TEST(TerminationSignals, EachEndsTheEventLoopWithoutAskingAWindowToClose)
{
    editorQtApp();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        CCountingWindow window;
        window.show();
        const CTerminationSignals handlers;
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        // Fails the test, rather than hanging it, when the signal is never heard.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard.start(30000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(window.closeRequests, 0);
    }
}

// A signal heard while a box shows during start-up, before the editor's
// event loop runs, ends that loop as soon as it starts.
TEST(TerminationSignals, OneHeardWhileAStartUpBoxShowsEndsTheLoopStartedAfterIt)
{
    editorQtApp();
    const CTerminationSignals handlers;
    QMessageBox box;
    box.setText("Error initializing DirectSound.");
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    box.exec();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    EXPECT_EQ(handlers.runEventLoop(), 0);
    guard.stop();
    // The end asked for holds until an application loop runs: one that ends
    // at once leaves the loops of the tests after this one usable.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace
