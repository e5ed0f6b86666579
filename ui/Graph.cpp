/*
 * Draws a profiler series as a line inside a frame, with a label giving its name and scale. On
 * each render the samples are fetched by graphName, the scale and label text are renewed if the
 * largest sample changed, and then plot and the label draw.
 */
#include "ui/Graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/Profiler/Profiler.h"
#include "engine/support/XMLAttributes.h"
#include "ui/UIRenderer.h"

namespace UI {

void CGraph::readAttributes(const CXMLAttributes& attributes)
{
    CLabel::readAttributes(attributes);
    graphName = attributes.getString("graph", "");
    setValue(graphName);
}

void CGraph::send_msg(const std::string& message)
{
    CLabel::send_msg(message);
    graphName = message;
}

// A series whose largest sample is not positive (a negative maximum, or one
// that is not a number) has no power of two above it: it is drawn as one of
// maximum 1.
float CGraph::scaleFor(float largest)
{
    // Written as a negation so that NaN, which fails every comparison, is caught too.
    if (!(largest > 0.0f && std::isfinite(largest)))
        largest = 1.0f;
    // For 5 the logarithm is about 2.32, cut to 2, and the result is 2^3 = 8. An exact 1 gives 2,
    // so the peak stays below the top of the frame.
    const int exponent = int(std::log(largest) / std::log(2.0f));
    return std::pow(2.0f, float(exponent + 1));
}

void CGraph::render(CUIRenderer& renderer)
{
    const float* samples = nullptr;
    int count = 0;
    float largest = 0.0f;
    if (graphName.empty() || !CProfiler::instance()->getHistory(graphName, &samples, &count, &largest))
        return;
    count = std::min(count, kMaxSamples);
    if (largest == 0.0f)
        largest = 1.0f;
    if (largest != lastMax) {
        scale = scaleFor(largest);
        lastMax = largest;
        char text[32];
        std::snprintf(text, sizeof(text), " %1.3f", scale);
        // Calls the base class on purpose: this class's own send_msg would make the name with its
        // scale the new graphName, and the next lookup would use it.
        CLabel::send_msg(graphName + text);
    }
    plot(renderer, samples, count);
    CLabel::render(renderer);
}

// The plot rises from the control's top-left corner.
void CGraph::plot(CUIRenderer& renderer, const float* samples, int count) const
{
    const float left = getRect().x, base = getRect().y;
    renderer.drawLineStrip({{left, base},
                            {left + graphWidth, base},
                            {left + graphWidth, base - graphHeight},
                            {left, base - graphHeight},
                            {left, base}},
                           kFrameColour);
    // A line needs two points; with fewer only the frame is drawn.
    if (count < 2)
        return;
    // With 100 samples and a width of 0.2 the step is 0.002, so the last point lies one step short
    // of the right side. At scale 8 and height 0.1 a sample of 5 rises 0.0625.
    const float xs = graphWidth / float(count), ys = graphHeight / scale;
    std::vector<TUIPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[size_t(i)] = TUIPoint{left + float(i) * xs, base - samples[i] * ys};
    renderer.drawLineStrip(points, CUIRenderer::toDrawColour(getColour()));
}

} // namespace UI
