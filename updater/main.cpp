// ZarnUpdate: puts a downloaded update in place (see UpdateFlow). The launcher
// passes the base folder as the one argument; without it the program behaves
// as when Windows starts it by its quoted path alone. The exit code is 0 when
// the update was applied, 1 otherwise; the log tells why.
#include <string>

#include "updater/UpdateFlow.h"

int main(int argc, char** argv)
{
    const std::string commandLine = argc > 1 ? std::string(argv[1]) : "\"" + std::string(argv[0]) + "\"";
    return UpdateFlow(commandLine).Run() ? 0 : 1;
}
