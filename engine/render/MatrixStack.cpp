/*
 * Keeps the world matrices in a fixed array with an index to the current level, and passes that
 * level to the sink or the device. The changing methods write the top and end in apply; scale,
 * translate and rotateAxis build a matrix and go through multMatrixLocal. A write through the
 * pointer from getTop or getPrevious skips this and needs an explicit apply.
 */
#include "engine/render/MatrixStack.h"

#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

#include <cstring>
#include <utility>

namespace {

// Both are row-major 4 x 4 floats under the same conventions.
D3DMATRIX toDeviceMatrix(const TMatrix& matrix)
{
    static_assert(sizeof(D3DMATRIX::m) == sizeof(TMatrix::m), "matrix layouts differ");
    D3DMATRIX deviceMatrix;
    std::memcpy(deviceMatrix.m, matrix.m, sizeof deviceMatrix.m);
    return deviceMatrix;
}

} // namespace

CMatrixStack::CMatrixStack()
{
    matrices[0].setIdentity();
}

// Only stores the pointer: the device receives the current top at the next apply.
void CMatrixStack::setDevice(platform::Direct3DDevice9* newDevice)
{
    device = newDevice;
}

void CMatrixStack::setWorldTransformSink(WorldTransformSink newSink)
{
    sink = std::move(newSink);
}

void CMatrixStack::apply()
{
    if (sink)
        sink(matrices[top]);
    else if (device)
        device->SetTransform(D3DTS_WORLD, toDeviceMatrix(matrices[top]));
}

// At depth 20 a push changes only the counter, so later changes overwrite level 20 itself.
void CMatrixStack::push()
{
    if (top + 1 == CAPACITY) {
        ++refusedPushes;
        logWarning("CMatrixStack: push beyond the %d levels of the stack refused", CAPACITY);
        return;
    }
    matrices[top + 1] = matrices[top];
    ++top;
}

void CMatrixStack::pop()
{
    // Refused pushes are the innermost, so they are undone first: after 21 pushes from depth 1,
    // two pops only lower the counter and the third reaches depth 19.
    if (refusedPushes > 0) {
        // The refused push saved nothing: the top stays as its level left it.
        --refusedPushes;
    } else if (top == 0) {
        logWarning("CMatrixStack: pop of the last level refused");
        return;
    } else {
        --top;
    }
    apply();
}

void CMatrixStack::reset()
{
    top = 0;
    refusedPushes = 0;
    loadIdentity();
}

TMatrix* CMatrixStack::getPrevious()
{
    if (top == 0) {
        logWarning("CMatrixStack: no level below the last one");
        return &matrices[0];
    }
    return &matrices[top - 1];
}

void CMatrixStack::loadIdentity()
{
    matrices[top].setIdentity();
    apply();
}

void CMatrixStack::loadMatrix(const TMatrix& matrix)
{
    matrices[top] = matrix;
    apply();
}

void CMatrixStack::multMatrixLocal(const TMatrix& matrix)
{
    // After translate(10, 0, 0) and scale(2), the point (1, 0, 0) is doubled first and lands at x
    // = 12, not 22.
    matrices[top] = matrix * matrices[top];
    apply();
}

void CMatrixStack::scale(float factor)
{
    TMatrix scaling;
    makeUniformScaling(scaling, factor);
    multMatrixLocal(scaling);
}

void CMatrixStack::translate(float x, float y, float z)
{
    TMatrix translation;
    translation.setTranslation(TPoint(x, y, z));
    multMatrixLocal(translation);
}

void CMatrixStack::translatePoint(const TPoint& offset)
{
    translate(offset.x, offset.y, offset.z);
}

void CMatrixStack::rotateAxis(float angle, float x, float y, float z)
{
    TMatrix rotation;
    rotation.setRotationAxis(TPoint(x, y, z), angle);
    multMatrixLocal(rotation);
}

void makeUniformScaling(TMatrix& matrix, float s)
{
    matrix.setScaling(TPoint(s, s, s));
}
