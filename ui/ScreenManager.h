#pragma once
#include "engine/math/Color.h"

// The user interface's screens. What the engine needs of it now are the two
// colours a level sets: the on-screen messages' and the console's.
class ScreenManager {
public:
    void setMessagesColor(const TColor& value) { messagesColor = value; }
    const TColor& getMessagesColor() const { return messagesColor; }
    // The console is always drawn opaque: the alpha is forced to 1.
    void setConsoleColor(const TColor& value) { consoleColor = TColor(value.r, value.g, value.b, 1.0f); }
    const TColor& getConsoleColor() const { return consoleColor; }

private:
    TColor messagesColor{0.98f, 0.89f, 0.65f, 1.0f};
    TColor consoleColor{1.0f, 1.0f, 1.0f, 1.0f};
};
