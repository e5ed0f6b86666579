#pragma once
#include "engine/math/Matrix.h"

// A rotation in the Direct3D quaternion layout, for blending orientations.
struct TQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// The rotation of the upper-left 3 x 3 of a matrix (D3DXQuaternionRotationMatrix).
TQuaternion quaternionOf(const TMatrix& matrix);

// Spherical interpolation the shorter way round (q and -q are one rotation),
// as D3DXQuaternionSlerp; nearly equal rotations are mixed linearly.
TQuaternion slerp(const TQuaternion& from, const TQuaternion& to, float s);

TMatrix rotationMatrixOf(const TQuaternion& q);
