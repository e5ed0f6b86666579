#pragma once
#include <ostream>

// The compass's targets, saved as "compass_status". The compass comes with
// the user interface's game screen; until then it shows nothing.
class CCompass {
public:
    void clear() {}
    void writeStatus(std::ostream& stream) const
    {
        stream << "<compass_status>\n<lua_code>\n</lua_code>\n</compass_status>\n";
    }
};
