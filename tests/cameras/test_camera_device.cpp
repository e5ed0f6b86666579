/*
 * Checks what applying a camera does to a live Direct3D device: the viewport and transforms it
 * sets and the rows it clears. The fixture starts the application, runs a frame, paints the whole
 * back buffer white and remembers the current camera. A test then applies its cameras to that
 * render context and reads the device state or a column of pixels back. Nothing is drawn in
 * between, so a black row can only come from the camera's own clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/OrthoCamera.h"
#include "harness/AppHarness.h"
#include "math/MathAssertions.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Copies the raw bytes, so both element arrays must have the same size and layout. No value is
// rounded on the way, which lets the callers compare with a tolerance of 0.
TMatrix toMatrix(const D3DMATRIX& deviceMatrix)
{
    TMatrix matrix;
    std::memcpy(matrix.m, deviceMatrix.m, sizeof matrix.m);
    return matrix;
}

// The running game with its device; each test draws over a white back buffer
// and puts the application's current camera back afterwards.
class CameraOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        ASSERT_EQ(harness.runFrames(1), 1);
        context = &harness.app().getRenderContext();
        device = context->device;
        ASSERT_NE(device, nullptr);
        previousCamera = context->camera;
        width = static_cast<UINT>(context->backBufferWidth);
        height = static_cast<UINT>(context->backBufferHeight);
        // An eighth of the height becomes one letterbox band below; from 8 rows up that is at
        // least one row, so the band checks are not empty.
        ASSERT_GE(height, 8u);

        // Clear without rectangles reaches only as far as the current viewport, so the viewport
        // must cover the whole buffer first.
        D3DVIEWPORT9 whole;
        whole.Width = width;
        whole.Height = height;
        device->SetViewport(whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kWhite, 1.0f, 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the context may still be
        // null. The context would otherwise keep the address of a test's local camera after that
        // camera is gone.
        if (context)
            context->camera = previousCamera;
    }

    // The colour of every row at the middle column, top row first.
    std::vector<uint32_t> middleColumn() const
    {
        std::vector<uint32_t> pixels;
        UINT readWidth = 0, readHeight = 0;
        EXPECT_TRUE(device->readBackBuffer(pixels, readWidth, readHeight));
        EXPECT_EQ(readWidth, width);
        EXPECT_EQ(readHeight, height);
        std::vector<uint32_t> column;
        // Alpha is forced to opaque so that only the colour decides the comparison with kWhite and
        // kBlack.
        for (UINT y = 0; y < readHeight; ++y)
            column.push_back(pixels[size_t(y) * readWidth + readWidth / 2] | 0xFF000000u);
        return column;
    }

    CAppHarness harness;
    TRenderContext* context = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    CCamera* previousCamera = nullptr;
    UINT width = 0;
    UINT height = 0;
};

TEST_F(CameraOnDevice, LetterboxBandsAreClearedBlackAndThePictureKept)
{
    CCamera camera;
    camera.lookAt({0, 10, -5}, {0, 0, 0});
    camera.setLetterbox(0.25f);
    camera.apply(*context, true);

    // A letterbox of 0.25 is shared by two bands of an eighth each, rounded down to whole rows:
    // 600 rows give bands of 75 and a picture of 450.
    const UINT band = static_cast<UINT>(static_cast<float>(height) * 0.125f);
    std::vector<uint32_t> column = middleColumn();
    ASSERT_EQ(column.size(), size_t(height));
    for (UINT y = 0; y < height; ++y) {
        const bool inBand = y < band || y >= height - band;
        EXPECT_EQ(column[y], inBand ? kBlack : kWhite) << "row " << y;
    }

    D3DVIEWPORT9 viewport;
    ASSERT_EQ(device->GetViewport(viewport), S_OK);
    EXPECT_EQ(viewport.Y, band);
    EXPECT_EQ(viewport.Height, height - 2 * band);
    EXPECT_EQ(viewport.Width, width);
    D3DMATRIX deviceMatrix;
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, deviceMatrix), S_OK);
    EXPECT_TRUE(matricesNear(toMatrix(deviceMatrix), camera.getView(), 0.0f));
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, deviceMatrix), S_OK);
    EXPECT_TRUE(matricesNear(toMatrix(deviceMatrix), camera.getProjection(), 0.0f));
    EXPECT_EQ(context->camera, &camera);
}

TEST_F(CameraOnDevice, NothingIsClearedWithoutALetterboxOrWithoutBandClearing)
{
    // Each camera lacks one of the two conditions for clearing. Both are applied to the same
    // buffer, so a clear by either would show.
    CCamera unbanded;
    unbanded.apply(*context, true);
    CCamera banded;
    banded.setLetterbox(0.25f);
    banded.apply(*context, false);
    for (uint32_t colour : middleColumn())
        ASSERT_EQ(colour, kWhite);
}

TEST_F(CameraOnDevice, OrthoCameraSetsItsViewportAndTransforms)
{
    COrthoCamera camera;
    camera.setViewportRect(0.0f, 0.5f, 1.0f, 0.5f);
    camera.apply(*context, true);
    D3DVIEWPORT9 viewport;
    ASSERT_EQ(device->GetViewport(viewport), S_OK);
    EXPECT_EQ(viewport.Y, height / 2);
    EXPECT_EQ(viewport.Height, height / 2);
    D3DMATRIX deviceMatrix;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, deviceMatrix), S_OK);
    EXPECT_TRUE(matricesNear(toMatrix(deviceMatrix), camera.getProjection(), 0.0f));
    ASSERT_EQ(device->GetTransform(D3DTS_VIEW, deviceMatrix), S_OK);
    EXPECT_TRUE(matricesNear(toMatrix(deviceMatrix), TMatrix::identity(), 0.0f));
}

} // namespace
