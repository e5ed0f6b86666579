#pragma once
#include <gtest/gtest.h>

#include "harness/AppHarness.h"

// A suite whose tests share one started application, headless: a window, a
// device and the data of the game for each test would cost more than the
// tests. A suite with more to set up calls this one's SetUpTestSuite first.
class SharedAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        harness = new CAppHarness();
        ASSERT_TRUE(harness->start());
        harness->runFrames(1);
    }
    static void TearDownTestSuite()
    {
        harness->close();
        delete harness;
        harness = nullptr;
    }

    static inline CAppHarness* harness = nullptr;
};
