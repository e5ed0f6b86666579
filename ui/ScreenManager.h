#pragma once
#include <iosfwd>
#include <map>
#include <string>

#include "engine/math/Color.h"

// The user interface's screens. The manager reads the screen files (the boot
// state reads "data/ui/ui.xml"; levels add theirs): it records every screen
// definition by name, follows "include_ui" elements and runs the Lua text of
// "global_lua" elements through the game. The controls inside a screen are built
// by the user-interface layer; until it exists a screen is known by name only.
class ScreenManager {
public:
    // What the manager knows of a "screen" element.
    struct TScreenDef {
        std::string cursor;
        bool allowReload = false;
    };

    // Reads one screen file. A missing file is reported by the XML reader and
    // changes nothing; "include_ui" files are read where they stand, names
    // that leave the game folder and includes nested too deep are refused.
    void loadScreens(const std::string& path);
    // The same from a stream; `name` appears in error messages.
    void loadScreens(std::istream& stream, const std::string& name);
    bool hasScreen(const std::string& name) const { return screens.count(name) != 0; }
    const std::map<std::string, TScreenDef>& getScreens() const { return screens; }

    // A user-interface event waiting for the game, -1 when none.
    int pendingEvent = -1;
    // The character typed last while the console is closed, -1 when none.
    int pendingChar = -1;

    void setMessagesColor(const TColor& value) { messagesColor = value; }
    const TColor& getMessagesColor() const { return messagesColor; }
    // The console is always drawn opaque: the alpha is forced to 1.
    void setConsoleColor(const TColor& value) { consoleColor = TColor(value.r, value.g, value.b, 1.0f); }
    const TColor& getConsoleColor() const { return consoleColor; }

private:
    friend class CScreenFileReader;
    void loadScreens(const std::string& path, int depth);
    // A screen element closed: a name defined again replaces the earlier
    // definition, with a warning unless that one allowed reloading.
    void defineScreen(const std::string& name, const TScreenDef& definition);

    std::map<std::string, TScreenDef> screens;
    TColor messagesColor{0.98f, 0.89f, 0.65f, 1.0f};
    TColor consoleColor{1.0f, 1.0f, 1.0f, 1.0f};
};
