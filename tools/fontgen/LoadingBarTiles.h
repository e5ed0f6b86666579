#pragma once
#include <cstdint>
#include <vector>

// The loading bar's tiles: the empty bar ("LoadingBarDown.tga") and its
// filling ("LoadingBarUp.tga"), drawn over each other by the splash screen.
// They are 16 times as wide as high: the splash stretches them over 80 % of
// the screen width and keeps their proportions, so the bar is 5 % of the
// screen width high and stays inside the bottom tenth of any screen at least
// 4:3 wide.
struct TBarTile {
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 32;
    // B, G, R, A bytes, top row first.
    std::vector<uint8_t> pixels;
};

// A dark trough with a light frame, opaque.
TBarTile makeLoadingBarDown();
// An amber fill growing brighter from left to right, highlighted along its
// top; a clear margin around it lets the trough's frame show.
TBarTile makeLoadingBarUp();
