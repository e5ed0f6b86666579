#include "game/army/MessageLog.h"

#include <algorithm>
#include <vector>

#include "engine/render/DebugDraw.h"
#include "ui/TextWrap.h"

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

std::vector<CMessageLog::TRow> CMessageLog::layOut(const RECT& area) const
{
    const auto measure = [](const std::string& text) { return float(measureText(text).width()); };
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        for (const UI::TTextRow& row : UI::wrapText(line, float(area.width()), measure))
            texts.push_back(row.text);
    const int rowHeight = std::max(1, int(measureText("Ag").height()));
    const size_t fitting = size_t(std::max(0, area.height() / rowHeight));
    const size_t first = texts.size() > fitting ? texts.size() - fitting : 0;
    std::vector<TRow> rows;
    int y = area.top;
    for (size_t i = first; i < texts.size(); ++i, y += rowHeight) {
        const RECT size = measureText(texts[i]);
        rows.push_back({texts[i], RECT{area.left, y, area.left + size.width(), y + rowHeight}});
    }
    return rows;
}

void CMessageLog::render(const RECT& area) const
{
    for (const TRow& row : layOut(area))
        drawText(row.place.left, row.place.top, 0xFFFFFFFFu, "%s", row.text.c_str());
}
