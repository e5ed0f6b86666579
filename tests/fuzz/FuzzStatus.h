#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "game/Game.h"
#include "net/LuaCodeParser.h"

// A status section's Lua code, as a saved game or a server holds it, run
// through the game's scripter.
inline void readStatusSection(CGame& game, const std::string& text, const char* section)
{
    CLuaCodeParser reader([&game](const std::string& code) { game.runScript(code); });
    std::istringstream input(text);
    reader.parse(input, section);
}

// The fuzzed bytes are read as the section; what they left is written, read
// back and written again until the text settles, and then it must stay: a
// saved game gives back what was saved. `clear` empties what the section
// fills, `write` writes the section.
inline void checkStatusSettles(CGame& game, const uint8_t* data, size_t size, const char* section,
                               const std::function<void()>& clear,
                               const std::function<void(std::ostream&)>& write)
{
    const auto written = [&write] {
        std::ostringstream text;
        write(text);
        return text.str();
    };
    const auto rewritten = [&] {
        const std::string text = written();
        clear();
        readStatusSection(game, text, section);
        return written();
    };
    clear();
    readStatusSection(game, std::string(reinterpret_cast<const char*>(data), size), section);
    const std::string settled = rewritten();
    if (rewritten() != settled)
        std::abort();
    clear();
}
