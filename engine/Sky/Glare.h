#pragma once
#include "engine/math/Color.h"

class CAtmosphere;
struct TRenderContext;

// The sun's glare. Its colour comes from the level's atmosphere; the glare is
// drawn with the fraction of the sun that the last frame left visible.
class Glare {
public:
    void init(const TColor& value) { color = value; }
    void setColor(TColor value) { color = value; }
    TColor getColor() const { return color; }
    // Fraction of the sun seen in the last measured frame, 0..1.
    float getSunVisibility() const { return sunVisibility; }

    // The sun's visibility is measured, and the glare drawn, by the glare
    // renderer; until it exists the sun counts as hidden and nothing is drawn.
    void update(TRenderContext&, const CAtmosphere&) {}
    void render(TRenderContext&) {}
    void release() {}

private:
    TColor color;
    float sunVisibility = 0.0f;
};
