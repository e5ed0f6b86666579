#include "engine/Profiler/Profiler.h"

#include "engine/support/Log.h"

#include <algorithm>

CProfiler* CProfiler::instance()
{
    // Never destroyed: objects torn down at process exit (an engine kept in a
    // static, as the benchmarks keep one) still use it from their destructors,
    // whatever order the exit handlers run in.
    static CProfiler* const profiler = new CProfiler();
    return profiler;
}

void CProfiler::beginMark(const std::string& name)
{
    TMark& mark = marks[name];
    mark.total = 0.0f;
    mark.stopwatch.lap();
    addLap(name, mark);
}

void CProfiler::endMark(const std::string& name)
{
    auto found = marks.find(name);
    if (found == marks.end()) {
        logWarning("CProfiler: mark '%s' ended without a begin", name.c_str());
        return;
    }
    addLap(name, found->second);
}

void CProfiler::addLap(const std::string& name, TMark& mark)
{
    float increment = static_cast<float>(mark.stopwatch.lap());
    // Only a clock that ran backwards gives a negative lap; counting it would
    // make the total meaningless.
    if (increment < 0.0f) {
        logWarning("CProfiler: negative time increment for mark '%s'", name.c_str());
        return;
    }
    mark.total += increment;
}

float CProfiler::getMarkTime(const std::string& name) const
{
    auto found = marks.find(name);
    return found == marks.end() ? 0.0f : found->second.total;
}

void CProfiler::resetMark(const std::string& name)
{
    auto found = marks.find(name);
    if (found != marks.end())
        found->second.total = 0.0f;
}

void CProfiler::resetAllMarks()
{
    for (auto& entry : marks)
        entry.second.total = 0.0f;
}

void CProfiler::addSample(const std::string& name, float value)
{
    THistory& history = histories[name];
    history.data[history.next++] = value;
    if (history.next == HISTORY_SIZE) {
        history.max_value = *std::max_element(history.data.begin(), history.data.end());
        history.next = 0;
    }
}

bool CProfiler::getHistory(const std::string& name, const float** data, int* nsamples, float* max_value) const
{
    if (!data || !nsamples || !max_value) {
        logWarning("CProfiler: history '%s' asked for without somewhere to put it", name.c_str());
        return false;
    }
    auto found = histories.find(name);
    if (found == histories.end())
        return false;
    *data = found->second.data.data();
    *nsamples = HISTORY_SIZE;
    *max_value = found->second.max_value;
    return true;
}
