/*
 * Passes layout, drawing, updates and input from a container down to its children. Two pointers
 * steer the input: hotChild, set by mouseMove or focusControl, receives clicks, while focusChild,
 * usually the last child to accept a key, is offered keys first. The container owns its children,
 * but clearing only sets them aside until deleteRemovedChildren runs, so a child whose own handler
 * clears the list is not destroyed while still running.
 */
#include "ui/Container.h"

#include <algorithm>

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedControlFade.h"

namespace UI {

CContainer::~CContainer()
{
    // Moves the current children to the removed ones, so that the next call deletes both groups.
    clearChildren();
    deleteRemovedChildren();
}

void CContainer::setAlpha(float alpha)
{
    // A hidden or disabled container leaves its own alpha and that of its children as they were.
    if (!isEnabled() || !isVisible())
        return;
    CControl::setAlpha(alpha);
    for (CControl* child : children)
        child->setAlpha(alpha);
}

void CContainer::onInput(int input, CScreen& screen)
{
    if (!isEnabled() || !isVisible())
        return;
    // The wheel acts on this container even when the pointer is over a child; it is not passed
    // down from here.
    if (input == INPUT_WHEEL_UP || input == INPUT_WHEEL_DOWN) {
        onScroll(input);
        return;
    }
    // The focused child learns of a click that is not its own before that click is delivered, even
    // when no child is hot. It stays focusChild; onKey decides when it loses that place.
    if (input == INPUT_CLICK && focusChild && focusChild != hotChild)
        focusChild->onClickElsewhere();
    // An interactive container hot over none of its children is clicked as
    // a plain control.
    if (hotChild == this)
        CControl::onInput(input, screen);
    else if (hotChild)
        hotChild->onInput(input, screen);
}

void CContainer::setDesignRect(const TUIRect& value)
{
    CControl::setDesignRect(value);
    // Child rectangles are derived from this one, so they are computed again once the base class
    // has taken the new value.
    layout();
}

void CContainer::render(CUIRenderer& renderer)
{
    // Drawn first, so that it lies beneath, and before the visibility test, so that it appears
    // even while this container is hidden.
    if (coveredContainer)
        coveredContainer->render(renderer);
    if (!isVisible())
        return;
    for (CControl* child : children)
        child->render(renderer);
    CControl::render(renderer);
}

void CContainer::update(float elapsed)
{
    if (coveredContainer)
        coveredContainer->update(elapsed);
    if (!isVisible())
        return;
    CControl::update(elapsed);
    for (CControl* child : children) {
        child->update(elapsed);
        // Set after the child's update, which therefore works with the flag of the frame before; a
        // checkbox picks its highlighted picture one update after it became hot.
        child->setMouseOver(child == hotChild);
    }
}

bool CContainer::mouseMove(float x, float y, CScreen& screen)
{
    if (!isEnabled() || !isVisible())
        return false;
    // A child that captures the mouse stays hot wherever the pointer goes, and its siblings are
    // not asked.
    if (hotChild && hotChild != this && hotChild->capturesMouse()) {
        hotChild->mouseMove(x, y, screen);
        return true;
    }
    const bool inside = CControl::mouseMove(x, y, screen);
    // The first child to answer becomes hot, so where children overlap the earlier one in the list
    // wins.
    for (CControl* child : children) {
        if (child->mouseMove(x, y, screen)) {
            hotChild = child;
            return true;
        }
    }
    // With no child hit, the container is hot itself, which onInput takes as a click on a plain
    // control.
    hotChild = inside ? this : nullptr;
    return inside;
}

void CContainer::loadResources()
{
    for (CControl* child : children)
        child->loadResources();
    CControl::loadResources();
}

void CContainer::unloadResources()
{
    for (CControl* child : children)
        child->unloadResources();
    CControl::unloadResources();
}

TUIRect CContainer::computeChildRect(size_t index, const CControl& child) const
{
    (void)index;
    const TUIRect& own = getRect();
    const TUIRect& design = child.getDesignRect();
    // Design values are percentages of this rectangle: with own x 0.2 and width 0.5, a design x of
    // 10 and width of 40 give x 0.25 and width 0.2.
    return TUIRect{own.x + 0.01f * design.x * own.width, own.y + 0.01f * design.y * own.height,
                   0.01f * design.width * own.width, 0.01f * design.height * own.height};
}

void CContainer::layout()
{
    const size_t count = children.size();
    for (size_t i = 0; i < count; ++i) {
        // The index handed to computeChildRect is the place in the layout, not in the list: with
        // three children in descending order, place 0 goes to child 2. This class ignores the
        // index.
        CControl* child = children[orderAscending ? i : count - 1 - i];
        child->setLayoutRect(computeChildRect(i, *child));
    }
}

void CContainer::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    align = attributes.getInt("align", 0);
    orderAscending = attributes.getBool("order_asc", true);
}

