#pragma once
#include <cstdint>
#include <string>

// A colour of four floats r, g, b, a in this order, nominally 0..1.
class TColor {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    TColor() = default;
    TColor(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    // From a packed A8R8G8B8 value: each byte times 1/255.
    explicit TColor(uint32_t argb);

    // Packs as A8R8G8B8. Each component times 255 is truncated toward zero, not
    // rounded or clamped: 0.5 gives 127, and a component outside 0..1 carries
    // into its neighbours' bits, as the device code and saved colours expect.
    uint32_t toARGB() const;
    // "TColor( 1, 0.5, 0, 1 )"
    std::string toString() const;
};
