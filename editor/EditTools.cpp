/*
 * Turns left-button presses, moves and releases in the 3D view into commands on the document's
 * selection. A press picks the mouse state: a region, a drag of the selection, or a drag of a new
 * instance. Moves then advance that state, and the release records the result and returns to idle.
 * Drag steps run directly on the selection, while the command for the whole drag is only pushed,
 * so both must add up to the same change. The menu actions at the end work on the same selection
 * and current manager, and each returns early when its conditions are not met.
 */
#include "editor/EditTools.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "editor/Command.h"
#include "editor/DlgEditName.h"
#include "editor/EditorDocument.h"
#include "engine/Engine/EditableManager.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/cameras/Camera.h"
#include "engine/math/BoundingVol.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "models/animated/AnimatedCoreMesh.h"
#include "models/animated/AnimatedMeshInstance.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// The region is tinted in translucent blue.
constexpr D3DCOLOR kRegionColour = 0x7F0000FF;

// Rounds toward zero, not to the nearest step: with a step of 100, 250 gives 200, -250 gives -200,
// and everything between -100 and 100 gives 0. The step must not be zero.
float snapped(float value, float step)
{
    return std::trunc(value / step) * step;
}

// Takes its list by value, so sorting leaves the order of the document's own selection alone. The
// set operations in selectRegion() need both of their inputs in this same order.
CCommand::VInstances sortedByAddress(CCommand::VInstances list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

CEditTools::CEditTools(CEditorDocument& document, CCamera& camera) : document(document), camera(camera)
{
}

void CEditTools::setClientSize(int width, int height)
{
    // A minimised view can have no area; at least 1 keeps the divisions in getMouseRay() away from
    // zero.
    clientWidth = std::max(width, 1);
    clientHeight = std::max(height, 1);
}

void CEditTools::setTool(int mode, const TPoint& axis)
{
    // The mode is stored unchecked. One outside the five tools gets a sensitivity of 0, and
    // neither dragStep() nor recordDrag() makes a command for it.
    toolMode = mode;
    toolAxis = axis;
}

// A group turn also turns each element when its manager lets them turn.
bool CEditTools::rotatesEach() const
{
    const CEditableManager* manager = document.getCurrentManager();
    return manager && manager->canRotateY();
}

float CEditTools::sensitivityOfTool() const
{
    // The range test keeps the index inside the five-element sensitivity array.
    return toolMode >= kTranslate && toolMode <= kOffsetY ? settings.sensitivity[toolMode] : 0.0f;
}

TPoint CEditTools::getMouseRay(int x, int y) const
{
    // Maps pixels to -1..1 across the view: in one 800 wide, x = 0 gives -1, 400 gives 0 and 800
    // gives 1. The y result is negated because client y grows downward while the camera's up
    // vector points the other way.
    const float nx = 2.0f * float(x) / float(clientWidth) - 1.0f;
    const float ny = -(2.0f * float(y) / float(clientHeight) - 1.0f);
    // Dividing the front vector by tan(fov / 2) makes an up offset of 1 land on the top edge of
    // the view. With a field of view of 90 degrees the divisor is 1, so the top edge lies 45
    // degrees above the centre. The aspect ratio widens only the sideways part.
    TPoint direction = camera.getFront() / std::tan(camera.getFov() * 0.5f) +
                       camera.getRight() * (nx * camera.getAspect()) + camera.getUp() * ny;
    direction.normalize();
    return direction;
}

bool CEditTools::pickGround(int x, int y, TPoint& point, TPoint& direction) const
{
    // The direction is filled in even when the ground is missed, as OnLButtonDown() still picks
    // instances along it.
    direction = getMouseRay(x, y);
    const CEngine* engine = CEngine::instance();
    const CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    // The terrain walks from where the segment it is given enters its box: a
    // unit-long one reaches the box only from an eye beside it, so the ray
    // is given the picking reach.
    const bool hit = terrain && terrain->intersectRay(camera.getPosition(), direction * kPickDistance, point);
    if (!hit)
        point = TPoint();
    point = snapWorldPoint(point);
    return hit;
}

TPoint CEditTools::snapWorldPoint(const TPoint& point) const
{
    if (!settings.snapEnabled)
        return point;
    // Only x and z go to the grid; the height stays that of the point passed in.
    return {snapped(point.x, settings.snapWorldStep), point.y, snapped(point.z, settings.snapWorldStep)};
}

void CEditTools::snapScreenPoint(int& x, int& y) const
{
    if (!settings.snapEnabled)
        return;
    x = int(snapped(float(x), settings.snapScreenStep));
    y = int(snapped(float(y), settings.snapScreenStep));
}

TPoint CEditTools::getSelectionCentre() const
{
    const CCommand::VInstances& selection = document.getSelection();
    TPoint sum;
    for (const CSpatialElem* element : selection)
        sum = sum + element->get_position();
    // The empty case is kept apart so that the sum is not divided by zero.
    return selection.empty() ? sum : sum / float(selection.size());
}

bool CEditTools::isSelectingRegion() const
{
    return mouseState == kRegionReplace || mouseState == kRegionAdd || mouseState == kRegionRemove;
}

void CEditTools::OnLButtonDown(int x, int y, unsigned modifiers)
{
    if (!document.isLevelLoaded())
        return;
    // The press position stays fixed for recordDrag(), while the last position advances with each
    // dragStep(). Both start at the same value, so the steps add up to the recorded total.
    pressX = lastX = x;
    pressY = lastY = y;
    CCommand::VInstances& selection = document.getSelection();
    startScale = selection.empty() ? TPoint(1.0f, 1.0f, 1.0f) : selection.front()->getScale();
    if (mouseState == kIdle) {
        // Both results are members because startRegion(), startDragOnSelection() and
        // startCreation() read them during this press.
        const bool hit = pickGround(x, y, pickedPoint, rayDirection);
        CEditableManager* manager = document.getCurrentManager();
        // With a modifier held and no ground hit nothing starts, since the other branch requires
        // that no modifier is held.
        if (modifiers != 0 && hit && manager)
            startRegion(modifiers);
        else if (manager && modifiers == 0 && !(hit && startDragOnSelection())) {
            // Where the ray misses the ground (an eye beside the terrain, the
            // sky) an instance under the cursor is still selected, with no
            // ground point to drag it along.
            if (CSpatialElem* picked = manager->pick(camera.getPosition(), rayDirection * kPickDistance)) {
                dragAnchor = pickedPoint;
                // Staying idle after a miss means that later moves do not drag and the release
                // records nothing.
                mouseState = hit ? kDragSelection : kIdle;
                document.getCommandStack().execute(new CCmdSelect(CCommand::VInstances{picked}), false);
            } else if (hit) {
                startCreation();
            }
        }
    }
    // Taken last, since the press may have changed the selection. It then stays fixed for the
    // drag, so each group rotation step and the recorded command turn about the same centre.
    selectionCentre = getSelectionCentre();
}

void CEditTools::startRegion(unsigned modifiers)
{
    regionEnd = pickedPoint;
    // This corner starts at height 0, and OnMouseMove() raises the opposite one to the terrain's
    // maximum height, so the box spans the ground's height range between them.
    regionStart = TPoint(pickedPoint.x, 0.0f, pickedPoint.z);
    // Shift is tested first, so Shift with Ctrl adds. Whatever has neither of them removes, not
    // only Alt.
    mouseState = (modifiers & kShift) ? kRegionAdd : (modifiers & kCtrl) ? kRegionReplace : kRegionRemove;
}

// A press on a selected element drags the whole selection as it is.
bool CEditTools::startDragOnSelection()
{
    for (const CSpatialElem* element : document.getSelection()) {
        // One hit is enough, because the drag moves the whole selection whichever element was
        // pressed.
        if (element->intersectsSegment(camera.getPosition(), rayDirection * kPickDistance)) {
            dragAnchor = pickedPoint;
            mouseState = kDragSelection;
            return true;
        }
    }
    return false;
}

// A press on empty ground places an instance of the chosen core there; the
// cleared selection, the creation and the drag's move undo as one step.
void CEditTools::startCreation()
{
    const std::string core = document.getSelectedCoreName();
    if (core.empty()) {
        document.showMessage("You must select a core model first");
        return;
    }
    CCommandStack& stack = document.getCommandStack();
    CCommand::VInstances& selection = document.getSelection();
    // The pointer is kept after the stack receives the command, because a refused creation has to
    // change its grouping below.
    auto* clear = new CCmdSelect();
    stack.execute(clear, true);
    // Run by hand rather than through the stack, so that it is recorded only if it placed
    // something. Until release() below, the unique_ptr deletes it on the refused path.
    auto create = std::make_unique<CCmdCreate>(pickedPoint, core);
    create->manager = document.getCurrentManager();
    create->execute(selection);
    // Ties the creation to the command that recordDrag() pushes at the release.
    create->groupWithNext = true;
    if (selection.empty()) {
        // Refused by the manager: nothing to drag and no creation, so the
        // cleared selection stands alone rather than joining whatever the
        // designer does next.
        clear->groupWithNext = false;
        return;
    }
    dragAnchor = pickedPoint;
    mouseState = kDragNew;
    stack.push(create.release());
}

void CEditTools::OnMouseMove(int x, int y)
{
    if (!document.isLevelLoaded())
        return;
    // The raw position is kept for hoverPick(), which runs later from the timer.
    cursorX = x;
    cursorY = y;
    // Only these copies are snapped to the screen grid. The raw values go along as well, because
    // pickGround() does its own snapping in world units.
    int workX = x, workY = y;
    snapScreenPoint(workX, workY);
    if (mouseState == kDragSelection || mouseState == kDragNew) {
        dragStep(workX, workY, x, y);
    } else if (isSelectingRegion()) {
        TPoint direction;
        // A miss sets pickedPoint to the origin, but the region's end corner keeps its last point
        // on the ground. A hit also proves that the engine and terrain used below exist.
        if (pickGround(x, y, pickedPoint, direction)) {
            const CTerrain* terrain = CEngine::instance()->getTerrain();
            regionEnd = TPoint(pickedPoint.x, terrain->getSettings().maxHeight, pickedPoint.z);
        }
    } else if (x != hoverX && y != hoverY) {
        // A purely horizontal or vertical move keeps the text.
        hoverRequested = true;
        hoverText.clear();
        hoverX = x;
        hoverY = y;
    }
}

// One step of a drag, run on the selection and dropped.
void CEditTools::dragStep(int x, int y, int rawX, int rawY)
{
    const float sensitivity = sensitivityOfTool();
    // At a sensitivity of 0.05, a move of 10 pixels gives a step of 0.5.
    const TPoint step(float(x - lastX) * sensitivity, float(y - lastY) * sensitivity, 0.0f);
    lastX = x;
    lastY = y;
    std::unique_ptr<CCommand> command;
    switch (toolMode) {
    case kTranslate: {
        TPoint ground, direction;
        pickGround(rawX, rawY, ground, direction);
        const TPoint move = (ground - dragAnchor) * settings.sensitivity[kTranslate];
        // Moving the anchor along makes the next step cover only the distance since this one.
        dragAnchor = ground;
        command = std::make_unique<CCmdMove>(move);
        break;
    }
    case kRotate:
        command = std::make_unique<CCmdRotate>(toolAxis, step.x);
        break;
    case kRotateGroup:
        command = std::make_unique<CCmdGroupRotate>(rotatesEach(), selectionCentre, step.x);
        break;
    case kScale:
        // The axis works as a mask: with (1, 0, 0) only the x amount is non-zero.
        command = std::make_unique<CCmdScale>(toolAxis * step.x);
        break;
    case kOffsetY:
        // Client y grows downward, so the sign is turned to make an upward drag lift: 50 pixels up
        // at 0.01 gives +0.5.
        command = std::make_unique<CCmdOffsetY>(-step.y);
        break;
    default:
        return;
    }
    // This command bypasses the stack, so its manager is set here before it runs. It is destroyed
    // on return and leaves no undo entry.
    command->manager = document.getCurrentManager();
    command->execute(document.getSelection());
}

void CEditTools::OnLButtonUp(int x, int y)
{
    if (!document.isLevelLoaded())
        return;
    int workX = x, workY = y;
    snapScreenPoint(workX, workY);
    if (mouseState == kDragSelection || mouseState == kDragNew) {
        recordDrag(workX, workY, x, y);
        // Collisions are refreshed once per drag, here at the release, and not at each step.
        document.refreshCollisions();
    } else if (isSelectingRegion()) {
        selectRegion();
    }
    // Reset last, because recordDrag() and selectRegion() still read the state to tell their cases
    // apart.
    mouseState = kIdle;
}

// The whole drag as one command, already applied.
void CEditTools::recordDrag(int x, int y, int rawX, int rawY)
{
    const float sensitivity = sensitivityOfTool();
    // Measured from the press, not from the last step: from x = 100 to x = 160 at a sensitivity of
    // 0.05 gives 3.
    const TPoint total(float(x - pressX) * sensitivity, float(y - pressY) * sensitivity, 0.0f);
    CCommand* command = nullptr;
    switch (toolMode) {
    case kTranslate: {
        TPoint ground, direction;
        pickGround(rawX, rawY, ground, direction);
        // pickedPoint is still the ground point of the press, as OnMouseMove() overwrites it only
        // while a region is being selected.
        const TPoint move = (ground - pickedPoint) * settings.sensitivity[kTranslate];
        // A new instance always gets its move, which closes its group.
        if (move.squaredLength() > 0.0f || mouseState == kDragNew)
            command = new CCmdMove(move);
        break;
    }
    case kRotate:
        command = new CCmdRotate(toolAxis, total.x);
        break;
    case kRotateGroup:
        command = new CCmdGroupRotate(rotatesEach(), selectionCentre, total.x);
        break;
    case kScale: {
        const CCommand::VInstances& selection = document.getSelection();
        const TPoint current = selection.empty() ? TPoint() : selection.front()->getScale();
        // Built from the first element's present scale and the one noted at the press, not from
        // the mouse distance as the other tools are.
        command = new CCmdScale(current, startScale, toolAxis);
        break;
    }
    case kOffsetY:
        command = new CCmdOffsetY(-total.y);
        break;
    default:
        break;
    }
    // Nothing is recorded for an unknown tool or for an existing selection that was translated by
    // nothing.
    if (command)
        document.getCommandStack().push(command);
}

void CEditTools::selectRegion()
{
    CEditableManager* manager = document.getCurrentManager();
    if (!manager)
        return;
    CVolAABBox box;
    box.addPoint(regionStart);
    box.addPoint(regionEnd);
    const CCommand::VInstances inside = sortedByAddress(manager->instancesInRegion(box));
    const CCommand::VInstances selected = sortedByAddress(document.getSelection());
    // With A and B selected and B and C inside the box, adding gives A, B and C, removing leaves
    // A, and replacing gives B and C.
    CCommand::VInstances chosen;
    if (mouseState == kRegionAdd)
        std::set_union(selected.begin(), selected.end(), inside.begin(), inside.end(), std::back_inserter(chosen));
    else if (mouseState == kRegionRemove)
        std::set_difference(selected.begin(), selected.end(), inside.begin(), inside.end(),
                            std::back_inserter(chosen));
    else
        chosen = inside;
    document.getCommandStack().execute(new CCmdSelect(chosen), false);
}

void CEditTools::drawRegionBox(TRenderContext&) const
{
    drawRegionBox(regionStart, regionEnd);
}

void CEditTools::drawRegionBox(const TPoint& start, const TPoint& end)
{
    // The box's faces count, in the stencil, the ground points inside it:
    // front faces behind the ground add one, back faces behind it take one.
    disableZWrite();
    // The counting passes must leave no colour behind; only the stencil may change.
    setColorWriteMask(false, false, false, false);
    enableStencil();
    setStencilFunc(D3DCMP_ALWAYS, 1, 0xFF);
    setCullCW();
    // The middle operation is the one for a failed depth test. Counting starts from kStencilClear,
    // 128, which leaves room on both sides before the saturating operations clamp.
    setStencilOps(D3DSTENCILOP_KEEP, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP);
    drawSolidBox(start, end, kRegionColour);
    setCullCCW();
    // A ground point in front of the whole box fails both passes and returns to 128, and one
    // behind the box fails neither. Inside the box only one pass fails, which leaves the count one
    // away from 128.
    setStencilOps(D3DSTENCILOP_KEEP, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP);
    drawSolidBox(start, end, kRegionColour);
    restoreFaceCulling();
    setColorWriteMask(true, true, true, true);
    // Then the box is drawn where the count changed: over the ground inside.
    setStencilFunc(D3DCMP_NOTEQUAL, kStencilClear, 0xFF);
    // The stencil is only read in this pass, so drawing the tint does not disturb the counts.
    setStencilOps(D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP);
    enableAdditiveBlend();
    disableZWrite();
    drawSolidBox(start, end, kRegionColour);
    // Render states outlast this call, so the ones changed above are set again for whatever is
    // drawn next.
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
    setColorWriteRGB();
    disableStencil();
}

void CEditTools::hoverPick()
{
    CEditableManager* manager = document.getCurrentManager();
    if (!hoverRequested || !manager)
        return;
    // Cleared before the pick, so that empty space under a resting mouse is not tested again at
    // every timer tick. Without a current manager the request stays pending.
    hoverRequested = false;
    const CSpatialElem* found = manager->pick(camera.getPosition(), getMouseRay(cursorX, cursorY) * kPickDistance);
    if (!found)
        return;
    hoverPosition = found->get_position();
    hoverText = "Core: " + found->get_core_name() + "\n";
    CGame* game = CGame::instance();
    // Comparing managers is what makes the cast below valid: elements picked from the army manager
    // are unit instances.
    if (game && manager == game->getArmyManager()) {
        const CSquadron* squadron = static_cast<const CUnitInstance*>(found)->getSquadron();
        hoverText += "Squadron: " + (squadron ? squadron->get_name() : std::string());
    }
}

void CEditTools::deleteSelection()
{
    if (!document.getCurrentManager() || document.getSelection().empty())
        return;
    document.getCommandStack().execute(new CCmdDelete(), false);
    document.refreshCollisions();
}

void CEditTools::cloneSelection()
{
    CEditableManager* manager = document.getCurrentManager();
    if (!manager || !manager->canClone() || document.getSelection().empty())
        return;
    document.getCommandStack().execute(new CCmdClone(), false);
}

void CEditTools::flipSelection(int axis)
{
    CEditableManager* manager = document.getCurrentManager();
    // Axis 0 asks for the x flip; every other value counts as z.
    if (!manager || document.getSelection().empty() || !(axis == 0 ? manager->canFlipX() : manager->canFlipZ()))
        return;
    document.getCommandStack().execute(new CCmdFlip(axis), false);
}

void CEditTools::adjustToTerrainSlope()
{
    CEngine* engine = CEngine::instance();
    if (!engine || document.getCurrentManager() != engine->getForest() || document.getSelection().empty())
        return;
    for (CSpatialElem* tree : document.getSelection())
        CForest::sinkIntoTerrain(*tree);
    // The trees are altered directly and no command is pushed here, so the level has to be marked
    // as modified by hand.
    document.setModified(true);
}

void CEditTools::editInstanceName(QWidget* parent)
{
    CEditableManager* manager = document.getCurrentManager();
    CCommand::VInstances& selection = document.getSelection();
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    // The engine and game are both needed because the current manager is recognised below by
    // comparing it with theirs, which also decides the type each element is cast to.
    if (!manager || !manager->canRename() || selection.size() != 1 || !engine || !game)
        return;
    CSpatialElem* element = selection.front();
    if (manager == engine->getStaticMeshes()) {
        auto* mesh = static_cast<CMeshInstance*>(element);
        CDlgEditName dialog(mesh->getName(), parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        mesh->setName(dialog.getName());
    } else if (manager == game->getAnimatedMeshManager()) {
        auto* mesh = static_cast<CAnimatedMeshInstance*>(element);
        std::string name = mesh->getName();
        // A mesh without a core offers an empty list of states.
        const std::vector<std::string> states =
            mesh->getCore() ? mesh->getCore()->getStateNames() : std::vector<std::string>();
        std::string state = mesh->getPlacedState();
        // The dialog works on local copies of the name and state, so cancelling leaves the mesh as
        // it was.
        if (!document.editAnimatedMeshInstance(name, states, state))
            return;
        mesh->setName(name);
        mesh->setStateNow(state);
    } else if (manager == game->getItemManager()) {
        auto* item = static_cast<CItemInstance*>(element);
        // An item without a side shows the default side, "<No side>".
        std::string sideName = game->getArmyManager()->getSide(item->get_side()).name;
        if (!document.editItemSide(sideName))
            return;
        // The dialog deals in side names, while the item stores an id, so the chosen name is
        // looked up again.
        item->set_side(game->getArmyManager()->findSide(sideName).id);
    } else {
        return;
    }
    // Reached only after a confirmed dialog; cancelling, or a manager of another kind, returns
    // earlier.
    document.setModified(true);
}