void CContainer::save()
{
    CControl::save();
    for (CControl* child : children)
        child->save();
}

void CContainer::show()
{
    CControl::show();
    layout();
    for (CControl* child : children) {
        // A negative duration marks a child without a timed effect; 0 is a valid duration.
        if (child->getDuration() >= 0.0f)
            startTimedEffect(*child);
        child->show();
    }
}

// Made before the child's own show, so that "fade_out" has set the child
// visible and transparent by the time show hides it again.
void CContainer::startTimedEffect(CControl& child)
{
    CGame* game = CGame::instance();
    CSequencer* sequencer = game ? game->getSequencer() : nullptr;
    if (!sequencer)
        return;
    // Duration 0 stands for the variation time alone: with a variation time of 0.5 the action
    // lasts 0.5.
    const float duration = child.getDuration() == 0.0f ? child.getVariationTime() : child.getDuration();
    sequencer->addAction(new CTimedControlFade(&child, child.getVariationTime(), child.getEffect()), duration,
                         child.getTimeIn());
}

void CContainer::hide()
{
    if (!isVisible())
        return;
    for (CControl* child : children)
        child->hide();
}

bool CContainer::onKey(int key, CScreen& screen)
{
    if (!isEnabled() || !isVisible())
        return false;
    // A shortcut of 0 or below never matches. The click goes to the container itself and does not
    // use up the key, which the children are still offered.
    if (key >= 1 && key == getShortcut())
        CControl::onInput(INPUT_CLICK, screen);
    // The focused child has first claim on the key. If it declines it loses the focus, which
    // passes to the first child in the loop below that accepts the key.
    if (focusChild) {
        if (focusChild->onKey(key, screen))
            return true;
        focusChild = nullptr;
    }
    for (CControl* child : children) {
        if (child != focusChild && child->onKey(key, screen)) {
            focusChild = child;
            return true;
        }
    }
    return false;
}

void CContainer::writeStatus(std::ostream& stream)
{
    for (CControl* child : children)
        child->writeStatus(stream);
}

void CContainer::startLevel()
{
    for (CControl* child : children)
        child->startLevel();
}

void CContainer::addChild(CControl* child)
{
    // Timed children without a start time run one after another: from timeline 0, durations 2 and
    // 3 start at 0 and 2 and leave the timeline at 5. A child with its own start time still moves
    // the timeline on by its duration.
    if (child->getDuration() >= 0.0f) {
        if (child->getTimeIn() < 0.0f)
            child->setTimeIn(timeline);
        timeline += child->getDuration();
    }
    child->setParent(this);
    children.push_back(child);
}

// Takes the child out without deleting it, so ownership passes to the caller. Both pointers are
// cleared because input would otherwise still reach it. A child not in the list is left untouched.
void CContainer::removeChild(CControl* child)
{
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    children.erase(found);
    if (hotChild == child)
        hotChild = nullptr;
    if (focusChild == child)
        focusChild = nullptr;
    child->setParent(nullptr);
}

void CContainer::clearChildren()
{
    // Only set aside here; deleteRemovedChildren frees them. Unlike in removeChild, their parent
    // pointer is not reset.
    removedChildren.insert(removedChildren.end(), children.begin(), children.end());
    children.clear();
    hotChild = nullptr;
    focusChild = nullptr;
}

// Lists and other inner containers clear their own rows: the screen's call
// for its top container reaches them too.
void CContainer::deleteRemovedChildren()
{
    for (CControl* child : removedChildren)
        delete child;
    removedChildren.clear();
    for (CControl* child : children)
        if (child->isContainer())
            static_cast<CContainer*>(child)->deleteRemovedChildren();
}

CControl* CContainer::findControl(const std::string& name)
{
    // The search goes depth first: the container's own name wins, then the first match in list
    // order.
    if (getName() == name)
        return this;
    for (CControl* child : children) {
        CControl* found = child->isContainer() ? static_cast<CContainer*>(child)->findControl(name)
                                               : (child->getName() == name ? child : nullptr);
        if (found)
            return found;
    }
    return nullptr;
}

bool CContainer::focusControl(const std::string& name)
{
    if (getName() == name) {
        // Naming the container itself makes its first child hot, or none if it is empty.
        hotChild = children.empty() ? nullptr : children.front();
        return true;
    }
    for (CControl* child : children) {
        const bool found = child->isContainer() ? static_cast<CContainer*>(child)->focusControl(name)
                                                : child->getName() == name;
        if (!found)
            continue;
        // Each container on the way down makes the child leading to the target hot, so that
        // onInput can follow the chain to the named control.
        hotChild = child;
        child->setFocus();
        // A text box also gets the keys at once; other kinds become focusChild when their onKey
        // accepts one.
        if (child->getKindName() == "textbox")
            focusChild = child;
        return true;
    }
    return false;
}

} // namespace UI
