#pragma once
#include "engine/math/Color.h"
#include "engine/render/OcclusionQuery.h"
#include "engine/support/ScriptObject.h"
#include "platform/Direct3DTypes.h"

class CAtmosphere;
struct TRenderContext;

// The sun's glare: when the camera looks toward the sun, an additive flash of
// the glare colour over the screen, the stronger the more directly the camera
// faces the sun and the more of the sky at the top of the screen is open.
// How much is open is measured with an occlusion query: after the scene, a
// quad over the top quarter of the screen at the far depth counts the pixels
// that nothing nearer covers. The count is read at the next update, a frame
// late: waiting for it in the frame that drew it would stop the frame half
// way until the rasteriser has finished everything drawn so far.
class Glare : public COcclusionQuery, public CScriptObject {
public:
    // The occluder's depth: behind everything the level draws, in front of
    // the cleared depth.
    static constexpr float kOccluderDepth = 0.999f;
    // The share of the screen's height, from the top, whose sky is measured.
    static constexpr float kSkyStrip = 0.25f;
    // The flash's alpha when the camera faces the sun over open sky.
    static constexpr float kFullFlashAlpha = 128.0f;

    Glare();

    void set_color(TColor value) { colour = value; }
    TColor getColor() const { return colour; }
    // Three 0..255 values; alpha 1.
    void setColorBytes(int red, int green, int blue);
    // How directly the camera looked toward the sun at the last update, 0..1.
    float getFacing() const { return facing; }
    // The visible share of the sky strip at the last measure read; without
    // occlusion tests the sky counts as open.
    float getVisibility() const { return visibility; }
    // The flash `render` draws: its alpha from facing and visibility only,
    // its colour from the glare colour.
    D3DCOLOR getFlashColour() const;

    // Reads the measure taken at the previous update, then measures the sky
    // when the camera faces the sun (looking away, the last measure stays);
    // call after the scene, before anything that covers it.
    void update(TRenderContext& context, const CAtmosphere& atmosphere);
    // Draws the flash; nothing when it has no alpha.
    void render(TRenderContext& context);

protected:
    void drawProxy(TRenderContext& context) override;

private:
    float facing = 0.0f;
    float visibility = 0.0f;
    // A query was issued and its count not yet read.
    bool measuring = false;
    TColor colour;
};
