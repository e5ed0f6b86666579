/*
 * Collects one thread's warnings in the outermost live gathering, reached through a per-thread
 * pointer, and shows them as boxes from its destructor.
 */
#include "engine/app/WarningGathering.h"

#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "platform/MessageBox.h"

thread_local CWarningGathering* CWarningGathering::current = nullptr;

CWarningGathering::CWarningGathering() : outermost(current == nullptr)
{
    if (outermost)
        current = this;
}

CWarningGathering::~CWarningGathering()
{
    // A nested gathering has nothing to show, since gather() fills the outermost.
    if (!outermost)
        return;
    // The repeats of the last second count in their boxes, not after them.
    flushWarningRepeats();
    // Cleared after the flush, which may still gather, and before the boxes, so no new warning
    // grows the list being walked.
    current = nullptr;
    const CGameApplication* app = CGameApplication::instance();
    for (const TWarningCount& warning : warnings)
        platform::messageBox(app ? app->getWindow() : nullptr, warning.boxText(), kWarningCaption, MB_OK);
}

bool CWarningGathering::gather(const std::string& line)
{
    if (!current)
        return false;
    const TWarningCount counted = TWarningCount::fromLine(line);
    if (!countKnownWarning(current->warnings, counted))
        current->warnings.push_back(counted);
    return true;
}
