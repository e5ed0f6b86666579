#pragma once
#include <string>
#include <utility>
#include <vector>

// Warnings that a reader would otherwise give for every element of a long
// file, each one a message box in the game: they are counted while the file
// is read and each text is reported once, when the reader is done, with its
// count: "... (1200 times)". Texts name the file or the definition, not the
// element, so that the elements' warnings add up.
class CWarningTally {
public:
    CWarningTally() = default;
    CWarningTally(const CWarningTally&) = delete;
    CWarningTally& operator=(const CWarningTally&) = delete;
    // What was not reported yet is reported now.
    ~CWarningTally() { report(); }

    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Each text counted since the last report, in the order they first came,
    // through logWarning; then they are forgotten.
    void report();

private:
    std::vector<std::pair<std::string, int>> counts;
};
