/*
 * Carries out and reverses edits on the selected objects. Moves, turns, scales and lifts store an
 * amount, and undo applies its opposite rather than a saved state, so rounding can leave small
 * differences. Creation, clone and deletion pass whole instances between the manager and a list in
 * the command, which deletes those it still holds when it is dropped. Undo works on the selection
 * as execute left it, so commands must be undone in reverse order.
 */
#include "editor/Command.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/Engine/EditableManager.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Angles.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"

namespace {

// Puts a moved element back on the terrain or on what it stands on; without
// a game (the commands' own tests) the element keeps its height.
void placeOnGround(CSpatialElem& element)
{
    if (CGame* game = CGame::instance())
        game->placeOnGround(element);
}

TPoint rotationOf(const CSpatialElem& element)
{
    TPoint rotation;
    element.getRotation(rotation.x, rotation.y, rotation.z);
    return rotation;
}

TPoint scaleTimes(const TPoint& scale, const TPoint& factors)
{
    return {scale.x * factors.x, scale.y * factors.y, scale.z * factors.z};
}

// A drag of 1 gives 2 and a drag of -1 gives 1 / 2, which multiply to 1. Finite amounts give a
// factor above 0, which undo needs because it divides by it.
float factorOfDrag(float amount)
{
    return amount >= 0.0f ? 1.0f + amount : 1.0f / (1.0f - amount);
}

// With current 3 and start 2, axis 1 gives 1.5. Axis 0 gives 0, replaced by 1 so that this
// direction keeps its scale and undo has no zero to divide by.
float factorOfScales(float current, float start, float axis)
{
    const float factor = current / start * axis;
    return factor == 0.0f ? 1.0f : factor;
}

void deleteAll(CCommand::VInstances& list)
{
    for (CSpatialElem* element : list)
        delete element;
    list.clear();
}

// The instances leave their manager and become `kept`'s; `list` is emptied.
void takeOut(CEditableManager* manager, CCommand::VInstances& list, CCommand::VInstances& kept)
{
    if (manager)
        manager->removeInstances(list);
    kept.insert(kept.end(), list.begin(), list.end());
    list.clear();
}

// The kept instances go back to their manager, in order; answers those it took.
CCommand::VInstances takeBack(CEditableManager* manager, CCommand::VInstances& kept)
{
    CCommand::VInstances back;
    for (CSpatialElem* element : kept) {
        // Without a manager, or when it refuses the instance, the instance is deleted, since
        // `kept` owned it and is cleared below.
        if (manager && manager->addInstance(element))
            back.push_back(element);
        else
            delete element;
    }
    kept.clear();
    return back;
}

} // namespace

void CCommand::setText(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    text = buffer;
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep(text);
}

CCmdMove::CCmdMove(const TPoint& offset) : offset(offset)
{
    setText("Move %.2f %.2f %.2f", offset.x, offset.y, offset.z);
}

void CCmdMove::execute(VInstances& selection)
{
    moveBy(selection, offset);
}

void CCmdMove::undo(VInstances& selection)
{
    moveBy(selection, offset * -1.0f);
}

// Grounding follows each step, in undo as well, so the step's y lasts only as far as placeOnGround
// leaves it.
void CCmdMove::moveBy(VInstances& selection, const TPoint& step)
{
    for (CSpatialElem* element : selection) {
        element->set_position(element->get_position() + step);
        placeOnGround(*element);
    }
}

CCmdRotate::CCmdRotate(const TPoint& axis, float angle) : axis(axis), angle(angle)
{
    setText("Rotate %.2f %.2f %.2f %.2f", axis.x, axis.y, axis.z, angle);
}

void CCmdRotate::execute(VInstances& selection)
{
    rotateBy(selection, angle);
}

void CCmdRotate::undo(VInstances& selection)
{
    rotateBy(selection, -angle);
}

// Each axis component weights the angle for its own rotation component, and the results are added,
// not composed. Axis (0, 1, 0) with angle 0.5 adds 0.5 to the yaw alone.
void CCmdRotate::rotateBy(VInstances& selection, float signedAngle)
{
    for (CSpatialElem* element : selection) {
        const TPoint rotation = rotationOf(*element);
        // Only the yaw's increment is brought into -pi..pi.
        element->set_rotation({signedAngle * axis.x + rotation.x, wrap_angle(signedAngle * axis.y) + rotation.y,
                               signedAngle * axis.z + rotation.z});
    }
}

CCmdScale::CCmdScale(const TPoint& dragAmount)
    : factors(factorOfDrag(dragAmount.x), factorOfDrag(dragAmount.y), factorOfDrag(dragAmount.z))
{
    reportText();
}

CCmdScale::CCmdScale(const TPoint& current, const TPoint& start, const TPoint& axis)
    : factors(factorOfScales(current.x, start.x, axis.x), factorOfScales(current.y, start.y, axis.y),
              factorOfScales(current.z, start.z, axis.z))
{
    reportText();
}

void CCmdScale::reportText()
{
    setText("Scale %.2f %.2f %.2f", factors.x, factors.y, factors.z);
}

void CCmdScale::execute(VInstances& selection)
{
    scaleBy(selection, factors);
}

void CCmdScale::undo(VInstances& selection)
{
    scaleBy(selection, {1.0f / factors.x, 1.0f / factors.y, 1.0f / factors.z});
}

void CCmdScale::scaleBy(VInstances& selection, const TPoint& by)
{
    for (CSpatialElem* element : selection)
        element->setScale(scaleTimes(element->getScale(), by));
}

CCmdGroupRotate::CCmdGroupRotate(bool rotateEach, const TPoint& centre, float angle)
    : rotateEach(rotateEach), centre(centre), angle(angle)
{
    setText("GroupRotate %.2f %.2f %.2f %.2f (%d)", centre.x, centre.y, centre.z, angle, rotateEach ? 1 : 0);
}

