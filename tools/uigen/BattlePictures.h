#pragma once
#include <vector>

#include "tools/uigen/ControlPictures.h"

// The pictures of the battle's compass and domination-point map, under
// "data/ui/default/battlefield/": the compass dial (a two-cell sheet: the
// turning rose on the left, the fixed glass and pointer on the right), the
// compass marker (the arrow on the left, its glow on the right), and the
// domination-point flag, plain and highlighted, and the ground the map
// shows the flags on. Markers and flags are white
// so that the tag's or the side's colour tints them.
std::vector<TUIPicture> makeBattlePictures();
