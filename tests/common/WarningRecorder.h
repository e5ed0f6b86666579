#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "engine/support/Log.h"

// Collects every text logWarning reports while it lives, so a test can check
// what was reported. One at a time: it owns the warning channel.
class CWarningRecorder {
public:
    CWarningRecorder()
    {
        texts().clear();
        notices().clear();
        setWarningHandler(&record, 0);
    }
    ~CWarningRecorder() { setWarningHandler(nullptr, 0); }
    CWarningRecorder(const CWarningRecorder&) = delete;
    CWarningRecorder& operator=(const CWarningRecorder&) = delete;

    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    const std::vector<std::string>& warnings() const { return texts(); }
    // The texts that came as notices (logNotice): the game only logs them.
    static std::vector<std::string>& notices()
    {
        static std::vector<std::string> recorded;
        return recorded;
    }
    const std::vector<std::string>& all() const { return texts(); }
    // Forgets the texts, also those the channel counts as repeated.
    void clear()
    {
        texts().clear();
        notices().clear();
        setWarningHandler(&record, 0);
    }
    // Whether some warning holds the text.
    bool any(const std::string& part) const
    {
        return std::any_of(texts().begin(), texts().end(),
                           [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }
    bool contains(const std::string& part) const { return any(part); }

private:
    static int record(const char* text, int)
    {
        texts().push_back(text);
        if (isLogOnlyReport())
            notices().push_back(text);
        return 0;
    }
};

using WarningRecorder = CWarningRecorder;
using CWarningLog = CWarningRecorder;
