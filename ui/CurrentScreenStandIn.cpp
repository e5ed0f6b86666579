/*
 * Keeps the screen set last in a live reference, a function-local static that is first built when
 * either function is called.
 */
#include "ui/CurrentScreenStandIn.h"

#include "engine/support/ScriptObject.h"
#include "ui/Screen.h"

namespace UI {

namespace {

TLiveRef<CScreen>& currentScreen()
{
    static TLiveRef<CScreen> screen;
    return screen;
}

} // namespace

CScreen* getCurrentScreen()
{
    return currentScreen().get();
}

void setCurrentScreenStandIn(CScreen* screen)
{
    currentScreen() = TLiveRef<CScreen>(screen);
}

} // namespace UI
