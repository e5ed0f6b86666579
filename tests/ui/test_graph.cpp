// The profiler graph: its scale, the power of two above the series' largest
// sample, in its label, and the frame and the samples drawn through the
// device rising from the control's top-left corner.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/Profiler/Profiler.h"
#include "ui/Graph.h"
#include "UIDeviceFixture.h"

namespace {

class UIGraph : public UIDeviceFixture {
protected:
    // A full pass over the series' ring of one value, so that the value is
    // its largest.
    static void fillSeries(const std::string& name, float value)
    {
        for (int i = 0; i < CProfiler::HISTORY_SIZE; ++i)
            CProfiler::instance()->addSample(name, value);
    }
};

TEST_F(UIGraph, TheScaleIsThePowerOfTwoAboveTheLargestSample)
{
    const struct {
        float largest, scale;
    } cases[] = {{0.3f, 1.0f}, {0.6f, 2.0f}, {1.0f, 2.0f}, {5.0f, 8.0f}, {8.0f, 16.0f}, {100.0f, 128.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(UI::CGraph::scaleFor(c.largest), c.scale) << c.largest;
}

// A series whose samples are all below zero, or not numbers, is scaled as
// one whose largest sample is 1.
TEST_F(UIGraph, ALargestSampleThatIsNotPositiveScalesAsOne)
{
    for (const float largest : {-5.0f, -0.25f, std::nanf(""), INFINITY, -INFINITY})
        EXPECT_FLOAT_EQ(UI::CGraph::scaleFor(largest), 2.0f) << largest;
}

TEST_F(UIGraph, TheSamplesAreDrawnInTheControlsColourOverItsCornerWithTheScaleInTheLabel)
{
    fillSeries("ui graph test", 2.0f);
    showScreen("<ui><screen name=\"s\"><graph name=\"g\" graph=\"ui graph test\" left=\"25\" top=\"75\" "
               "width=\"50\" height=\"20\" color=\"0 1 0 1\"/></screen></ui>");
    auto& graph = control<UI::CGraph>("g");
    EXPECT_EQ(graph.get_value(), "ui graph test");
    draw();
    EXPECT_FLOAT_EQ(graph.getScale(), 4.0f);
    EXPECT_EQ(graph.get_value(), "ui graph test 4.000");
    const std::vector<uint32_t> pixels = frame();
    // On the 64 x 48 target the plot runs from x 16 to 29 and from row 36
    // up to row 31; 2 of 4 stands at row 33.6, drawn on row 34.
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {20, 34, kGreen, "the samples"},           {20, 36, 0xFF7F7F7Fu, "the frame's bottom"},
        {20, 31, 0xFF7F7F7Fu, "the frame's top"},  {16, 32, 0xFF7F7F7Fu, "the frame's left side"},
        {20, 28, kBackground, "above the plot"},   {20, 35, kBackground, "below the samples"},
        {36, 34, kBackground, "right of the plot"}, {20, 32, kBackground, "inside the frame"},
    };
    for (const auto& p : probes)
        EXPECT_EQ(pixels[size_t(p.y * 64 + p.x)], p.colour) << p.what;

    graph.send_msg("ui graph missing");
    EXPECT_EQ(draw(), 0) << "a series the profiler does not keep draws nothing, not even the label";
}

} // namespace
