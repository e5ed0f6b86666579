#include <gtest/gtest.h>

#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

namespace {

LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d = platform::Direct3D9::create(32);
        ASSERT_NE(d3d, nullptr);
        platform::registerWindowClass("Device Test", ignoreMessages);
        window = platform::createWindow("Device Test", "device", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 64, 48);
        ASSERT_NE(window, nullptr);
        params.Windowed = true;
        params.BackBufferWidth = 64;
        params.BackBufferHeight = 48;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.EnableAutoDepthStencil = true;
        params.AutoDepthStencilFormat = D3DFMT_D24X8;
        params.hDeviceWindow = window;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device), S_OK);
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

    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    D3DPRESENT_PARAMETERS params;
};

TEST_F(DeviceTest, OnlyTheHardwareDeviceExists)
{
    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, caps), S_OK);
    EXPECT_GE(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, caps), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), S_OK);
}

TEST_F(DeviceTest, DisplayOffersItsCurrentMode)
{
    D3DDISPLAYMODE desktop, listed;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, desktop), S_OK);
    EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
    ASSERT_GE(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 1u);
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, listed), S_OK);
    EXPECT_GT(listed.Width, 0u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1000, listed), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ClearIsReadBackTopRowFirst)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), S_OK);
    const D3DRECT topLeft{0, 0, 8, 4};
    ASSERT_EQ(device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Present(), S_OK);
    EXPECT_EQ(pixelAt(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(7, 3), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(8, 3), 0xFF336699u);
    EXPECT_EQ(pixelAt(63, 47), 0xFF336699u);
    EXPECT_EQ(device->presentCount(), 1u);
}

TEST_F(DeviceTest, ClearStaysInsideTheViewport)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    D3DVIEWPORT9 viewport{16, 8, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(viewport), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(pixelAt(16, 8), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(31, 15), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(15, 8), 0xFF000000u);
    EXPECT_EQ(pixelAt(16, 16), 0xFF000000u);
    const D3DVIEWPORT9 outside{60, 0, 16, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(outside), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ScenesDoNotNest)
{
    EXPECT_EQ(device->BeginScene(), S_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), S_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, LostDeviceComesBackThroughReset)
{
    device->simulateDeviceLoss();
    EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    ASSERT_EQ(device->Reset(params), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    D3DSURFACE_DESC desc;
    device->GetBackBufferDesc(desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    EXPECT_EQ(device->Present(), S_OK);
    EXPECT_EQ(pixelAt(31, 15), 0xFF123456u);
}

TEST_F(DeviceTest, MultisampledBackBufferIsResolvedForReading)
{
    DWORD qualities = 0;
    if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_TYPE(4), &qualities)))
        GTEST_SKIP() << "the driver offers no 4-sample buffers";
    params.MultiSampleType = D3DMULTISAMPLE_TYPE(4);
    ASSERT_EQ(device->Reset(params), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(device->Present(), S_OK);
    EXPECT_EQ(pixelAt(10, 10), 0xFF0000FFu);
}

} // namespace
