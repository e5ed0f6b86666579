#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"
#include "game/army/PlayerTargetMarker.h"

class CFormator;
class CMeshInstance;
class CSquadron;
class CTexture;
class CUnitInstance;
class StaticMesh;
struct TRenderContext;

// The local player's orders: the selected squadron, the squadrons kept in
// the numbered slots, the unit he commands, and the scan with which he
// points at a unit or a spot to give an order. While a squadron is
// selected a preview can show where its formation would stand around the
// link point, turned and widened with the input. Saved as
// "unit_orders_status".
class CUnitOrders : public CPlayerTargetMarker {
public:
    // The selection mark every living unit of a newly selected squadron
    // wears, and for how long.
    static constexpr int kSelectionTransition = 9;
    static constexpr int kSelectionMark = 2;
    static constexpr float kSelectionMarkSeconds = 2.0f;
    // The highlight lightSquadron switches on.
    static constexpr int kSquadronLight = 2;
    // Degrees the preview turns by per unit of the look axis in a frame.
    static constexpr float kYawDegreesPerAxis = 5.0f;
    // The preview's scale runs from 1 to the game's upper limit (7 unless
    // l_formation_scale_upper_limit says otherwise).
    static constexpr float kMinFormationScale = 1.0f;
    static constexpr float kMaxFormationScale = 7.0f;
    // The preview's markers are drawn at this size.
    static constexpr float kPreviewMarkerSize = 0.5f;
    // The arrow floats this high over the link point.
    static constexpr float kArrowRise = 2.0f;
    // The action icon floats this many target heights over its feet, and is
    // this fraction of the screen's width wide.
    static constexpr float kIconRise = 1.2f;
    static constexpr float kIconWidth = 0.04f;
    enum EPreviewState { PREVIEW_FADING_IN = 0, PREVIEW_FADING_OUT = 1, PREVIEW_HIDDEN = 2, PREVIEW_SHOWN = 3 };

    CUnitOrders();
    ~CUnitOrders() override;

    // Forgets the scan's target and squadron, the slots, the selection, the
    // arrow and the commander (the base's reset deletes the marker's mesh,
    // then clears).
    void clearTarget() override;
    void clear() { clearTarget(); }
    void update(float elapsed) override;
    void render(TRenderContext& context) override;
    // The follow camera's order view, then the scan; looks the arrow up.
    void activate(int filter) override;
    // Queues the scan callback with the scan's result (once), switches the
    // action icons on again and ends the scan; answers the target.
    CUnitInstance* releaseTarget() override;
    void startScan(int filter) { activate(filter); }
    CUnitInstance* endScan() { return releaseTarget(); }
    bool isScanning() const { return isPointing(); }

    CSquadron* getCurrentSquadron() const { return currentSquadron.get(); }
    // Ignored for a squadron without living units; null deselects.
    void setCurrentSquadron(CSquadron* squadron);
    // The mean facing of the current squadron's living units.
    void resetFormationYaw();
    // Null for an empty or absent slot. Any integer is a slot.
    CSquadron* getSquadronInSlot(int slot) const;
    // The squadron leaves every other slot (which stays, empty) first.
    void setSquadronInSlot(int slot, CSquadron* squadron);
    // The game's change of commander: to a unit of another side (or the
    // first commander) the selection and the slots are dropped.
    void setCommander(CUnitInstance* unit);
    // Stores the commander as it is.
    void setCommanderUnit(CUnitInstance* unit);
    CUnitInstance* getCommanderUnit() const { return commander.get(); }
    // The highlight of the current squadron's living units, on or off.
    void lightSquadron(bool on);
    // name( <ground point>, <target or nil> )
    std::string buildScanCall(const std::string& functionName) const;
    // The friend or enemy icon over the scan's target, on the screen.
    void renderActionIcon(TRenderContext& context);

    void setScanCallback(const std::string& name) { scanCallback = name; }
    const std::string& getScanCallback() const { return scanCallback; }
    void setIconSuffix(const std::string& suffix) { iconSuffix = suffix; }
    const std::string& getIconSuffix() const { return iconSuffix; }
    void setLinkPoint(const TPoint& point) { linkPoint = point; }
    const TPoint& getLinkPoint() const { return linkPoint; }
    void setFormationYaw(float yaw) { formationYaw = yaw; }
    float getFormationYaw() const { return formationYaw; }
    float getFormationScale() const { return formationScale; }
    void setLinkPointFromSquadron(bool on) { linkPointFromSquadron = on; }
    void setActionIconsEnabled(bool on) { actionIconsEnabled = on; }
    bool areActionIconsEnabled() const { return actionIconsEnabled; }
    // Fades the preview in (on) or out over a second.
    void enablePreview(bool on);
    int getPreviewState() const { return previewState; }
    float getPreviewAlpha() const { return previewAlpha; }
    // While on, the look axis turns the preview, "command1" and "command2"
    // widen and narrow it, and the player's unit gets no input.
    void enableYawChange(bool on);
    bool isYawChangeEnabled() const { return yawChangeEnabled; }
    StaticMesh* getArrowMesh() const { return arrowMesh; }

    // Where the scan points and the unit under it (null: none).
    const TPoint& getScanPoint() const { return getGroundPoint(); }
    CUnitInstance* getScanTarget() const { return getTarget(); }

    // "unit_orders_status": the slots, the selection and the commander as
    // the Lua calls that restore them.
    void writeStatus(std::ostream& stream) const;

private:
    void fadePreview(float elapsed);
    void changeFormation();
    void renderPreview(TRenderContext& context, const CSquadron& squadron);
    TPoint placePreviewSpot(CFormator& formator, const CUnitInstance& unit) const;
    void renderPreviewSpot(TRenderContext& context, const TPoint& spot, uint32_t colour);
    void renderArrow(TRenderContext& context, uint32_t colour);
    // A square of the texture around the pixel, drawn over everything.
    static void drawIcon(CTexture* texture, int centreX, int centreY, int halfSide);

    // The game may delete a squadron or a unit while the orders name it:
    // they then read as none.
    std::map<int, TLiveRef<CSquadron>> slots;
    TLiveRef<CSquadron> currentSquadron;
    float formationYaw = 0.0f;
    float formationScale = 1.0f;
    bool yawChangeEnabled = false;
    bool linkPointFromSquadron = false;
    bool actionIconsEnabled = true;
    std::string scanCallback;
    TPoint linkPoint;
    StaticMesh* arrowMesh = nullptr;
    // The arrow's core placed for drawing.
    std::unique_ptr<CMeshInstance> arrow;
    float previewAlpha = 0.0f;
    int previewState = PREVIEW_HIDDEN;
    TLiveRef<CUnitInstance> commander;
    std::string iconSuffix;
    std::set<std::string> unreadableIcons;
};
