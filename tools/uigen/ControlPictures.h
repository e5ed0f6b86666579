#pragma once
#include <string>
#include <vector>

#include "tools/uigen/Canvas.h"

// One picture of the user interface and the file it is stored in, relative
// to the game folder.
struct TUIPicture {
    std::string file;
    CCanvas canvas;
};

// The pictures the controls find under "data/ui/default/" by their naming
// rules: the generic button in its three states, the check box's six, the
// slider's track and knob, the progress bar, the list's scroll parts and
// selection, the combo box's arrows, the nine-piece frame (and the title
// bar's ends), the empty save slot, the missing-picture stand-in, the fade
// cover and the pointer. They share one look: dark slate panels with a
// golden trim.
std::vector<TUIPicture> makeControlPictures();

// The picture of a save slot that holds no game: an opaque dark panel with a
// golden plus, stored as a JPEG (it has no alpha).
CCanvas makeEmptySlotPicture();
