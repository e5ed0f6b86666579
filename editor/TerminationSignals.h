#pragma once
#include <csignal>

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT end the editor's event loop, as they end the game, with
// no question asked and nothing saved: the level on disk stays as it was.
// Qt's loop cannot hear a signal directly, so the handler writes a byte into
// a socket pair whose other end the loop watches. The handlers the object
// replaced come back when it goes; one object at a time.
class CTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit CTerminationSignals(QObject* parent = nullptr);
    ~CTerminationSignals() override;
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // Runs the application's event loop, unless a signal came already: one
    // heard while start-up showed a box (a loop of its own) ended only that
    // box's loop, and a loop started afterwards would never hear it again.
    int runEventLoop() const;

private:
    void onSignal();

    QSocketNotifier* notifier = nullptr;
    bool received = false;
    struct sigaction previousTerm = {};
    struct sigaction previousInt = {};
};
