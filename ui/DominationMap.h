#pragma once
#include <string>

#include "engine/math/Point.h"
#include "ui/Button.h"
#include "ui/Container.h"

class CItemInstance;

namespace UI {

// A flag on the domination-point map: a button whose id is the index of its
// point in the item manager's list of domination points. It takes the colour
// of the side holding the point (a point no side holds keeps the picture's
// own white), pulses while the point is being taken, and is half transparent
// when it is the point the local player chose.
class CDominationFlag : public CButton {
public:
    CDominationFlag();
    ~CDominationFlag() override = default;

    void render(CUIRenderer& renderer) override;

    // The colour the flag draws in now.
    TColor computeColour() const;
    // The domination point the flag stands for; null when the list no longer
    // has its index.
    CItemInstance* getPoint() const;
};

// The map of the domination points: its first child is a picture of the
// battlefield, over which it places one flag per domination point, centred on
// the player's unit, `extent` world units across. A click on a flag calls the
// level's on_click_ui_domination_point with that point, on the server.
class CDominationMap : public CContainer {
public:
    static constexpr const char* kFlagKind = "domination_point";
    static constexpr float kMinZoomFactor = 1.1f;

    CDominationMap();
    ~CDominationMap() override = default;

    void readAttributes(const CXMLAttributes& attributes) override;
    // Rebuilds the flags; the children are not shown one by one.
    void show() override;
    void receiveMessage(CControl* sender, const std::string& message) override;
    // "CREATE_FLAGS", "REFRESH", "ZOOM_IN" and "ZOOM_OUT"; other texts are
    // ignored.
    void send_msg(const std::string& message) override;

    const TPoint& getCentre() const { return centre; }
    float getExtent() const { return extent; }
    float getZoomFactor() const { return zoomFactor; }
    float getFlagSize() const { return flagSize; }

private:
    void createFlags();
    void refresh();

    TPoint centre;
    float extent = 40.0f;
    float zoomFactor = 2.0f;
    float flagSize = 5.0f;
};

} // namespace UI
