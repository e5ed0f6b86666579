#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/Direct3DStates.h"

namespace platform {

// What the generated vertex half depends on: whether the vertices are
// pre-transformed and which coordinate set feeds each stage.
struct FixedVertexKey {
    bool preTransformed = false;
    std::array<uint8_t, kTextureStageCount> coordinateSet{};
};

// What the generated pixel half depends on: the texture-stage operations and
// arguments up to the first disabled stage, and which stages have a texture.
// Alpha test, fog and the texture factor are uniforms, not part of the key.
struct FixedStage {
    uint8_t colorOp = 0, colorArg0 = 0, colorArg1 = 0, colorArg2 = 0;
    uint8_t alphaOp = 0, alphaArg0 = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool textured = false;
};

struct FixedPixelKey {
    std::array<FixedStage, kTextureStageCount> stages{};
    uint8_t stageCount = 0;
};

// GLSL sources of the layer: the fixed-function halves for a key (the
// generated text is what the program cache keys them by), and the
// wrapping of the game's own shaders (see Direct3DShader9.h for the names).
// The uniforms the layer sets are named d3d_*.
namespace glsl {
std::string fixedVertexShader(const FixedVertexKey& key);
std::string fixedPixelShader(const FixedPixelKey& key);
std::string wrapVertexShader(const std::string& source);
std::string wrapPixelShader(const std::string& source);
} // namespace glsl

} // namespace platform
