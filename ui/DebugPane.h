#pragma once
#include <string>

#include "ui/TextArea.h"

namespace UI {

// A development screen's live view of the game's internals: a text area that
// rebuilds its whole text every frame from the source its "type" chooses:
// the statistics of the trees drawn (0), squadrons (1), missions (2), the player's vehicle (3), the playing 3D
// sounds (4) or the named events' receivers (5). Each entry ends with "|",
// which the text area shows as a line break.
class CDebugPane : public CTextArea {
public:
    enum EPaneType { FOREST = 0, SQUADRONS = 1, MISSIONS = 2, VEHICLE = 3, SOUNDS = 4, EVENTS = 5 };

    void readAttributes(const CXMLAttributes& attributes) override;
    void update(float elapsed) override;

    int getPaneType() const { return paneType; }
    // The text the pane shows this frame.
    std::string buildText() const;

private:
    int paneType = FOREST;
};

} // namespace UI
