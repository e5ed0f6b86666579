#pragma once
#include <cstdint>
#include <vector>

// One picture in planar 4:2:0 (a luma plane and two chroma planes of half
// the width and height, studio range as the players expect), converted from
// the game's back buffer by libswscale.
struct TYuvPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    // The A8R8G8B8 pixels, top row first, of a picture with even sides.
    static TYuvPicture fromPixels(const std::vector<uint32_t>& pixels, int width, int height);
};
