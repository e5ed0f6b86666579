/*
 * Checks that the top of CMatrixStack really arrives as the world transform of a Direct3D device.
 * The fixture creates a small window and device, hands the device to the stack and reads
 * D3DTS_WORLD back after each operation. It also shows that a sink, while set, receives the
 * transforms instead of the device.
 */
#include "engine/render/MatrixStack.h"

#include "math/MathAssertions.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

LRESULT ignoreMessages(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// The stack over a real device, whose world transform is read back.
class MatrixStackOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d = platform::Direct3D9::create(32);
        ASSERT_NE(d3d, nullptr);
        platform::registerWindowClass("Matrix Stack Test", ignoreMessages);
        window = platform::createWindow("Matrix Stack Test", "matrix stack", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 32, 32);
        ASSERT_NE(window, nullptr);
        D3DPRESENT_PARAMETERS params;
        params.Windowed = true;
        params.BackBufferWidth = 32;
        params.BackBufferHeight = 32;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, params, &device),
                  S_OK);
        stack.setDevice(device);
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion stopped SetUp, so either pointer may still be null.
        // The device goes before the object that created it, and the window last.
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        platform::destroyWindow(window);
    }

    TMatrix world() const
    {
        D3DMATRIX deviceMatrix;
        EXPECT_EQ(device->GetTransform(D3DTS_WORLD, deviceMatrix), S_OK);
        TMatrix matrix;
        // Relies on both types storing their elements in the same order and size.
        std::memcpy(matrix.m, deviceMatrix.m, sizeof matrix.m);
        return matrix;
    }

    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    HWND window = nullptr;
    CMatrixStack stack;
};

TEST_F(MatrixStackOnDevice, DeviceWorldTransformFollowsTheTop)
{
    stack.reset();
    EXPECT_TRUE(matricesNear(world(), TMatrix::identity()));

    stack.translate(1, 2, 3);
    stack.rotateAxis(0.7f, 1, 1, 0);
    const TMatrix placed = *stack.getTop();
    EXPECT_TRUE(matricesNear(world(), placed));

    stack.push();
    EXPECT_TRUE(matricesNear(world(), placed)) << "push sends nothing";
    stack.translate(5, 0, 0);
    // The origin moves by 5 in the inner level and then through the placing transform. The
    // tolerance allows for rounding, since the two sides multiply in a different order.
    EXPECT_TRUE(pointsNear(TPoint().transformed(world()), TPoint(5, 0, 0).transformed(placed), 1e-5f));
    stack.pop();
    EXPECT_TRUE(matricesNear(world(), placed));
}

TEST_F(MatrixStackOnDevice, SinkTakesThePlaceOfTheDeviceUntilCleared)
{
    stack.reset();
    int sunk = 0;
    stack.setWorldTransformSink([&sunk](const TMatrix&) { ++sunk; });
    stack.scale(3);
    EXPECT_EQ(sunk, 1);
    // The device still has the identity from the reset, so the scale went to the sink alone.
    EXPECT_TRUE(matricesNear(world(), TMatrix::identity()));

    stack.setWorldTransformSink(nullptr);
    // Sends the current top, which still holds the scale made while the sink was set.
    stack.apply();
    TMatrix tripled;
    makeUniformScaling(tripled, 3);
    EXPECT_TRUE(matricesNear(world(), tripled));
}

} // namespace
