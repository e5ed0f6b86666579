#include "platform/ModalBoxKeeper.h"

#include <chrono>

namespace platform {

namespace {

// Set by the program before any box can show, read only by keepers.
CModalBoxKeeper::Task keptTask;
double keptPeriodSeconds = 1.0;

} // namespace

void CModalBoxKeeper::setTask(Task task, double periodSeconds)
{
    keptTask = std::move(task);
    keptPeriodSeconds = periodSeconds;
}

CModalBoxKeeper::CModalBoxKeeper()
{
    if (keptTask)
        thread = std::thread(&CModalBoxKeeper::run, this, keptTask, keptPeriodSeconds);
}

CModalBoxKeeper::~CModalBoxKeeper()
{
    if (!thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        boxClosed = true;
    }
    closed.notify_one();
    thread.join();
}

void CModalBoxKeeper::run(const Task& task, double periodSeconds)
{
    const auto period = std::chrono::duration<double>(periodSeconds);
    std::unique_lock<std::mutex> lock(mutex);
    while (!closed.wait_for(lock, period, [this] { return boxClosed; })) {
        // The box may close while the task runs; the keeper waits for it.
        lock.unlock();
        task();
        lock.lock();
    }
}

} // namespace platform
