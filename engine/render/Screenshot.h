#pragma once
#include <string>

#include "platform/Direct3DTypes.h"

// Screenshots: what the device last rendered into its current render target,
// saved as an uncompressed TGA file. The caller chooses the name; nothing here
// numbers screenshots, makes folders or reports success.

// Bits per pixel of a capture from a surface in the format: 32 for X8R8G8B8
// (B, G, R and an unused byte), 24 for R8G8B8, 16 for R5G6B5 (written as
// X1R5G5B5, the 16-bit layout TGA readers expect); 0 for every format that is
// not captured, A8R8G8B8 among them.
int getSnapShotBitsPerPixel(D3DFORMAT format);

// Writes the current render target of the render helpers' device to `path`
// (replacing the file), or does nothing when any step fails.
void captureSnapShot(const char* path);

// The scripts' capture: a path that came from a script must name a data file
// inside the game's folder (resolveScriptWrittenFile); any other is refused
// and nothing is written.
void capture_snap_shot(const std::string& path);
