#pragma once
#include <cstdint>
#include <vector>

#include "TreeGrower.h"

// An image of 32-bit pixels in B, G, R, A byte order, top row first.
struct TPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    TPicture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t* at(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

TPicture paintBark(ETreeKind kind, uint32_t seed);
// Leaf card texture: a round cluster of leaves (a needle sprig for conifers)
// covering about two thirds of the square, on transparency.
TPicture paintLeaves(ETreeKind kind, uint32_t seed);
// Filtering and mip levels mix the colour of transparent texels into the
// edges of what shows; given the mean colour of the opaque ones instead of
// black, leaves and trees keep their colour to the edge.
void giveTransparencyTheMeanColour(TPicture& picture);
// Smooth value noise in the alpha channel over white, as a DDS file's bytes.
std::vector<uint8_t> makeNoiseDDS(int size, uint32_t seed);
