#include "editor/TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "engine/support/Log.h"

namespace {

// The socket pair's ends: the handler writes into the first. Only a signal
// handler's reach needs it outside the object.
int signalSockets[2] = {-1, -1};

// Only async-signal-safe calls here.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

} // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        logWarning("CTerminationSignals: no socket pair; SIGTERM and SIGINT keep their handlers");
        return;
    }
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &CTerminationSignals::onSignal);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &previousTerm);
    sigaction(SIGINT, &action, &previousInt);
}

CTerminationSignals::~CTerminationSignals()
{
    if (!notifier)
        return;
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
    delete notifier;
    for (int& socket : signalSockets) {
        ::close(socket);
        socket = -1;
    }
}

// exit(), not quit(): quit() would ask the windows to close, and a window
// with unsaved changes would ask the designer.
void CTerminationSignals::onSignal()
{
    char bytes[16];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
    }
    received = true;
    QCoreApplication::exit(0);
}

int CTerminationSignals::runEventLoop() const
{
    return received ? 0 : QCoreApplication::exec();
}
