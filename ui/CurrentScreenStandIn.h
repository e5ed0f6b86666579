#pragma once

namespace UI {

class CScreen;

// Until screens are game states, the screen made current last (and still
// alive) stands for the screen the player sees; null when there is none.
CScreen* getCurrentScreen();
void setCurrentScreenStandIn(CScreen* screen);

} // namespace UI