void CCmdGroupRotate::execute(VInstances& selection)
{
    rotateBy(selection, angle);
}

void CCmdGroupRotate::undo(VInstances& selection)
{
    rotateBy(selection, -angle);
}

void CCmdGroupRotate::rotateBy(VInstances& selection, float signedAngle)
{
    for (CSpatialElem* element : selection) {
        const TPoint d = element->get_position() - centre;
        const float radius = std::sqrt(d.x * d.x + d.z * d.z);
        // Subtracting makes a positive turn run from +x towards -z: about centre (0, 0, 0), a
        // quarter turn takes (2, 0, 0) to (0, 0, -2). An element at the centre has radius 0 and
        // stays there. Its height becomes the centre's until placeOnGround settles it.
        const float theta = std::atan2(d.z, d.x) - signedAngle;
        element->set_position({centre.x + radius * std::cos(theta), centre.y, centre.z + radius * std::sin(theta)});
        placeOnGround(*element);
        if (rotateEach) {
            const TPoint rotation = rotationOf(*element);
            element->set_rotation({rotation.x, rotation.y + signedAngle, rotation.z});
        }
    }
}

CCmdOffsetY::CCmdOffsetY(float dy) : dy(dy)
{
    setText("OffsetY %.2f", dy);
}

void CCmdOffsetY::execute(VInstances& selection)
{
    liftBy(selection, dy);
}

void CCmdOffsetY::undo(VInstances& selection)
{
    liftBy(selection, -dy);
}

void CCmdOffsetY::liftBy(VInstances& selection, float by)
{
    for (CSpatialElem* element : selection)
        element->setHeightOffset(element->getHeightOffset() + by);
}

CCmdFlip::CCmdFlip(int32_t axis) : axis(axis)
{
}

void CCmdFlip::execute(VInstances& selection)
{
    for (CSpatialElem* element : selection) {
        // Toggling twice restores the flag, which lets undo call execute. An axis other than 0 or
        // 1 changes nothing.
        if (axis == 0)
            element->setFlipX(!element->getFlipX());
        else if (axis == 1)
            element->setFlipZ(!element->getFlipZ());
    }
}

CCmdCreate::CCmdCreate(const TPoint& position, const std::string& coreName) : position(position), coreName(coreName)
{
    setText("New %s at %.2f %.2f %.2f", coreName.c_str(), position.x, position.y, position.z);
}

CCmdCreate::~CCmdCreate()
{
    deleteAll(undone);
}

void CCmdCreate::execute(VInstances& selection)
{
    // Cleared before anything is made, so a creation that fails leaves an empty selection. A
    // non-empty `undone` marks a redo.
    selection.clear();
    if (!undone.empty()) {
        selection = takeBack(manager, undone);
        return;
    }
    if (CSpatialElem* instance = manager ? manager->createInstance(coreName, position) : nullptr)
        selection.push_back(instance);
}

void CCmdCreate::undo(VInstances& selection)
{
    takeOut(manager, selection, undone);
}

CCmdSelect::CCmdSelect()
{
    setText("Clear selection");
}

CCmdSelect::CCmdSelect(const VInstances& list) : next(list)
{
    setText("Selection of %d items", int(list.size()));
}

// `previous` is taken here, not in the constructor, so undo returns to what was selected just
// before. Both lists are bare pointers that own nothing; they rely on creations and deletions
// putting the same instances back.
void CCmdSelect::execute(VInstances& selection)
{
    previous = selection;
    selection = next;
}

void CCmdSelect::undo(VInstances& selection)
{
    selection = previous;
}

// The tagged base constructor sets no text; the default one would report "Clear selection" first.
CCmdClone::CCmdClone() : CCmdSelect(TNoText{})
{
    setText("Clone");
}

CCmdClone::~CCmdClone()
{
    deleteAll(undone);
}

void CCmdClone::execute(VInstances& selection)
{
    if (undone.empty())
        makeClones(selection);
    else
        next = takeBack(manager, undone);
    previous = selection;
    selection = next;
}

// An original at x 10 with radius 2 gets its clone at x 12. Originals for which no instance can be
// made are skipped, so `next` may be shorter than the selection.
void CCmdClone::makeClones(const VInstances& originals)
{
    next.clear();
    for (CSpatialElem* original : originals) {
        TPoint position = original->get_position();
        position.x += original->get_radius();
        CSpatialElem* clone = manager ? manager->createInstance(original->get_core_name(), position) : nullptr;
        if (!clone)
            continue;
        clone->setHeightOffset(original->getHeightOffset());
        clone->set_rotation(rotationOf(*original));
        clone->setScale(original->getScale());
        clone->setFlipX(original->getFlipX());
        clone->setFlipZ(original->getFlipZ());
        next.push_back(clone);
    }
}

void CCmdClone::undo(VInstances& selection)
{
    // This has to come before `previous` is restored, or the originals would be taken out instead
    // of the clones.
    takeOut(manager, selection, undone);
    selection = previous;
}

CCmdDelete::CCmdDelete()
{
    setText("Delete Selection");
}

// An executed deletion still holds its instances, so they are destroyed only when the command is
// dropped; after an undo the list is empty.
CCmdDelete::~CCmdDelete()
{
    deleteAll(removed);
}

void CCmdDelete::execute(VInstances& selection)
{
    // `removed` is empty here even on a redo, since takeBack cleared it, so the copy overwrites no
    // held instance.
    removed = selection;
    if (manager)
        manager->removeInstances(selection);
    selection.clear();
    setText("Delete Selection of %d items", int(removed.size()));
}

void CCmdDelete::undo(VInstances& selection)
{
    selection = takeBack(manager, removed);
}
