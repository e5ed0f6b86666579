#pragma once
#include <cstdint>
#include <string>

#include "engine/math/Point.h"
#include "game/timed/TimedAction.h"

// A line of text shown at a point of the world for exactly the action's
// duration: its update never ends it. Scripts show notes over squadrons with
// it; the network helpers mark where peers' updates put units.
class CTimed3DMessage : public CTimedAction {
public:
    // `colour` is ARGB; -1 is opaque white.
    CTimed3DMessage(const std::string& text, const TPoint& point, int32_t colour);

    bool update(float dt) override;
    // The text as it is, never as a format.
    void render(TRenderContext& context) override;
    // new_timed_3d_message( "text", TPoint(...), TColor( ... ) )
    bool writeLua(std::ostream& out) const override;

    const std::string& getText() const { return text; }
    const TPoint& getPoint() const { return point; }
    int32_t getColour() const { return colour; }

private:
    std::string text;
    TPoint point;
    int32_t colour;
};
