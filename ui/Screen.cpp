#include "ui/Screen.h"

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/GameStateStack.h"
#include "ui/Container.h"

namespace UI {

namespace {

const char* const kEventSuffixes[] = {"_on_preclick", "_on_click", "_on_double_click", "_on_mouse_over",
                                      "_on_press_char", "_on_load", "_on_preload", "_on_event"};
constexpr int kEventKinds = int(sizeof(kEventSuffixes) / sizeof(kEventSuffixes[0]));

// The sound a kind plays after its chunk: the control's own, else the one
// named after the control's kind.
std::string eventSound(const CControl& control, int kind)
{
    if (kind == UI_EVENT_PRECLICK)
        return control.getSound().empty() ? control.getKindName() + "_on_click" : control.getSound();
    if (kind == UI_EVENT_MOUSE_OVER)
        return control.getSoundOver().empty() ? control.getKindName() + "_on_mouse_over" : control.getSoundOver();
    return "";
}

} // namespace

CScreen::CScreen(std::shared_ptr<ScreenManager::TScreenDef> definition) : definition(std::move(definition)) {}

CScreen::~CScreen() = default;

CContainer* CScreen::getRoot() const
{
    return definition ? definition->root.get() : nullptr;
}

void CScreen::show()
{
    shown = true;
    inputLock = false;
    if (CContainer* root = getRoot())
        root->show();
}

void CScreen::hide()
{
    shown = false;
    if (CContainer* root = getRoot())
        root->hide();
}

void CScreen::fireEvent(CControl* control, int kind)
{
    if (!control)
        return;
    if (kind == UI_EVENT_CLICK && control->getClickListener())
        control->getClickListener()->receiveMessage(control, "RUN");
    if (!definition || !definition->handlers || control->getHandler().empty())
        return;
    if (kind < 0 || kind >= kEventKinds) {
        logWarning("runScript UI: Event '%d' doesn't exists for control '%s'", kind, control->getHandler().c_str());
        return;
    }
    runHandler(control->getHandler() + kEventSuffixes[kind], control->getName());
    const std::string sound = eventSound(*control, kind);
    CGame* game = CGame::instance();
    if (!sound.empty() && game)
        game->playSound(sound, -1);
}

void CScreen::runHandler(const std::string& chunk, const std::string& controlName)
{
    if (!definition || !definition->handlers)
        return;
    auto found = definition->handlers->find(chunk);
    if (found == definition->handlers->end())
        return;
    setEventControlName(controlName);
    if (CGame* game = CGame::instance())
        game->runScript(found->second);
}

CScreen* getCurrentScreen()
{
    CGame* game = CGame::instance();
    return game ? dynamic_cast<CScreen*>(game->getStateStack().top()) : nullptr;
}

} // namespace UI
