#pragma once
#include "engine/math/Point.h"

// A 4 x 4 transform in row-major order under the Direct3D conventions: points
// are row vectors (point x matrix), translation sits in row 3, a * b applies a
// first and then b, and projections map depth to 0..1.
//
// `TMatrix m;` is left uninitialised for speed, as the device code expects;
// `TMatrix()` (value-initialised, which is what scripts get) is all zeros.
struct TMatrix {
    float m[4][4];

    // Element row * 4 + col. Scripts may pass any number: outside 0..3 `get`
    // answers 0 and `set` changes nothing, both with a warning.
    float get(int row, int col) const;
    void set(int row, int col, float value);

    static TMatrix identity();
    TMatrix operator*(const TMatrix& other) const;
    TMatrix transposed() const;
    // False, leaving `result` untouched, when the matrix is singular.
    bool getInverse(TMatrix& result) const;

    // Point transforms: `transformCoord` divides by w (projections),
    // `transformNormal` ignores the translation row (directions).
    TPoint transformCoord(const TPoint& point) const;
    TPoint transformNormal(const TPoint& direction) const;

    // Builders; each overwrites the whole matrix.
    void setIdentity();
    void setTranslation(const TPoint& offset);
    void setScaling(const TPoint& scale);
    void setRotationX(float angle);
    void setRotationY(float angle);
    void setRotationZ(float angle);
    // Rotation from an (x, y, z) angle triple through a quaternion.
    void setEulerRotation(const TPoint& angles);
    void setRotationAxis(const TPoint& axis, float angle);
    void setRotationQuaternion(float qx, float qy, float qz, float qw);
    void setOrthoOffCenterRH(float left, float right, float bottom, float top, float zNear, float zFar);
    void setPerspectiveFovRH(float fovY, float aspect, float zNear, float zFar);
    void setLookAtRH(const TPoint& eye, const TPoint& at, const TPoint& up);
};
