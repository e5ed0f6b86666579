#pragma once
#include "engine/IOManager/InputActions.h"
#include "engine/math/Point.h"

class CCameraTarget;
class CSpatialElem;

// The scan kinds: which raised view a follow camera shows while aiming. Each
// kind keeps its own height offset, which the player changes with the zoom
// actions and the configuration saves.
enum EScanKind { SCAN_ORDER, SCAN_BOW, SCAN_MAGIC, SCAN_KIND_COUNT };

// The game variables the controllers read and write (the shared distance and
// height limits are TCameraLimits). The variables l_camera_height_ratio, l_camera_zoom_sensibility,
// l_camera_zoom_keyboard_sensibility, l_scan_camera_inertia and the
// l_scan_camera_height_offset_* ones are bound to these fields.
struct TCameraSettings {
    // The followed point lies this fraction of the model height above the unit.
    float heightRatio = 0.65f;
    float zoomSensibility = 1.5f;
    // Zoom input per second while a zoom key is held.
    float zoomKeyboardSensibility = 3.0f;
    // Change of the scan blend per second.
    float scanInertia = 0.8f;
    float scanHeightOffsets[SCAN_KIND_COUNT] = {2.5f, 2.5f, 2.5f};
    // Selected by the game every frame (order, bow or magic).
    int scanKind = SCAN_ORDER;

    // The offset of the selected kind; a kind outside the table uses the
    // order offset rather than memory beside the table.
    float& currentScanHeightOffset()
    {
        return scanHeightOffsets[scanKind >= 0 && scanKind < SCAN_KIND_COUNT ? scanKind : SCAN_ORDER];
    }
};

// What the camera controllers need of the running game: the player's input,
// his unit, the ground, the collision grid and the settings above. The game
// object implements it and hands it to the controllers it creates; each
// answer here is what the cameras do while no game provides it (no input, no
// unit, flat ground at height 0, nothing to collide with).
class CCameraWorld {
public:
    virtual ~CCameraWorld() = default;

    // The local player's action state; null while nothing feeds it (a screen
    // holds the input).
    virtual const TInputActions* getPlayerInput() const { return nullptr; }
    // The unit that the local player's network entry names; null while he
    // controls none or the id names no unit.
    virtual CCameraTarget* getLocalPlayerUnit() const { return nullptr; }
    // The height a placed object at the point settles at: the terrain or the
    // walkable object under it, whichever is higher.
    // Without a game there is no terrain, and outside the terrain the ground
    // lies at height 0.
    virtual float getGroundHeight(const TPoint&) const { return 0.0f; }
    // The terrain alone.
    virtual float getTerrainHeight(const TPoint&) const { return 0.0f; }
    // Walks the collision grid from the probe's previous position to its
    // position; the element hit (its id) may move the probe. -1 when none.
    virtual int intersectSegment(CSpatialElem&) const { return -1; }
    // Whether a unit scan (the order preview) runs.
    virtual bool isScanning() const { return false; }

    TCameraSettings& getSettings() { return settings; }
    const TCameraSettings& getSettings() const { return settings; }

    // The player's input, or the blank state when there is none.
    const TInputActions& getInputOrBlank() const
    {
        const TInputActions* input = getPlayerInput();
        return input ? *input : blankInput();
    }
    // Nothing down, every axis 0.
    static const TInputActions& blankInput()
    {
        static const TInputActions blank;
        return blank;
    }

private:
    TCameraSettings settings;
};
