#pragma once
#include <sys/resource.h>

#include <csignal>

// While it lives, every write that would grow a regular file past bytes (by
// default: at all) fails (EFBIG).
// Tests run as root, whom file permissions do not stop, so this is the one
// dependable way to make a writer's disk fail under it.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes = 0)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = bytes;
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
