#pragma once
// A device on the offscreen driver (unless the caller chose another one),
// for the benchmarks that need textures but no running game.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

class OffscreenDevice {
public:
    explicit OffscreenDevice(const char* name)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        d3d = platform::Direct3D9::create(32);
        if (!d3d)
            return;
        platform::registerWindowClass(name, ignoreMessages);
        window = platform::createWindow(name, name, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 64, 64);
        D3DPRESENT_PARAMETERS params;
        params.Windowed = true;
        params.BackBufferWidth = 64;
        params.BackBufferHeight = 64;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.hDeviceWindow = window;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device) != S_OK)
            device = nullptr;
    }
    ~OffscreenDevice()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            platform::destroyWindow(window);
    }
    // The device, or null after telling the benchmark why there is none.
    platform::Direct3DDevice9* deviceFor(benchmark::State& state) const
    {
        if (!device)
            state.SkipWithError("no OpenGL 3.3 device");
        return device;
    }

    OffscreenDevice(const OffscreenDevice&) = delete;
    OffscreenDevice& operator=(const OffscreenDevice&) = delete;

    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;

private:
    static LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }
};
