/*
 * Gives sequencer tests an action that logs what is done to it, then lets the test react through
 * optional callbacks or preset flags.
 */
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/math/FloatText.h"
#include "game/timed/TimedAction.h"

// A timed action that writes what happens to it into a shared journal, and
// whose reactions a test can script.
class CProbeAction : public CTimedAction {
public:
    using VJournal = std::vector<std::string>;

    CProbeAction(VJournal& journal, std::string name, int space = SPACE_WORLD)
        : CTimedAction(space), journal(journal), name(std::move(name))
    {
    }
    ~CProbeAction() override { journal.push_back("delete " + name); }

    bool isEndless() const override { return endless; }
    void onStart() override
    {
        journal.push_back("start " + name);
        if (whenStarted)
            whenStarted();
    }
    void onEnd() override
    {
        journal.push_back("end " + name);
        if (whenEnded)
            whenEnded();
    }
    bool update(float) override
    {
        // Logged before the callback runs, so whatever the callback causes appears after this
        // line. The number is the action's own elapsed time, not the step passed in.
        journal.push_back("update " + name + " " + floatToText(getElapsed()));
        // A callback, when set, decides alone whether the action is over; finishes is then
        // ignored.
        return whenUpdated ? whenUpdated() : finishes;
    }
    void render(TRenderContext&) override { journal.push_back("render " + name); }
    bool writeLua(std::ostream& out) const override
    {
        if (!saved)
            return false;
        out << "probe( \"" << name << "\" )";
        return true;
    }
    bool matches(int code, int value) override { return code == matchCode && value == matchValue; }

    // A reference, so the journal must outlive the action, whose destructor still writes to it.
    VJournal& journal;
    std::string name;
    bool endless = false;
    bool finishes = false;
    bool saved = true;
    // Unless a test sets both match fields, only a removal asking for -100 and -100 would take
    // this action.
    int matchCode = -100;
    int matchValue = -100;
    std::function<void()> whenStarted;
    std::function<bool()> whenUpdated;
    std::function<void()> whenEnded;
};
