#pragma once
#include <cstdint>

#include "tools/uigen/Canvas.h"

// The title screen's backdrop: the Tarn valley at dusk, painted in soft
// layers - a warm sky with drifting clouds, blue mountains with snow on their
// peaks, wooded hills, the river winding down the valley floor and, on the
// hill in front, Tarnwick's red banner. Brush-like noise over every layer
// gives it a painted rather than a rendered look. The same seed paints the
// same picture.
CCanvas paintBackdrop(int width, int height, uint32_t seed);

// Value noise in 0..1 of a point, smooth between the integer lattice points,
// and its sum over `octaves` octaves (each twice as fine and half as strong).
float valueNoise(float x, float y, uint32_t seed);
float fractalNoise(float x, float y, int octaves, uint32_t seed);
