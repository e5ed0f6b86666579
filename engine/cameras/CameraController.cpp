/*
 * Gathers what a controller's own `to_lua_code` streams into one string.
 */
#include "engine/cameras/CameraController.h"

#include <sstream>

std::string CCameraController::getLuaCode() const
{
    std::ostringstream text;
    to_lua_code(text);
    return text.str();
}
