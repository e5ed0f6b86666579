#pragma once
#include "engine/support/ScriptObject.h"

namespace UI {

// What every user-interface control shares with the game flow: how opaque it
// is drawn, relative to the opacity its definition gives it, whether it is
// shown, and the factor its size is drawn at. The controls of the screens
// derive from it.
class CControl : public CScriptObject {
public:
    ~CControl() override = default;

    // The opacity the control's definition gives it; fades scale it.
    float getBaseOpacity() const { return baseOpacity; }
    void setBaseOpacity(float value) { baseOpacity = value; }
    float getOpacity() const { return opacity; }
    virtual void setOpacity(float value) { opacity = value; }
    bool isVisible() const { return visible; }
    void setVisible(bool value) { visible = value; }
    float getScaleFactor() const { return scaleFactor; }
    void setScaleFactor(float value) { scaleFactor = value; }

private:
    float baseOpacity = 1.0f;
    float opacity = 1.0f;
    bool visible = true;
    float scaleFactor = 1.0f;
};

} // namespace UI
