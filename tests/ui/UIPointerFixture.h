#pragma once
// Screens whose lists read the pointer and the wheel from the test instead of
// the input manager, and helpers that move and click the pointer as the
// screen hands it to its controls.
#include <string>

#include "engine/IOManager/Mouse.h"
#include "engine/IOManager/MouseState.h"
#include "UIFixture.h"

// What the input manager would report this frame.
struct TTestMouse {
    CMouseState state;
    int wheel = Mouse::kWheelNone;
};

// A list whose mouse is the test's.
template <class List> class CTestMouseList : public List {
public:
    explicit CTestMouseList(const TTestMouse& mouse) : mouse(mouse) {}

protected:
    void readMouse(CMouseState& state, int& wheel) const override
    {
        state = mouse.state;
        wheel = mouse.wheel;
    }

private:
    const TTestMouse& mouse;
};

class UIPointerFixture : public UIFixture {
protected:
    // The tag makes lists of that kind that read the test's mouse.
    template <class List> void registerTestMouseList(const std::string& tag)
    {
        manager->registerControlFactory(tag, [this] { return new CTestMouseList<List>(mouse); });
    }

    // The pointer at (x, y downward) with the left button as given; the
    // screen hands the pointer, then the input kind, to its controls.
    void point(float x, float y, bool leftDown = false)
    {
        mouse.state.setPosition(TPoint(x, 1.0f - y, 0.0f));
        mouse.state.leftDown = leftDown;
        screen->getRoot()->mouseMove(x, 1.0f - y, *screen);
        screen->getRoot()->onInput(UI::INPUT_NONE, *screen);
    }
    void click(float x, float y)
    {
        point(x, y);
        screen->getRoot()->onInput(UI::INPUT_CLICK, *screen);
    }

    TTestMouse mouse;
};
