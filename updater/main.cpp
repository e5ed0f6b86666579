// ZarnUpdate: puts a downloaded update in place (see UpdateFlow). The launcher
// passes the base folder as the one argument; without it the program behaves
// as when Windows starts it by its quoted path alone. The exit code is 0 when
// the update was applied, 1 otherwise; the log tells why.
#include <csignal>
#include <string>

#include "updater/UpdateFlow.h"

namespace {

// Set by a request to end the program; the run stops at its next file and
// removes what it has written beside its targets.
volatile std::sig_atomic_t endRequested = 0;

void requestEnd(int)
{
    endRequested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, requestEnd);
    const std::string commandLine = argc > 1 ? std::string(argv[1]) : "\"" + std::string(argv[0]) + "\"";
    return UpdateFlow(commandLine, [] { return endRequested != 0; }).Run() ? 0 : 1;
}
