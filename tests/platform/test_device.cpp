/*
 * Drives a Direct3D 9 style device and checks its return codes and the pixels that clearing and
 * drawing leave behind. The fixture base supplies the device, its parameters and the drawing and
 * reading helpers; the class here only chooses the buffer formats. Tests change state on that
 * device and read the result with pixelAt or, for a texture, through a copy in system memory.
 * Surfaces and textures are reference counted, so a test releases what it created or fetched.
 */
#include "test_device_fixture.h"

#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"

namespace {

// The framework's usual formats: X8R8G8B8 with 24 bits of depth.
class DeviceTest : public DeviceFixture {
protected:
    // The formats are set in the constructor because gtest runs it before SetUp, so a device made
    // there already sees them.
    DeviceTest()
    {
        backBufferFormat = D3DFMT_X8R8G8B8;
        depthFormat = D3DFMT_D24X8;
    }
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
    // A null output pointer asks only whether the query type is supported; no query is created.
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
    // Mode indices start at 0, and one past the end of the list is an error, which is how a caller
    // can find where the list stops.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1000, listed), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ClearIsReadBackTopRowFirst)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), S_OK);
    // The right and bottom edges are exclusive: columns 0 to 7 and rows 0 to 3 turn red, so (7, 3)
    // is inside and (8, 3) is not. Red at (0, 0) also shows that row 0 is the top one.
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
    // Covers columns 16 to 31 and rows 8 to 15. A clear without rectangles fills the viewport, not
    // the whole target, so the pixels just left of it and just below it stay black.
    D3DVIEWPORT9 viewport{16, 8, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(viewport), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(pixelAt(16, 8), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(31, 15), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(15, 8), 0xFF000000u);
    EXPECT_EQ(pixelAt(16, 16), 0xFF000000u);
    // 60 + 16 = 76 reaches past the right edge of the back buffer, so the viewport is refused.
    const D3DVIEWPORT9 outside{60, 0, 16, 8, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(outside), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ScenesDoNotNest)
{
    EXPECT_EQ(device->BeginScene(), S_OK);
    // The refused second begin leaves the open scene intact, so the one EndScene after it still
    // succeeds.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), S_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, LostDeviceComesBackThroughReset)
{
    device->simulateDeviceLoss();
    EXPECT_EQ(device->Present(), D3DERR_DEVICELOST);
    // The order of these two calls matters: the first still reports the loss, and the next reports
    // that the device can be reset.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Reset takes the new size from the parameters, so pixel (31, 15) below is the last one of the
    // new buffer.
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
    // Sample support depends on the driver, so the test is skipped rather than failed where it is
    // absent.
    if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_TYPE(4), &qualities)))
        GTEST_SKIP() << "the driver offers no 4-sample buffers";
    params.MultiSampleType = D3DMULTISAMPLE_TYPE(4);
    ASSERT_EQ(device->Reset(params), S_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(device->Present(), S_OK);
    // Each pixel of the buffer holds four samples; reading it must give one colour.
    EXPECT_EQ(pixelAt(10, 10), 0xFF0000FFu);
}

TEST_F(DeviceTest, MultisampledDepthBufferDoesNotStopDrawingIntoATexture)
{
    DWORD qualities = 0;
    if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_TYPE(4), &qualities)))
        GTEST_SKIP() << "the driver offers no 4-sample buffers";
    params.MultiSampleType = D3DMULTISAMPLE_TYPE(4);
    ASSERT_EQ(device->Reset(params), S_OK);
    platform::Direct3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), S_OK);
    platform::Direct3DSurface9* surface = nullptr;
    platform::Direct3DSurface9* backBuffer = nullptr;
    target->GetSurfaceLevel(0, &surface);
    // Fetching the back buffer takes a reference, kept so that it can be made the target again
    // after the texture.
    device->GetRenderTarget(0, &backBuffer);
    ASSERT_EQ(device->SetRenderTarget(0, surface), S_OK);
    // The target has one sample per pixel while the depth buffer has four, so the two cannot be
    // used together. The clear must still succeed and colour the texture, with exactly one message
    // recorded.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), S_OK);
    EXPECT_EQ(messages.size(), 1u);
    device->SetRenderTarget(0, backBuffer);
    platform::Direct3DSurface9* copy = nullptr;
    // A render target in the default pool is read by copying it to a system-memory surface of the
    // same size and format, which can then be locked.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), S_OK);
    ASSERT_EQ(device->GetRenderTargetData(surface, copy), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(locked, nullptr, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0xFF00FF00u);
    copy->UnlockRect();
    copy->Release();
    backBuffer->Release();
    surface->Release();
    target->Release();
}

TEST_F(DeviceTest, ResourcesOutlivingTheirDeviceFailSafely)
{
    platform::Direct3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, 8, 4, 2 and 1 pixels wide, so level 1 below exists.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    platform::Direct3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), S_OK);
    device->SetTexture(0, texture);
    // The count reaches 0 although the texture is bound and still referenced here: resources do
    // not keep their device alive. Afterwards they fail their calls with an error, and can still
    // be released.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(level->LockRect(locked, nullptr, 0), D3DERR_INVALIDCALL);
    platform::Direct3DSurface9* again = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(0, &again), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->getDevice(), nullptr);
    level->Release();
    // A final count of 0 shows that the binding to the device left no reference behind.
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(DeviceTest, DepthStencilSurfacesAreSwappedAndTestStencil)
{
    platform::Direct3DSurface9* automatic = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&automatic), S_OK);
    D3DSURFACE_DESC desc;
    automatic->GetDesc(desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24X8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_DEPTHSTENCIL);
    platform::Direct3DSurface9* stencil = nullptr;
    // The automatic surface, D24X8, has no stencil bits, so the stencil test needs one of its own
    // in D24S8.
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, false, &stencil), S_OK);
    EXPECT_EQ(device->SetDepthStencilSurface(stencil), S_OK);
    EXPECT_EQ(device->SetRenderTarget(0, stencil), D3DERR_INVALIDCALL);

    // Stencil 1 where the first square goes, then only there the second.
    clear(0xFF000000);
    // The first pass writes 1 to the stencil wherever the square goes; with colour writes off, its
    // red never appears. The second covers the screen but passes only where the stencil equals 1,
    // so (8, 8) turns green and (20, 8) stays black.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILREF, 1);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    drawScreenRect(0, 0, 16, 16, 0xFFFF0000);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    drawFullScreen(0xFF00FF00);
    EXPECT_EQ(pixelAt(8, 8), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(20, 8), 0xFF000000u);

    // Without a depth-stencil surface there is no depth test.
    ASSERT_EQ(device->SetDepthStencilSurface(nullptr), S_OK);
    platform::Direct3DSurface9* none = nullptr;
    EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // Depth testing is switched on, yet with no surface to compare against, the square at depth
    // 0.9 is drawn.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    drawScreenRect(0, 0, 8, 8, 0xFF0000FF, 0.9f);
    EXPECT_EQ(pixelAt(4, 4), 0xFF0000FFu);
    // The automatic surface is put back before the test gives up its references to both.
    device->SetDepthStencilSurface(automatic);
    stencil->Release();
    automatic->Release();
}

} // namespace
