// The display as options menus and debugging scripts tune it: the
// atmosphere's fog, the sun's glare, the screen's resolution and full-screen
// mode, screenshots, the pixel-shader profile, the console colour, the
// variables saved games keep and the program's version.
#include <algorithm>
#include <cctype>

#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "engine/render/Screenshot.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "engine/support/VariableDictionary.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "ui/ScreenManager.h"

namespace {

// The sides a resolution may have: a back buffer beyond them would take the
// memory of the whole machine.
constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 8192;

CAtmosphere* atmosphere()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getAtmosphere() : nullptr;
}

// The colour first, then the density.
void setFogParams(float density, const TColor& colour)
{
    if (CAtmosphere* air = atmosphere()) {
        air->setFogColorValue(colour);
        air->setFogDensity(density);
    }
}

// The density is not returned.
TColor getFogParams()
{
    CAtmosphere* air = atmosphere();
    return air ? air->getFogColor() : TColor();
}

// The engine keeps the one glare for the life of its device objects.
Glare* getGlare()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getGlare() : nullptr;
}

void setPsProfile(int profile)
{
    CShaderManager::setPixelShaderProfile(profile);
}

int getPsProfile()
{
    return CShaderManager::getPixelShaderVersion();
}

void showPsProfile()
{
    for (const std::string& macro : CShaderManager::getPixelShaderMacroNames())
        logWarning("Profile '%s' supported", macro.c_str());
}

// The leading decimal digits of the text; 0 without any.
int leadingNumber(const std::string& text)
{
    long value = 0;
    for (size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value <= kMaxScreenSide;
         ++i)
        value = value * 10 + (text[i] - '0');
    return int(value);
}

// The size of the back buffer as a resolution text.
std::string currentResolution()
{
    CGameApplication* application = CGameApplication::instance();
    if (!application)
        return std::string();
    const TRenderContext& context = application->getRenderContext();
    return std::to_string(context.backBufferWidth) + "x" + std::to_string(context.backBufferHeight);
}

GameConfig* config()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getConfig() : nullptr;
}

// "<width>x<height>"; a text without "x" changes nothing.
void changeResolution(const std::string& text, bool fullscreen)
{
    const size_t x = text.find('x');
    CGameApplication* application = CGameApplication::instance();
    if (x == std::string::npos || !application)
        return;
    const int width = leadingNumber(text.substr(0, x));
    const int height = leadingNumber(text.substr(x + 1));
    if (std::min(width, height) < kMinScreenSide || std::max(width, height) > kMaxScreenSide) {
        logWarning("change_resolution: refusing '%s': each side must lie within %d..%d", text.c_str(),
                   kMinScreenSide, kMaxScreenSide);
        return;
    }
    TRenderContext& context = application->getRenderContext();
    context.backBufferWidth = width;
    context.backBufferHeight = height;
    application->ChangeResolution(uint32_t(width), uint32_t(height), fullscreen);
    if (GameConfig* settings = config()) {
        settings->screen_width = width;
        settings->screen_height = height;
        settings->fullscreen = fullscreen;
    }
}

VStrings getResolutions()
{
    const CGameApplication* application = CGameApplication::instance();
    return application ? application->getResolutions() : VStrings();
}

bool getFullscreen()
{
    const CGameApplication* application = CGameApplication::instance();
    return application && !application->isWindowedMode();
}

void setFullscreen(bool on)
{
    CGameApplication* application = CGameApplication::instance();
    if (!application)
        return;
    if (on != getFullscreen())
        application->ToggleFullscreen();
    if (GameConfig* settings = config())
        settings->fullscreen = on;
}

// 0 also for a resolution the list lacks.
int getResolutionIndex(const VStrings& resolutions)
{
    const auto found = std::find(resolutions.begin(), resolutions.end(), currentResolution());
    return found == resolutions.end() ? 0 : int(found - resolutions.begin());
}

// The console is never see-through.
void setColorMessages(const TColor& colour)
{
    CEngine* engine = CEngine::instance();
    if (ScreenManager* screens = engine ? engine->getScreens() : nullptr)
        screens->setConsoleColor(colour);
}

void keepVariables(const VStrings& names)
{
    CEngine* engine = CEngine::instance();
    if (CVariableDictionary* variables = engine ? engine->getVariables() : nullptr)
        variables->addKeptVariables(names);
}

std::string getAppVersion()
{
    const GameConfig* settings = config();
    return settings ? settings->version : std::string();
}

} // namespace

void register_display_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<Glare>("CGlare").def(consoleWord("set_color"), &Glare::set_color)];
    defineFunction(L, "get_glare", &getGlare);
    defineFunction(L, "set_fog_params", &setFogParams);
    defineFunction(L, "get_fog_params", &getFogParams);
    defineFunction(L, "capture_snap_shot", &capture_snap_shot);
    defineFunction(L, "set_ps_profile", &setPsProfile);
    defineFunction(L, "get_ps_profile", &getPsProfile);
    defineFunction(L, "show_ps_profile", &showPsProfile);
    defineFunction(L, "change_resolution", &changeResolution);
    defineFunction(L, "get_resolutions", &getResolutions);
    defineFunction(L, "set_fullscreen", &setFullscreen);
    defineFunction(L, "get_fullscreen", &getFullscreen);
    defineFunction(L, "get_resolution_index", &getResolutionIndex);
    defineFunction(L, "set_color_messages", &setColorMessages);
    defineFunction(L, "keep_variables", &keepVariables);
    defineFunction(L, "get_app_version", &getAppVersion);
}
