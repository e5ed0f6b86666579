#pragma once
#include <cstdint>

// Converts one planar 4:2:0 picture (full-size luma, chroma planes at half
// width and half height) into 32-bit pixels of bytes blue, green, red, 0, as a
// locked X8R8G8B8 texture holds them.
//
// Studio-range BT.601 in fixed point with 6 fraction bits, per pixel:
//   Y' = 74 * max(Y - 16, 0), U' = U - 128, V' = V - 128
//   R = (Y' + 102 V') >> 6, G = (Y' - (25 U' + 52 V')) >> 6, B = (Y' + 129 U') >> 6
// each clamped to 0..255; the shifts round toward minus infinity. Every width
// and height is converted (a last odd column or row uses the chroma of its
// block); a height of 0 converts nothing. The vector path gives exactly the
// results of the plain one.
void convertYV12ToRGB32(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int yStride, int uvStride,
                        uint8_t* destination, int pitch, int width, int height);

// One pixel by the formula above, as the bytes blue, green, red, 0 of a
// little-endian 32-bit word.
uint32_t convertYUVPixel(uint8_t y, uint8_t u, uint8_t v);
