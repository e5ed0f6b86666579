#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Keeps up what must not wait for a player to close a modal box: the game's
// network link, whose peers drop a machine that falls silent. While a keeper
// lives, the task set here runs on a thread of the keeper's own, once every
// period, the first time one period after the box opened. The box holds the
// main thread the whole time, so the task has the program to itself; it
// never runs again once the keeper is gone.
class CModalBoxKeeper {
public:
    using Task = std::function<void()>;

    // The task every box keeps up while it is shown; an empty task (the
    // default) keeps up nothing and starts no thread.
    static void setTask(Task task, double periodSeconds);

    CModalBoxKeeper();
    ~CModalBoxKeeper();
    CModalBoxKeeper(const CModalBoxKeeper&) = delete;
    CModalBoxKeeper& operator=(const CModalBoxKeeper&) = delete;

private:
    void run(const Task& task, double periodSeconds);

    std::mutex mutex;
    std::condition_variable closed;
    bool boxClosed = false;
    std::thread thread;
};

} // namespace platform
