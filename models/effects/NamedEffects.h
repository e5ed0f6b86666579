#pragma once
#include <ostream>

// Sounds and particle effects that scripts registered under a name, saved as
// "named_effects_status". They come with the effects subsystem; until then
// none is ever registered.
class CNamedEffects {
public:
    void clear() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<named_effects_status>\n<lua_code>\n</lua_code>\n</named_effects_status>\n";
    }
};
