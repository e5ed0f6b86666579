#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

// A real device on the offscreen driver: 64 x 48 back buffer, by default in
// A8R8G8B8 (so that alpha can be read back) with a D24S8 depth-stencil
// buffer; a derived fixture may change the formats in its constructor.
class DeviceFixture : public ::testing::Test {
protected:
    static constexpr UINT kWidth = 64;
    static constexpr UINT kHeight = 48;

    // Vertex layouts of the tests.
    struct ScreenVertex { // XYZRHW | DIFFUSE | TEX1
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    struct ColouredVertex { // XYZ | DIFFUSE
        float x, y, z;
        D3DCOLOR color;
    };
    static constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr DWORD kColouredFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    void SetUp() override
    {
        d3d = platform::Direct3D9::create(32);
        ASSERT_NE(d3d, nullptr);
        platform::registerWindowClass("Device Test", ignoreMessages);
        window = platform::createWindow("Device Test", "device", WS_OVERLAPPEDWINDOW | WS_VISIBLE, int(kWidth), int(kHeight));
        ASSERT_NE(window, nullptr);
        params.Windowed = true;
        params.BackBufferWidth = kWidth;
        params.BackBufferHeight = kHeight;
        params.BackBufferFormat = backBufferFormat;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = depthFormat;
        params.hDeviceWindow = window;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device), S_OK);
        device->setMessageHandler([this](const std::string& text) { messages.push_back(text); });
        // Drawing tests start from plain vertex colours (alpha included) and
        // no depth test.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    void TearDown() override
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        platform::destroyWindow(window);
    }

    uint32_t pixelAt(UINT x, UINT y)
    {
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        return pixels.at(size_t(y) * width + x);
    }

    void clear(D3DCOLOR color) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, 1.0f, 0); }

    // A pre-transformed rectangle from (left, top) to (right, bottom) pixels,
    // texture coordinates 0..1, drawn as a strip.
    HRESULT drawScreenRect(float left, float top, float right, float bottom, D3DCOLOR color, float z = 0.0f)
    {
        const ScreenVertex quad[4] = {{left, top, z, 1, color, 0, 0},
                                      {right, top, z, 1, color, 1, 0},
                                      {left, bottom, z, 1, color, 0, 1},
                                      {right, bottom, z, 1, color, 1, 1}};
        device->SetFVF(kScreenFVF);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    }

    HRESULT drawFullScreen(D3DCOLOR color) { return drawScreenRect(0, 0, float(kWidth), float(kHeight), color); }

    // Channels of a pixel within a tolerance (filtering and blending round).
    static bool near(uint32_t actual, uint32_t expected, int tolerance = 2)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }

    D3DFORMAT backBufferFormat = D3DFMT_A8R8G8B8;
    D3DFORMAT depthFormat = D3DFMT_D24S8;
    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS params;
    std::vector<std::string> messages;

private:
    static LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM) { return 0; }
};
