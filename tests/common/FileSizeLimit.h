#pragma once
#include <sys/resource.h>

#include <csignal>

// While it lives, every write that would grow a regular file fails (EFBIG).
// Tests run as root, whom file permissions do not stop, so this is the one
// dependable way to make a writer's disk fail under it.
class CFileSizeLimit {
public:
    CFileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};
