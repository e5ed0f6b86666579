#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/Engine.h"

// Installs itself as the engine's progress observer and keeps what it is told.
class RecordingObserver : public CEngine::CProgressObserver {
public:
    void step(const std::string& text) override { steps.push_back(text); }
    void progress(int done, int total) override { counts.emplace_back(done, total); }

    std::vector<std::string> steps;
    std::vector<std::pair<int, int>> counts;
};
