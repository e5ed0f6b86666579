#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// The rolling log of information lines the playing state shows at the top
// left of the screen. Every new line restarts the timer, so a steady stream
// keeps all its lines; once the stream stops, the oldest line drops out each
// time the timer runs out.
class CMessageLog {
public:
    CMessageLog(int maxLines, float lineTime);
    virtual ~CMessageLog() = default;

    // Appends the line; past the maximum, the oldest line goes at once.
    void addLine(const std::string& text);
    // The channel handler form (setUserInfoHandler, setNetworkLogHandler);
    // `log` is the CMessageLog.
    static void textCallback(const char* text, void* log);
    // Runs the timer down by the game time elapsed.
    void update(float elapsed);
    // One drawn row of the log and where it goes.
    struct TRow {
        std::string text;
        RECT place;
    };
    // Oldest line first, from the area's top downwards; a line wider than
    // the area goes on in the rows below, and when the rows outgrow the area
    // the oldest give way.
    std::vector<TRow> layOut(const RECT& area) const;
    // The rows laid out in the area, in opaque white.
    void render(const RECT& area) const;

    const std::deque<std::string>& getLines() const { return lines; }

private:
    std::deque<std::string> lines;
    float timer = 0.0f;
    int maxLines;
    float lineTime;
};
