#include "game/script/Sequencer.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"

namespace {

const char* const kSpaceNames[CTimedAction::SPACE_COUNT] = {"World", "PostFX", "Screen", "PreRender", "Backbuffer"};

bool isSpace(int space)
{
    return space >= 0 && space < CTimedAction::SPACE_COUNT;
}

} // namespace

CSequencer::~CSequencer()
{
    for (VActions& list : spaces)
        list.clear();
    retired.clear();
}

CTimedAction* CSequencer::addAction(CTimedAction* action, float duration, float delay)
{
    if (!action)
        return nullptr;
    if (action->attached) {
        // Its owner deletes it; a second owner would delete it again.
        logWarning("CSequencer: the timed action is attached already");
        return nullptr;
    }
    action->attached = true;
    action->duration = duration;
    action->startTime = currentTime + delay;
    spaces[action->space].emplace_back(action);
    return action;
}

CTimedAction* CSequencer::addAction(std::unique_ptr<CTimedAction> action, float duration, float delay)
{
    CTimedAction* added = addAction(action.get(), duration, delay);
    // Attached now or before: either way a sequencer owns it.
    if (action && action->isAttached())
        action.release();
    return added;
}

void CSequencer::update(float dt)
{
    currentTime += dt;
    beginWalk();
    for (VActions& list : spaces) {
        // By index: actions added meanwhile are appended and reached too.
        for (size_t index = 0; index < list.size(); ++index)
            updateAction(list, index, dt);
    }
    endWalk();
}

void CSequencer::updateAction(VActions& list, size_t index, float dt)
{
    CTimedAction* action = list[index].get();
    if (!action || currentTime < action->startTime)
        return;
    if (!action->started) {
        action->started = true;
        action->onStart();
        // onStart may have removed the action.
        if (list[index].get() != action)
            return;
        action->elapsed += currentTime - action->startTime;
    } else {
        action->elapsed += dt;
    }
    if (action->elapsed > action->duration)
        action->elapsed = action->duration;

    const bool finished = action->update(dt);
    if (list[index].get() != action)
        return;
    const bool timeIsUp = !action->isEndless() && action->startTime + action->duration < currentTime;
    if (finished || timeIsUp)
        endAction(list[index]);
}

void CSequencer::render(TRenderContext& context, int space)
{
    if (!isSpace(space))
        return;
    beginWalk();
    // Rendering removes nothing, so the actions stay while they are listed;
    // the list is taken out of the member while in use, in case a render
    // renders this sequencer again.
    std::vector<CTimedAction*> alone;
    alone.swap(drawnAlone);
    alone.clear();
    VActions& list = spaces[space];
    for (size_t index = 0; index < list.size(); ++index) {
        CTimedAction* action = list[index].get();
        if (action && action->startTime <= currentTime && !(gatheringMeshes && action->gather(context, gathered)))
            alone.push_back(action);
    }
    gathered.draw(context);
    for (CTimedAction* action : alone)
        action->render(context);
    alone.swap(drawnAlone);
    endWalk();
}

void CSequencer::removeActionsMatching(int code, int value)
{
    beginWalk();
    for (VActions& list : spaces) {
        for (size_t index = 0; index < list.size(); ++index) {
            CTimedAction* action = list[index].get();
            if (action && action->matches(code, value) && list[index].get() == action)
                endAction(list[index]);
        }
    }
    endWalk();
}

void CSequencer::clear()
{
    // A walk of its own: the actions' destructors run once the lists are
    // consistent again.
    beginWalk();
    for (VActions& list : spaces)
        for (std::unique_ptr<CTimedAction>& slot : list)
            if (slot)
                retire(std::move(slot));
    endWalk();
}

void CSequencer::endAction(std::unique_ptr<CTimedAction>& slot)
{
    // Out of its list first, so that nothing its end runs can end it again.
    std::unique_ptr<CTimedAction> action = std::move(slot);
    action->onEnd();
    retire(std::move(action));
}

void CSequencer::retire(std::unique_ptr<CTimedAction> action)
{
    if (walkDepth > 0)
        retired.push_back(std::move(action));
}

void CSequencer::endWalk()
{
    if (--walkDepth > 0)
        return;
    for (VActions& list : spaces)
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // Deleting may run destructors that touch the sequencer: swap first.
    VActions dead;
    dead.swap(retired);
}

size_t CSequencer::getActionCount(int space) const
{
    if (!isSpace(space))
        return 0;
    const VActions& list = spaces[space];
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const auto& slot) { return slot != nullptr; }));
}

size_t CSequencer::getActionCount() const
{
    size_t count = 0;
    for (int space = 0; space < CTimedAction::SPACE_COUNT; ++space)
        count += getActionCount(space);
    return count;
}

const char* CSequencer::getSpaceName(int space)
{
    return isSpace(space) ? kSpaceNames[space] : "";
}

bool CSequencer::writeAction(std::ostream& out, const CTimedAction& action) const
{
    // Not started yet: the whole duration after what is left of the delay.
    // The delay is measured from the start itself, so that an action starting
    // now writes no rounding residue as its delay.
    float delay = action.startTime - currentTime;
    float remaining = action.duration;
    if (delay <= 0.0f) {
        delay = 0.0f;
        remaining = action.startTime + action.duration - currentTime;
    }
    if (action.isEndless())
        remaining = 0.0f;

    std::ostringstream constructor;
    if (!action.writeLua(constructor))
        return false;
    out << "if true then\n"
        << constructor.str() << ":attach( " << floatToText(remaining) << ", " << floatToText(delay) << " );\n"
        << "end\n";
    return true;
}

void CSequencer::writeSpace(std::ostream& out, int space) const
{
    if (!isSpace(space))
        return;
    for (const std::unique_ptr<CTimedAction>& action : spaces[space])
        if (action)
            writeAction(out, *action);
}

void CSequencer::writeStatus(std::ostream& out) const
{
    // The code is the text of an XML element: a '<' in a saved statement must
    // not end it.
    std::ostringstream code;
    for (int space = 0; space < CTimedAction::SPACE_COUNT; ++space)
        writeSpace(code, space);
    out << "<sequencer_status>\n"
        << "<lua_code>\n"
        << escapeElementText(code.str())
        << "</lua_code>\n"
        << "</sequencer_status>\n";
}
