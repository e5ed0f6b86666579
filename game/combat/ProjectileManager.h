#pragma once
#include <ostream>

// Projectiles in flight as the game flow reaches them: cleared with the level
// and before a game status is read, saved as the Lua code of
// "projectiles_status". Projectiles come with the combat subsystem; until
// then none is ever in flight.
class CProjectileManager {
public:
    // Deletes every projectile.
    void clear() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<projectiles_status>\n<lua_code>\n</lua_code>\n</projectiles_status>\n";
    }
};
