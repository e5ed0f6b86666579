#pragma once
// Two copies of the game on one machine, each the real program: a test
// program starts itself again to run one peer case, and the copies talk over
// a socket pair, lines of text each way. Nothing is timed: each waits for the
// other's line, and only a peer that hangs is given up on.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// A peer that says nothing this long has hung; the link gives up. A
// working peer answers within a frame.
constexpr int kSilenceLimitMs = 120000;

// One end of the socket pair: lines of text each way.
class CPeerLink {
public:
    explicit CPeerLink(int fd) : fd(fd) {}
    ~CPeerLink()
    {
        if (fd >= 0)
            ::close(fd);
    }
    CPeerLink(const CPeerLink&) = delete;
    CPeerLink& operator=(const CPeerLink&) = delete;

    bool send(const std::string& line)
    {
        const std::string text = line + "\n";
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // A whole line the peer sent, without waiting; false when none is there
    // yet or the link closed.
    bool poll(std::string& line)
    {
        if (takeLine(line))
            return true;
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n == 0)
            closed = true;
        if (n > 0)
            received.append(bytes, size_t(n));
        return takeLine(line);
    }

    // The peer's next line; false once the link closed or the peer hung.
    bool wait(std::string& line)
    {
        while (!poll(line)) {
            pollfd readable{fd, POLLIN, 0};
            if (closed || ::poll(&readable, 1, kSilenceLimitMs) <= 0)
                return false;
        }
        return true;
    }

    bool isClosed() const { return closed; }

private:
    bool takeLine(std::string& line)
    {
        const size_t end = received.find('\n');
        if (end == std::string::npos)
            return false;
        line = received.substr(0, end);
        received.erase(0, end + 1);
        return true;
    }

    int fd;
    std::string received;
    bool closed = false;
};

// The other copy: this program again, running only the one peer case, with
// its end of the link named in the environment. It dies with this process;
// a failed test kills it.
class CPeerProcess {
public:
    // `program` is this test program, or a copy of it in a game folder of
    // its own; the peer's end of the link is named as `variable`.
    CPeerProcess(int peerFd, const char* peerCase, const char* variable,
                 const std::string& program = std::filesystem::read_symlink("/proc/self/exe").string())
    {
        const std::string filter = std::string("--gtest_filter=") + peerCase;
        std::vector<std::string> variables{std::string(variable) + "=" + std::to_string(peerFd)};
        // The peer runs its one case whole, whichever shard this one is.
        for (char** variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "GTEST_", 6) != 0)
                variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()), nullptr};
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid = -1;
    }
    ~CPeerProcess() { kill(); }
    CPeerProcess(const CPeerProcess&) = delete;
    CPeerProcess& operator=(const CPeerProcess&) = delete;

    bool isStarted() const { return pid > 0; }
    // Waits for the peer to end (its link closed first); its exit code, or
    // -1 when a signal ended it.
    int waitForExit()
    {
        int status = 0;
        reaped = ::waitpid(pid, &status, 0) == pid;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Ends the peer at once, as a crash or a killed program does: its
    // sockets close without a word.
    void kill()
    {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            reaped = ::waitpid(pid, nullptr, 0) == pid;
        }
    }

private:
    pid_t pid = -1;
    bool reaped = false;
};
