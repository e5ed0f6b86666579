#pragma once
#include <cmath>
#include <iosfwd>
#include <string>

struct TMatrix;

// A point or vector in world units (y up, the ground in the x-z plane). Exactly
// three floats and nothing else, so arrays of points can be handed to vertex
// buffers and the matrix code as they are.
struct TPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    TPoint() = default;
    TPoint(float x, float y, float z) : x(x), y(y), z(z) {}

    TPoint operator+(const TPoint& other) const { return {x + other.x, y + other.y, z + other.z}; }
    TPoint operator-(const TPoint& other) const { return {x - other.x, y - other.y, z - other.z}; }
    TPoint operator*(float factor) const { return {x * factor, y * factor, z * factor}; }
    TPoint& operator*=(float factor);
    // One division, then three multiplications.
    TPoint operator/(float divisor) const;
    // The dot product (scripts write it as point * point).
    float operator*(const TPoint& other) const { return x * other.x + y * other.y + z * other.z; }
    TPoint cross(const TPoint& other) const;

    // Inline: hit tests and contact checks take thousands of lengths a frame.
    float length() const { return std::sqrt(squaredLength()); }
    float squaredLength() const { return x * x + y * y + z * z; }
    float distance(const TPoint& other) const;
    float squaredDistance(const TPoint& other) const;
    // Horizontal distance: the height is ignored.
    float distancexz(const TPoint& other) const;
    float squaredDistanceXZ(const TPoint& other) const;

    // Scales to unit length; a zero vector stays zero.
    void normalize();
    // Turns about +y by `angle` radians: x' = cos*x - sin*z, z' = cos*z + sin*x.
    void rotateY(float angle);

    // (x, y, z, 1) times the matrix as a row vector, w dropped (no division).
    TPoint transformed(const TMatrix& matrix) const;
    void transform(const TMatrix& matrix);

    // A Lua expression that rebuilds the point: "TPoint(1.5,0,-2)".
    std::string to_net_code() const;
};

// The attribute text form "x y z" (single spaces), independent of the stream's
// own locale and precision.
std::ostream& operator<<(std::ostream& stream, const TPoint& point);
