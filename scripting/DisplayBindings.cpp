// The level's look as scripts tune it: the atmosphere's fog. Glare, display and
// profiling functions join it as their subsystems grow.
#include "engine/Sky/Atmosphere.h"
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

} // namespace

void register_display_bindings(lua_State* L)
{
    defineFunction(L, "set_fog_params", &setFogParams);
    defineFunction(L, "get_fog_params", &getFogParams);
}
