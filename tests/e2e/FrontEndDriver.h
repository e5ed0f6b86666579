#pragma once
// Drives the real program's front end as a player does, on the harness's
// clock: keys, clicks on the screens' controls, and frames run until a
// condition holds.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "platform/Cursor.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"
#include "ui/Container.h"
#include "ui/Control.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

class CFrontEndDriver {
protected:
    // Loading the demo level takes a few hundred frames on the harness's clock.
    static constexpr int kMaxLoadFrames = 1500;

    static std::string topName()
    {
        CGameState* top = CGame::instance()->getStateStack().top();
        return top ? top->getName() : "";
    }

    static std::string screenName()
    {
        UI::CScreen* screen = UI::getCurrentScreen();
        return screen ? screen->getScreenName() : "";
    }

    static CPlayingState* playing()
    {
        return dynamic_cast<CPlayingState*>(CGame::instance()->getStateStack().top());
    }

    // The rows of a list on the screen on top.
    static std::vector<std::string> rowTexts(const std::string& listName)
    {
        std::vector<std::string> texts;
        auto* list = dynamic_cast<UI::CContainer*>(UI::getCurrentScreen()->get_control(listName));
        for (const UI::CControl* row : list ? list->getChildren() : std::vector<UI::CControl*>())
            texts.push_back(row->get_value());
        return texts;
    }

    bool runUntil(const std::function<bool()>& done, int maxFrames)
    {
        for (int frame = 0; frame < maxFrames && harness.isRunning(); ++frame) {
            if (done())
                return true;
            harness.runFrames(1);
        }
        return done();
    }

    // The level runs with its game screen on top.
    bool runUntilPlaying()
    {
        return runUntil([] { return playing() && playing()->getGameScreen(); }, kMaxLoadFrames);
    }

    void press(SDL_Scancode key)
    {
        harness.pushKey(key, true);
        harness.runFrames(1);
        harness.pushKey(key, false);
        harness.runFrames(2);
    }

    // The level loads and plays; a campaign's chapter first waits for a key,
    // which the player presses.
    void playPastTheKey()
    {
        ASSERT_TRUE(runUntil([] { return playing() || topName() == "WaitEventState"; }, kMaxLoadFrames))
            << "top state " << topName();
        if (topName() == "WaitEventState")
            press(SDL_SCANCODE_SPACE);
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
    }

    // Moves the pointer over the middle of the control and clicks the left
    // button there: held for two frames, let go, and the frames the click and
    // its delayed event take.
    void click(const UI::CControl& control)
    {
        const UI::TUIRect& area = control.getRect();
        moveTo(area.x + area.width * 0.5f, area.y + area.height * 0.5f);
        platform::setKeyDown(VK_LBUTTON, true);
        harness.runFrames(2);
        platform::setKeyDown(VK_LBUTTON, false);
        harness.runFrames(4);
    }

    void click(const std::string& name)
    {
        UI::CScreen* screen = UI::getCurrentScreen();
        ASSERT_NE(screen, nullptr) << "clicking " << name;
        UI::CControl* control = screen->get_control(name);
        ASSERT_NE(control, nullptr) << name << " on " << screen->getScreenName();
        click(*control);
    }

    // Screen units, x right and y down from the window's top left.
    void moveTo(float x, float y, int frames = 2)
    {
        HWND window = harness.app().getWindow();
        RECT bounds;
        ASSERT_TRUE(platform::getWindowRect(window, bounds));
        platform::setCursorScreenPos(window, bounds.left + int(x * CAppHarness::kWindowWidth),
                                     bounds.top + int(y * CAppHarness::kWindowHeight));
        harness.runFrames(frames);
    }

    CAppHarness harness;
};
