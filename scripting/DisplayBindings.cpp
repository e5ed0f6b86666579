// The level's look as scripts tune it: the atmosphere's fog and the sun's
// glare. Display and profiling functions join it as their subsystems grow.
#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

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

} // namespace

void register_display_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<Glare>("CGlare").def(consoleWord("set_color"), &Glare::set_color)];
    defineFunction(L, "get_glare", &getGlare);
    defineFunction(L, "set_fog_params", &setFogParams);
    defineFunction(L, "get_fog_params", &getFogParams);
}
