#pragma once
#include "engine/math/Color.h"
#include "engine/render/OcclusionQuery.h"

class CAtmosphere;
struct TRenderContext;

// The sun's glare: a wash of the glare colour over the screen when the camera
// looks toward the sun across open sky. How much sky is open is measured with
// an occlusion query: after the world is drawn, a screen-wide quad at the far
// depth counts the pixels that nothing nearer covers.
class Glare : public COcclusionQuery {
public:
    // The proxy's depth: behind everything the level draws, in front of the
    // cleared depth.
    static constexpr float kProxyDepth = 0.999f;
    // The wash never hides more than this much of the picture.
    static constexpr float kMaxStrength = 0.3f;

    void init(const TColor& value) { color = value; }
    void setColor(TColor value) { color = value; }
    TColor getColor() const { return color; }
    // Fraction of the screen that showed open sky in the last measured frame,
    // 0..1; without occlusion queries the sky counts as open.
    float getSunVisibility() const { return sunVisibility; }
    // The wash's alpha for the last update: the glare colour's alpha, the
    // sun's visibility and how straight the camera faces the sun.
    float getStrength() const { return strength; }

    // Measures the sky; call after the world is drawn, before anything that
    // covers the screen.
    void update(TRenderContext& context, const CAtmosphere& atmosphere);
    void render(TRenderContext& context);

protected:
    void drawProxy(TRenderContext& context) override;

private:
    float facingSun(const TRenderContext& context, const CAtmosphere& atmosphere) const;

    TColor color;
    float sunVisibility = 0.0f;
    float strength = 0.0f;
};
