#pragma once
#include "common/WarningRecorder.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/support/Log.h"

// Switches the whole process to a comma-decimal locale for one test, as a
// player's desktop may do, and back to "C" afterwards. A missing locale fails
// the test: it would otherwise prove nothing.
class CommaDecimalLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
        try {
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::runtime_error& error) {
            FAIL() << "the de_DE.UTF-8 locale is not installed: " << error.what();
        }
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 2.5);
        ASSERT_STREQ(probe, "2,5") << "the process locale did not change";
    }
    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};
