#pragma once
// The world of the frame benchmarks: 10,000 coloured lines and 2,000
// billboards in front of the camera, placed once, drawn by the running game
// (bench/frame.cpp) and by raw OpenGL in the same context
// (bench/frame_reference.cpp).
#include <vector>

#include "engine/cameras/Camera.h"
#include "engine/math/Point.h"
#include "engine/render/BillboardBatch.h"
#include "platform/Direct3DTypes.h"

class CAppHarness;

constexpr int kBenchWidth = 1024;
constexpr int kBenchHeight = 768;

struct TBenchLine {
    TPoint a, b;
    D3DCOLOR colour;
};

struct TBenchScene {
    TBenchScene();
    std::vector<TBenchLine> lines;
    std::vector<TBillboard> billboards;
    CCamera camera;
};

// The camera is applied by the game's frames.
TBenchScene& benchScene();
// One running game for every benchmark of the program, at 1024 x 768 with
// the scene's state on top; check isRunning before use.
CAppHarness& runningGame();
// Whether the game runs with a 1024 x 768 device.
bool benchGameReady();
