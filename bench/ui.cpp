// A screen of 200 controls of the kinds menus are made of (pictures, buttons,
// labels, check boxes, sliders, progress bars, text boxes and a list),
// updated and drawn as a screen state draws it, in the running game at
// 1024 x 768 on the offscreen driver: the time of the update and the draw
// (manual time, the rest of the frame left out) and the device draw calls
// per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "platform/Direct3DDevice9.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kColumns = 10;
constexpr int kRows = 20;

constexpr int kKinds = 8;

// One control of the kind (0 to 7), by its place in the grid: the cell, or
// the check box's box at the cell's left. The controls overlap neither one
// another nor themselves, as in a menu.
std::string controlOf(int kind, int index, const std::string& place, const std::string& boxPlace)
{
    const std::string name = " name=\"c" + std::to_string(index) + "\" " + place;
    switch (kind) {
    case 0:
        return "<img" + name + " src=\"data/ui/default/button_generic.tga\"/>";
    case 1:
        // A button shows the text of its name's id: "Play".
        return "<button name=\"play\" " + place + "/>";
    case 2:
        return "<label" + name + " autowidth=\"0\" value=\"Label " + std::to_string(index) + "\"/>";
    case 3:
        // The box alone is the control's rectangle; its caption follows it
        // within the cell.
        return "<checkbox name=\"c" + std::to_string(index) + "\" " + boxPlace + " text=\"Check\"/>";
    case 4:
        return "<slider" + name + " min_value=\"0\" max_value=\"10\"/>";
    case 5:
        return "<progress_bar" + name + " value=\"40\"/>";
    case 6:
        return "<textbox" + name + " value=\"text\"/>";
    default:
        // A border a quarter of the frame's height: the default one, 4 percent
        // of the screen's width, is more than half of this frame.
        return "<frame" + name + " frame_size=\"1\" title=\"Frame\"/>";
    }
}

// The kinds in turn, or the one kind only.
std::string benchScreen(int onlyKind)
{
    std::string file = "<ui><screen name=\"bench" + std::to_string(onlyKind) + "\"><font name=\"default\" size=\"0.5\" color=\"1 1 1 1\">";
    for (int index = 0; index < kColumns * kRows; ++index) {
        const int column = index % kColumns;
        const int row = index / kColumns;
        const int kind = onlyKind < 0 ? index % kKinds : onlyKind;
        const std::string corner = "left=\"" + std::to_string(column * 10) + "\" top=\"" + std::to_string(row * 5) + "\"";
        file += controlOf(kind, index, corner + " width=\"9\" height=\"4.5\"", corner + " width=\"2\" height=\"4.5\"");
    }
    return file + "</font></screen></ui>";
}

// Updates and draws the screen in its frame, timing only that.
class CUIBenchState : public CGameState {
public:
    explicit CUIBenchState(UI::CScreen& screen) : screen(screen) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        clearTargetAndDepth(0xFF203040);
        platform::Direct3DDevice9* device = context.device;
        const UINT64 drawsBefore = device->drawCallCount();
        const auto start = std::chrono::steady_clock::now();
        UI::CContainer& root = *screen.getRoot();
        root.update(kFrame);
        COrthoCamera camera;
        camera.begin(context);
        setRenderMode(context, 2);
        UI::CUIRenderer renderer(context);
        renderer.begin();
        root.render(renderer);
        renderer.end();
        setRenderMode(context, 0);
        camera.end(context);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        draws = device->drawCallCount() - drawsBefore;
    }
    int getKind() const override { return 94; }
    const char* getName() const override { return "ui benchmark"; }

    double seconds = 0.0;
    UINT64 draws = 0;

private:
    UI::CScreen& screen;
};

void uiScreen(benchmark::State& state)
{
    CAppHarness& harness = startSceneGame([](CAppHarness&) {});
    if (!sceneGameRuns(harness)) {
        state.SkipWithError("the game did not start at the benchmark's size");
        return;
    }
    ScreenManager& screens = *CEngine::instance()->getScreens();
    const std::string name = "bench" + std::to_string(state.range(0));
    // The benchmark library may run the function more than once.
    if (!screens.hasScreen(name)) {
        std::istringstream file(benchScreen(int(state.range(0))));
        screens.loadScreens(file, name + ".xml");
    }
    UI::CScreen screen(screens.getScreenDefinition(name), nullptr);
    screen.getRoot()->setLayoutRect(UI::TUIRect{});
    screen.getRoot()->loadResources();
    screen.getRoot()->show();
    auto* drawing = new CUIBenchState(screen);
    CGame::instance()->getStateStack().push(drawing);
    harness.runFrames(2);
    UINT64 draws = 0;
    int frames = 0;
    for (auto _ : state) {
        frames += harness.runFrames(1);
        state.SetIterationTime(drawing->seconds);
        draws += drawing->draws;
    }
    CGame::instance()->getStateStack().pop();
    harness.runFrames(1);
    screen.getRoot()->unloadResources();
    state.counters["controls"] = double(screen.getRoot()->getChildren().size());
    state.counters["draw_calls_per_frame"] = frames ? double(draws) / frames : 0.0;
}

} // namespace

// -1: the mix of kinds; 0 to 7: one kind only (picture, button, label, check
// box, slider, progress bar, text box, frame), to see which one costs.
BENCHMARK(uiScreen)->DenseRange(-1, kKinds - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
