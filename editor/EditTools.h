#pragma once
#include <string>

#include "engine/math/Point.h"

class CCamera;
class CEditorDocument;
class QWidget;
struct TRenderContext;

// The left mouse button in the editor's 3D view: a click picks the placed
// object of the current manager under the cursor, or places a new object of
// the core chosen in the managers dialog on the ground; with Shift, Ctrl or
// Alt a drag selects a region of the ground (adding, replacing, removing);
// a drag moves, turns, scales or lifts the selection with the transform
// tool. While dragging, the effect is applied step by step by commands run
// and dropped at once; at the release one command with the whole effect is
// recorded. Also the commands on the selection (delete, clone, mirror,
// slope adjustment, instance name) and the hover text.
//
// Points are client coordinates of the view, y downward.
class CEditTools {
public:
    enum EMouseState {
        kIdle = 1,
        kDragSelection = 2,
        kRegionReplace = 3,
        kRegionAdd = 4,
        kRegionRemove = 5,
        kDragNew = 6,
    };
    enum EToolMode { kTranslate = 0, kRotate = 1, kRotateGroup = 2, kScale = 3, kOffsetY = 4 };
    // Held at the press.
    enum EModifier : unsigned { kShift = 1, kCtrl = 2, kAlt = 4, kOtherButton = 8 };
    // A segment test reaches this far along the view ray.
    static constexpr float kPickDistance = 10000.0f;

    struct TSettings {
        bool snapEnabled = false;
        float snapScreenStep = 10.0f;
        float snapWorldStep = 100.0f;
        // Indexed by tool mode: translate, rotate, rotate_group, scale, offsetY.
        float sensitivity[5] = {1.0f, 0.05f, 0.05f, 0.05f, 0.01f};
    };

    CEditTools(CEditorDocument& document, CCamera& camera);

    void setClientSize(int width, int height);

    // The Transform menu: mode and axis (translate and offset keep the axis).
    void setTool(int mode, const TPoint& axis);
    void setTool(int mode) { setTool(mode, toolAxis); }
    int getToolMode() const { return toolMode; }
    const TPoint& getToolAxis() const { return toolAxis; }

    // Left button; nothing while no level is open.
    void OnLButtonDown(int x, int y, unsigned modifiers);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);

    // The view ray through a client point (normalised).
    TPoint getMouseRay(int x, int y) const;
    // The ground point under a client point, snapped, and the ray; false
    // (the point at the origin) when the ray misses the terrain.
    bool pickGround(int x, int y, TPoint& point, TPoint& direction) const;
    TPoint snapWorldPoint(const TPoint& point) const;
    void snapScreenPoint(int& x, int& y) const;
    // The mean position of the selection; the origin for none.
    TPoint getSelectionCentre() const;

    // The region being selected, tinted on the ground (stencil test over the
    // box between the corners); the scene calls it in the region states.
    void drawRegionBox(TRenderContext& context) const;
    // The same for a box between two corners, over a frame whose stencil
    // was cleared to kStencilClear.
    static void drawRegionBox(const TPoint& start, const TPoint& end);
    static constexpr unsigned long kStencilClear = 128;
    bool isSelectingRegion() const;

    // From the view's timer: the text for the object under the cursor, when
    // the mouse moved since the last one.
    void hoverPick();
    const std::string& getHoverText() const { return hoverText; }
    const TPoint& getHoverPosition() const { return hoverPosition; }
    bool isHoverRequested() const { return hoverRequested; }

    // The selection commands of the menu.
    void deleteSelection();
    void cloneSelection();
    void flipSelection(int axis);
    void toggleSnap() { settings.snapEnabled = !settings.snapEnabled; }
    // Each selected tree sinks to the lowest ground around it (the forest
    // being the current manager); the level is modified.
    void adjustToTerrainSlope();
    // The one selected instance's name (static and animated meshes), state
    // (animated meshes) or side (items), through their dialogs over
    // `parent`; the level is modified when a dialog was confirmed.
    void editInstanceName(QWidget* parent);

    int getMouseState() const { return mouseState; }
    const TPoint& getPickedPoint() const { return pickedPoint; }
    const TPoint& getRegionStart() const { return regionStart; }
    const TPoint& getRegionEnd() const { return regionEnd; }

    TSettings settings;

private:
    float sensitivityOfTool() const;
    bool rotatesEach() const;
    void startRegion(unsigned modifiers);
    bool startDragOnSelection();
    void startCreation();
    void dragStep(int x, int y, int rawX, int rawY);
    void recordDrag(int x, int y, int rawX, int rawY);
    void selectRegion();

    CEditorDocument& document;
    CCamera& camera;
    int clientWidth = 1;
    int clientHeight = 1;
    int mouseState = kIdle;
    int toolMode = kTranslate;
    TPoint toolAxis;
    int pressX = 0, pressY = 0;
    int lastX = 0, lastY = 0;
    int hoverX = 0, hoverY = 0;
    int cursorX = 0, cursorY = 0;
    TPoint selectionCentre;
    TPoint startScale;
    TPoint pickedPoint;
    TPoint rayDirection;
    TPoint dragAnchor;
    TPoint regionStart;
    TPoint regionEnd;
    std::string hoverText;
    TPoint hoverPosition;
    bool hoverRequested = false;
};
