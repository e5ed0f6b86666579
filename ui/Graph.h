#pragma once
#include <string>

#include "ui/Label.h"

namespace UI {

// A line graph of one of the profiler's sample series, for performance
// screens: a grey frame of the plot's size standing on the control's top-left
// corner, the samples in the control's colour scaled so that the top of the
// frame is the power of two above the series' largest sample, and the label
// reading the series' name and that scale. A series the profiler does not
// keep draws nothing at all.
class CGraph : public CLabel {
public:
    // Samples plotted at most.
    static constexpr int kMaxSamples = 512;
    static constexpr D3DCOLOR kFrameColour = 0xFF7F7F7Fu;

    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void render(CUIRenderer& renderer) override;

    // The value at the top of a plot whose largest sample is `largest`.
    static float scaleFor(float largest);

    const std::string& getGraphName() const { return graphName; }
    float getScale() const { return scale; }
    float getGraphWidth() const { return graphWidth; }
    float getGraphHeight() const { return graphHeight; }

private:
    void plot(CUIRenderer& renderer, const float* samples, int count) const;

    std::string graphName;
    float lastMax = -1.0f;
    float scale = 1.0f;
    // In fractions of the screen.
    float graphWidth = 0.2f;
    float graphHeight = 0.1f;
};

} // namespace UI
