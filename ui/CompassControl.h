#pragma once
#include <array>
#include <vector>

#include "engine/render/BillboardBatch.h"
#include "ui/Control.h"
#include "ui/Image.h"

class CCompass;

namespace UI {

// A round compass in a corner of the game screen: a dial that turns with the
// camera and, around its rim, one marker per target of the game's compass,
// pointing from the player's unit towards it, in the colour of its tag,
// smaller the farther it is, glowing white for a while after it was
// registered.
class CCompassControl : public CControl {
public:
    static constexpr int kTagColours = 4;
    // Marker sizes run between these distances; the screen reader refuses a
    // compass whose two distances are the same.
    static constexpr float kDefaultMinDistance = 5.0f;
    static constexpr float kDefaultMaxDistance = 100.0f;

    CCompassControl();
    ~CCompassControl() override = default;

    void readAttributes(const CXMLAttributes& attributes) override;
    void update(float elapsed) override;
    void render(CUIRenderer& renderer) override;
    void loadResources() override;
    void unloadResources() override;
    // The script variable and timed hiding of other controls do not apply.
    void show() override {}

    // Fills the marker records of the compass's targets as seen from
    // `reference` at game time `now`; answers how many were filled.
    int fillMarkers(CCompass& compass, const TPoint& reference, float now);
    const std::vector<TBillboard>& getMarkerSprites() const { return markerSprites; }
    const std::array<TBillboard, 2>& getDialSprites() const { return dialSprites; }
    // The dial's centre in screen units, y upward.
    float getDialCentreX() const;
    float getDialCentreY() const;
    float getCameraYaw() const { return cameraYaw; }
    void setCameraYaw(float yaw) { cameraYaw = yaw; }

private:
    enum EPicture { kFrame, kMark };

    // The size of a marker at that horizontal distance.
    float markerSize(float distance) const;
    void drawDial(TRenderContext& context, CBillboardBatch& batch);

    CPictureSet pictures{2};
    float cameraYaw = 0.0f;
    float minDistance = kDefaultMinDistance;
    float maxDistance = kDefaultMaxDistance;
    float sizeAtMinDistance = 0.2f;
    float sizeAtMaxDistance = 0.05f;
    float highlightTime = 2.0f;
    std::vector<TBillboard> markerSprites;
    std::array<TBillboard, 2> dialSprites;
    std::array<TColor, kTagColours> tagColours{{{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
};

} // namespace UI
