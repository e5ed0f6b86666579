/*
 * Sets up a window, a device and the render helpers for each test, and offers ways to read back
 * pixels and device states. SetUp() builds these from the size and format members and ends with a
 * cleared frame; TearDown() takes them down in reverse dependency order. Tests draw through the
 * helpers or the device, take a copy with frame(), and pass it to colourNear() or countDrawn(), so
 * several checks can share one readback.
 */
#pragma once
#include "common/WarningRecorder.h"
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Window.h"

// A real device on the offscreen driver handed to the render helpers, with a
// render context that describes it; `useEngine` makes the engine keep the
// context, so that its switches (r_face_culling) reach the helpers.
class RenderDeviceTest : public ::testing::Test {
protected:
    // Opaque black. Comparisons include alpha, so a pixel whose alpha alone changed counts as
    // drawn, while opaque black drawn on top does not.
    static constexpr D3DCOLOR kBackground = 0xFF000000u;

    void SetUp() override
    {
        d3d = platform::Direct3D9::create(32);
        // A failed ASSERT leaves SetUp() at once and the test body is skipped, but TearDown()
        // still runs. That is why the pointers start as null and are tested there.
        ASSERT_NE(d3d, nullptr);
        platform::registerWindowClass("Render Test", ignoreMessages);
        window = platform::createWindow("Render Test", "render", WS_OVERLAPPEDWINDOW | WS_VISIBLE, int(screenWidth), int(screenHeight));
        ASSERT_NE(window, nullptr);
        D3DPRESENT_PARAMETERS params;
        params.Windowed = true;
        params.BackBufferWidth = screenWidth;
        params.BackBufferHeight = screenHeight;
        params.BackBufferFormat = backBufferFormat;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        params.hDeviceWindow = window;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device), S_OK);
        context.device = device;
        context.backBufferWidth = int32_t(screenWidth);
        context.backBufferHeight = int32_t(screenHeight);
        clearRenderHelpers();
        // clearTargetAndDepth() takes no device, so the helpers must have been given one first.
        initRenderHelpers(device);
        clearTargetAndDepth(kBackground);
    }

    void TearDown() override
    {
        // The helpers and the engine were handed the device, so they go before it is released. The
        // window goes last because the device presents to it.
        releaseRenderHelpers();
        if (CEngine::instance())
            CEngine::destroy();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        platform::destroyWindow(window);
    }

    void useEngine()
    {
        // Call this after SetUp(), which fills the context and the window passed on here.
        // TearDown() destroys the engine.
        CEngine::create();
        CEngine::instance()->initDeviceObjects(context, window);
    }

    std::vector<uint32_t> frame()
    {
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        EXPECT_EQ(width, screenWidth);
        EXPECT_EQ(height, screenHeight);
        return pixels;
    }

    // Copies the whole frame for one pixel, so use frame() for many. An index past the end of the
    // frame throws instead of reading beyond it.
    uint32_t pixelAt(int x, int y) { return frame().at(size_t(y) * screenWidth + size_t(x)); }

    // Whether some pixel within `radius` of (x, y) has exactly the colour.
    bool colourNear(const std::vector<uint32_t>& pixels, int x, int y, uint32_t colour, int radius = 1) const
    {
        // A radius of 1 checks a 3 x 3 block and 0 the pixel itself. Positions off the screen are
        // skipped, so a point outside the frame gives false.
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < int(screenWidth) && py < int(screenHeight) && pixels[size_t(py) * screenWidth + size_t(px)] == colour)
                    return true;
            }
        return false;
    }

    // Pixels of the rectangle [left, right) x [top, bottom) that differ from
    // the background.
    int countDrawn(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom) const
    {
        int count = 0;
        // The rectangle is clipped to the frame, so callers may pass edges beyond it; an empty or
        // inverted one counts 0.
        for (int y = std::max(0, top); y < std::min(int(screenHeight), bottom); ++y)
            for (int x = std::max(0, left); x < std::min(int(screenWidth), right); ++x)
                if (pixels[size_t(y) * screenWidth + size_t(x)] != kBackground)
                    ++count;
        return count;
    }

    DWORD renderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        EXPECT_EQ(device->GetRenderState(state, value), S_OK);
        return value;
    }
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
    {
        DWORD value = 0;
        EXPECT_EQ(device->GetTextureStageState(stage, type, value), S_OK);
        return value;
    }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE type)
    {
        DWORD value = 0;
        EXPECT_EQ(device->GetSamplerState(sampler, type, value), S_OK);
        return value;
    }
    platform::Direct3DTexture9* stageTexture(DWORD stage)
    {
        platform::Direct3DTexture9* texture = nullptr;
        device->GetTexture(stage, &texture);
        // The returned pointer is therefore borrowed: use it for comparison and do not release it.
        if (texture)
            texture->Release(); // GetTexture adds a reference; the device keeps its own
        return texture;
    }
    // A one-level texture filled with one colour; the caller releases it.
    platform::Direct3DTexture9* makeTexture(D3DCOLOR colour, UINT size = 4)
    {
        platform::Direct3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        D3DLOCKED_RECT locked;
        // On failure this returns early, with null or an unfilled texture, so that no unlocked
        // memory is written.
        if (!texture || FAILED(texture->LockRect(0, locked, nullptr, 0)))
            return texture;
        for (UINT y = 0; y < size; ++y) {
            // Rows are stepped in bytes by the pitch, which may be larger than size * 4.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch));
            std::fill(row, row + size, colour);
        }
        texture->UnlockRect(0);
        return texture;
    }

    // A derived fixture may change the size and format in its constructor.
    UINT screenWidth = 64;
    // SetUp() reads these members, so changing them later has no effect on the device.
    UINT screenHeight = 48;
    D3DFORMAT backBufferFormat = D3DFMT_A8R8G8B8;
    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    TRenderContext context;

private:
    static LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }
};

