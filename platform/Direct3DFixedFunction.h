#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// What the end of every pixel program depends on: the alpha test's D3DCMP
// function (0: no test) and the fog (0: none, 1: v_fog is the factor, 2..4:
// v_fog is the distance, table mode fogMode - 1). Compiled in rather than
// branched on per pixel; the alpha reference and the fog values stay uniforms.
struct PixelFinishKey {
    uint8_t alphaFunction = 0;
    uint8_t fogMode = 0;
    bool operator<(const PixelFinishKey& other) const
    {
        return alphaFunction != other.alphaFunction ? alphaFunction < other.alphaFunction : fogMode < other.fogMode;
    }
};

// The keys are plain bytes without padding: the program cache compares and
// hashes them whole, so a known combination of states never generates text.
static_assert(sizeof(FixedVertexKey) == 1 + kTextureStageCount && sizeof(FixedPixelKey) == 9 * kTextureStageCount + 1,
              "fixed-function keys are compared byte by byte");

template <typename Key>
bool sameKey(const Key& a, const Key& b)
{
    return std::memcmp(&a, &b, sizeof(Key)) == 0;
}

// FNV-1a over the key's bytes.
template <typename Key>
struct FixedKeyHash {
    size_t operator()(const Key& key) const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
        uint64_t hash = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(Key); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        return size_t(hash);
    }
};

template <typename Key>
struct FixedKeyEqual {
    bool operator()(const Key& a, const Key& b) const { return sameKey(a, b); }
};

// GLSL sources of the layer: the fixed-function halves for a key (generated
// once per new key by the program cache), the wrapping of the game's own
// shaders (see Direct3DShader9.h for the names), and the alpha test and fog
// every pixel half calls last (`d3d_finish`, a shader object of its own that
// programs link with the pixel half). The uniforms the layer sets are named
// d3d_*.
namespace glsl {
std::string fixedVertexShader(const FixedVertexKey& key);
std::string fixedPixelShader(const FixedPixelKey& key);
std::string wrapVertexShader(const std::string& source);
std::string wrapPixelShader(const std::string& source);
std::string pixelFinishShader(const PixelFinishKey& key);
// Whether a pixel shader's source reads v_fog outside line comments: such a
// shader fogs its colour itself.
bool readsFog(const std::string& source);
} // namespace glsl

} // namespace platform
