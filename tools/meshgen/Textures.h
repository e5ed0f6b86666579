#pragma once
#include <cstdint>
#include <string>

#include "engine/math/Point.h"

// The procedural pictures of the demo meshes, deterministic from the seed.
// Each writes one uncompressed 32-bit TGA file; false when it cannot.
bool writePlasterTexture(const std::string& path, uint32_t seed);
bool writeRoofTexture(const std::string& path, uint32_t seed);
bool writeWoodTexture(const std::string& path, uint32_t seed);
bool writeStoneTexture(const std::string& path, uint32_t seed);
bool writeRockTexture(const std::string& path, uint32_t seed);
// A glowing ring with a transparent centre and surround.
bool writeCursorTexture(const std::string& path);
// The selection ring's band: white dashes with soft ends and edges on black,
// for additive drawing in the highlight colour.
bool writeSelectionRingTexture(const std::string& path);
// The squadron arrow's face: white, its edges a little darker, drawn in the
// preview's colour.
bool writeArrowTexture(const std::string& path);

// A lightmap atlas of cells x cells faces: cell k holds the light of a face
// with `normals[k]` under a sun from `sunDirection` (pointing from the sun),
// darkening towards the face's lower edge where the ground shades it.
bool writeLightmap(const std::string& path, int cells, const TPoint* normals, int faces, const TPoint& sunDirection,
                   float warmth);
