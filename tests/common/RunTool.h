#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs a program through the shell; answers its exit code (-1 when it did
// not exit normally) and appends its output, standard and error, to `output`.
inline int runTool(const std::string& commandLine, std::string& output)
{
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
