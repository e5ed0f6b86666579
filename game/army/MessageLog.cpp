#include "game/army/MessageLog.h"

#include "engine/render/DebugDraw.h"

CMessageLog::CMessageLog(int maxLines, float lineTime) : maxLines(maxLines), lineTime(lineTime) {}

void CMessageLog::addLine(const std::string& text)
{
    lines.push_back(text);
    timer = lineTime;
    if (int(lines.size()) > maxLines)
        lines.pop_front();
}

void CMessageLog::textCallback(const char* text, void* log)
{
    static_cast<CMessageLog*>(log)->addLine(text ? text : "");
}

void CMessageLog::update(float elapsed)
{
    timer -= elapsed;
    if (timer >= 0.0f)
        return;
    timer = lineTime;
    if (!lines.empty())
        lines.pop_front();
}

void CMessageLog::render(int x, int y) const
{
    for (const std::string& line : lines)
        y += drawText(x, y, 0xFFFFFFFFu, "%s", line.c_str());
}
