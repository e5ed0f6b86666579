#pragma once
#include <array>
#include <functional>

#include "engine/math/Matrix.h"

namespace platform {
class Direct3DDevice9;
}

// The stack of world matrices that drawing code places objects with, in the
// manner of the fixed-function matrix stacks: push, multiply the object's
// placement onto the top, draw, pop. Every change of the top is applied at
// once, so whatever draws next draws with the top.
//
// Every multiplication puts the given matrix on the left (given x top): with
// row vectors the transform given last acts on the vertices first, in the
// local frame of what is already on the stack.
//
// The stack holds CAPACITY levels. Callers pair every push with a pop; a push
// beyond the last level or a pop of the last level is reported and refused,
// and a refused push still pairs with its pop so that the levels below come
// back as they were.
class CMatrixStack {
public:
    static constexpr int CAPACITY = 20;

    // Where the top goes when it is applied; the device's world transform
    // unless another receiver is set.
    using WorldTransformSink = std::function<void(const TMatrix& world)>;

    // One level holding the identity; nothing is applied.
    CMatrixStack();
    virtual ~CMatrixStack() = default;

    // The device that receives the top as its world transform; not owned.
    void setDevice(platform::Direct3DDevice9* device);
    // Sends the top to `sink` instead of the device (an empty sink goes back
    // to the device).
    void setWorldTransformSink(WorldTransformSink sink);

    void apply();
    // Copies the top one level up; the world transform does not change.
    void push();
    // Drops the top and applies the level below.
    void pop();
    // Back to one level holding the identity, applied.
    void reset();

    TMatrix* getTop() { return &matrices[top]; }
    // The level below the top; the bottom level itself when there is none.
    TMatrix* getPrevious();
    // Levels held, 1 to CAPACITY.
    int getDepth() const { return top + 1; }

    // Each of these changes the top and applies it.
    void loadIdentity();
    void loadMatrix(const TMatrix& matrix);
    void multMatrixLocal(const TMatrix& matrix);
    void scale(float factor);
    void translate(float x, float y, float z);
    void translatePoint(const TPoint& offset);
    // The angle in radians about the axis (x, y, z).
    void rotateAxis(float angle, float x, float y, float z);

private:
    std::array<TMatrix, CAPACITY> matrices;
    int top = 0;
    // Pushes refused at the last level that their pops have not yet undone.
    int refusedPushes = 0;
    platform::Direct3DDevice9* device = nullptr;
    WorldTransformSink sink;
};

// Fills `matrix` with the uniform scaling (s, s, s).
void makeUniformScaling(TMatrix& matrix, float s);
