// While a modal box holds the main thread, the program's keeper task runs on
// a thread of its own, once a period, and stops with the box.
#include "platform/ModalBoxKeeper.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// Bounds the wait for the keeper's runs only so that a broken keeper fails
// instead of hanging; a working one runs within a few periods.
constexpr auto kRunsBound = std::chrono::seconds(60);

struct TRuns {
    std::mutex mutex;
    std::condition_variable counted;
    int count = 0;

    void add()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
        counted.notify_one();
    }
    int read()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

class ModalBoxKeeper : public ::testing::Test {
protected:
    ~ModalBoxKeeper() override { platform::CModalBoxKeeper::setTask(nullptr, 1.0); }
};

TEST_F(ModalBoxKeeper, TheTaskRunsOncePerPeriodWhileTheBoxIsUpAndNeverAfter)
{
    TRuns runs;
    platform::CModalBoxKeeper::setTask([&runs] { runs.add(); }, 0.001);
    {
        const platform::CModalBoxKeeper box;
        std::unique_lock<std::mutex> lock(runs.mutex);
        EXPECT_TRUE(runs.counted.wait_for(lock, kRunsBound, [&runs] { return runs.count >= 3; }));
    }
    const int whileUp = runs.read();
    EXPECT_GE(whileUp, 3);
    // The box closed: a task running then was waited for, and no other
    // begins.
    platform::CModalBoxKeeper::setTask(nullptr, 1.0);
    EXPECT_EQ(runs.read(), whileUp);
}

// A box closed before a period passed neither ran the task nor waits out
// the period.
TEST_F(ModalBoxKeeper, ABoxClosedWithinThePeriodRunsNothingAndClosesAtOnce)
{
    TRuns runs;
    platform::CModalBoxKeeper::setTask([&runs] { runs.add(); }, 3600.0);
    const auto opened = std::chrono::steady_clock::now();
    {
        const platform::CModalBoxKeeper box;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::minutes(10)) << "the box waited out its period";
    EXPECT_EQ(runs.read(), 0);
}

} // namespace
