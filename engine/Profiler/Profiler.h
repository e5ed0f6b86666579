#pragma once
#include "engine/support/Timer.h"

#include <map>
#include <string>
#include <vector>

// Times named stretches of the frame and keeps short histories of per-frame
// values for the on-screen graphs. One per process, reached through `instance`.
//
// Code brackets a stretch with beginMark/endMark under a fixed name ("Present",
// "Update", "Render", ...). A begin restarts the mark's total from 0; each end
// adds the time since the previous begin or end, so a mark ended several times
// after one begin totals the time from the begin to its last end. Totals stay
// until the next begin or reset. Main thread only.
class CProfiler {
public:
    // Slots of every history ring.
    static constexpr int HISTORY_SIZE = 256;

    // Created on first use and never destroyed, so that it outlives every
    // object torn down at process exit.
    static CProfiler* instance();

    virtual ~CProfiler() = default;

    void beginMark(const std::string& name);
    // An end without a begin is reported and ignored.
    void endMark(const std::string& name);
    // Seconds; 0 for a mark never begun (which is not created by asking).
    float getMarkTime(const std::string& name) const;
    void resetMark(const std::string& name);
    void resetAllMarks();

    // Appends to the named history, creating it (all zeros) on first use.
    void addSample(const std::string& name, float value);
    // Points `data` at the HISTORY_SIZE samples in slot order (not time order)
    // and gives the largest sample of the last complete pass over the ring.
    // False, touching nothing, when the history does not exist or an out-pointer
    // is null.
    bool getHistory(const std::string& name, const float** data, int* nsamples, float* max_value) const;

private:
    struct TMark {
        CTimer stopwatch;
        float total = 0.0f;
    };
    struct THistory {
        std::vector<float> data = std::vector<float>(HISTORY_SIZE, 0.0f);
        int next = 0;
        // 0 until the first pass over the ring completes.
        float max_value = 0.0f;
    };

    void addLap(const std::string& name, TMark& mark);

    std::map<std::string, TMark> marks;
    std::map<std::string, THistory> histories;
};
