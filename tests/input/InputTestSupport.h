#pragma once
// An input manager started on a real (offscreen) window, with the key and
// button states of the platform table under the test's control.

#include <initializer_list>

#include <gtest/gtest.h>

#include "engine/IOManager/IOManager.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"

class InputWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::clearKeyStates();
        ASSERT_TRUE(platform::registerWindowClass("Input Test", platform::defWindowProc));
        window = platform::createWindow("Input Test", "Velmora input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 200);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(input.init(window, 1), 0);
    }
    void TearDown() override
    {
        platform::destroyWindow(window);
        platform::clearKeyStates();
    }

    // One frame in which exactly the given keys and buttons are down.
    void frameWith(std::initializer_list<int> downCodes)
    {
        platform::clearKeyStates();
        for (int code : downCodes)
            platform::setKeyDown(code, true);
        input.update();
    }

    int state(int slot) const { return input.actions.getState(slot); }

    HWND window = nullptr;
    IOManager input;
};
