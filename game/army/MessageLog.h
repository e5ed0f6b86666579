#pragma once
#include <deque>
#include <string>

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
    // Oldest line first, from (x, y) downwards, in opaque white.
    void render(int x, int y) const;

    const std::deque<std::string>& getLines() const { return lines; }

private:
    std::deque<std::string> lines;
    float timer = 0.0f;
    int maxLines;
    float lineTime;
};
