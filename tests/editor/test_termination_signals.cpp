// SIGTERM and SIGINT end the editor's event loop at once, as they end the
// game: no window is asked to close, so nothing asks and nothing is saved.

#include <csignal>

#include <QCloseEvent>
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

} // namespace
