#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "BodyMesh.h"

// An RGB colour, each channel 0..255.
struct TColour {
    int r, g, b;
};

// Paints a character's texture: flat cloth, skin and metal with a little
// deterministic grain, and the few marks that make a figure readable at a
// distance (a face, a tabard's band and emblem, belts).
class CPainter {
public:
    explicit CPainter(int size, uint32_t seed);

    // Fills the cell with the colour and a grain of `grain` levels.
    void fill(const TCell& cell, const TColour& colour, int grain);
    // A face on a head tube whose cell wraps once around it: the front of
    // the head lies three quarters across the cell. The upper part is hair.
    void face(const TCell& cell, const TColour& skin, const TColour& hair, float hairLine);
    // A band down the front and the back of a trunk tube (a tabard, a robe's
    // opening) with an emblem on the chest.
    void tabard(const TCell& cell, const TColour& colour, const TColour& emblem);
    // A horizontal stripe (a belt, a hem) between two heights of the cell.
    void stripe(const TCell& cell, float from, float to, const TColour& colour);
    // `frames` copies of a glowing rune side by side, each `step` across.
    void runes(const TCell& first, int frames, float step, const TColour& glow);

    bool write(const std::string& path) const;

private:
    void set(int x, int y, const TColour& colour);
    int grain(int x, int y, int levels) const;

    int size;
    uint32_t seed;
    std::vector<uint8_t> pixels;
};
