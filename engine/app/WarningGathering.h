#pragma once
#include <string>
#include <vector>

#include "engine/support/WarningCount.h"

// While one lives (a level loads), the game's warnings wait instead of each
// stopping the load with a box: a text is gathered once with its count, the
// counts the log holds back included, and when the gathering ends each text
// is one box with its count. A level with hundreds of objects of one fault is
// one box per fault, as the editor shows it. Gatherings nest, per thread (as
// CNetworkReportScope): the outermost one gathers; another thread's warnings
// (the video decoder's) are boxes as before.
class CWarningGathering {
public:
    CWarningGathering();
    ~CWarningGathering();
    CWarningGathering(const CWarningGathering&) = delete;
    CWarningGathering& operator=(const CWarningGathering&) = delete;

    // The game's warning handler hands a line to the gathering that lives;
    // false when none does.
    static bool gather(const std::string& line);

private:
    static thread_local CWarningGathering* current;
    const bool outermost;
    std::vector<TWarningCount> warnings;
};
