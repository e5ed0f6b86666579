#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/Direct3DFixedFunction.h"

namespace platform {

class Direct3DDevice9;

// The vertex inputs the layer feeds, by declaration usage (Direct3DShader9.h).
enum class VertexInput {
    Position,
    BlendWeight,
    BlendIndices,
    Normal,
    PointSize,
    Color,
    Specular,
    Texcoord0,
    Tangent = Texcoord0 + 8,
    Binormal,
    Count
};

// A linked vertex and pixel half with the locations the pipeline sets, and the
// versions of the values it last received (so unchanged values are not sent
// again).
struct Direct3DProgram {
    unsigned program = 0;
    std::array<int, size_t(VertexInput::Count)> inputs{};
    int worldViewProj = -1, worldView = -1, viewport = -1, posFixup = -1, pointSize = -1;
    int vertexFog = -1, fogParams = -1, alphaReference = -1, fogColor = -1, textureFactor = -1, stageConstants = -1;
    int vertexConstants = -1, pixelConstants = -1;
    int vertexConstantCount = 0, pixelConstantCount = 0;
    uint64_t transformVersion = 0, viewportVersion = 0, stateVersion = 0, vertexConstantVersion = 0, pixelConstantVersion = 0;
};

// Compiled halves and linked programs of one context. Fixed-function halves
// and the pixel finishes are kept by the key of the states that shape them (their text is generated
// once, when a key is new), programs by the pair of halves; the game's shaders
// are compiled by their objects and their programs dropped when they go.
//
// Every program reads vertex input i at attribute location i (where the
// context has that many), so attribute bindings do not depend on the program.
class Direct3DProgramCache {
public:
    explicit Direct3DProgramCache(Direct3DDevice9& device) : device(device) {}
    ~Direct3DProgramCache();
    Direct3DProgramCache(const Direct3DProgramCache&) = delete;
    Direct3DProgramCache& operator=(const Direct3DProgramCache&) = delete;

    // The compiled fixed-function half of the states' key, made on first
    // use; 0 when it does not compile (reported: a fault of the layer).
    unsigned fixedVertexHalf(const FixedVertexKey& key);
    unsigned fixedPixelHalf(const FixedPixelKey& key);
    unsigned pixelFinish(const PixelFinishKey& key);
    // The program of two halves and the pixel finish of `finish`, linked on
    // first use; null when linking fails (reported once).
    Direct3DProgram* program(unsigned vertexShader, unsigned pixelShader, const PixelFinishKey& finish);
    // A game shader is going away.
    void forgetShader(unsigned shader);
    void releaseAll();
    // Forgets everything without OpenGL calls (the context is gone).
    void abandon();

    // Compiles a shader object; 0 with the log on failure.
    static unsigned compile(bool vertex, const std::string& source, std::string& log);

    // Fixed-function halves compiled so far (each key's text made once).
    size_t fixedHalfCount() const { return vertexHalves.size() + pixelHalves.size(); }

private:
    unsigned compileFixedHalf(bool vertex, const std::string& source);
    bool link(unsigned vertexShader, unsigned pixelShader, unsigned finish, Direct3DProgram& program, std::string& log) const;

    Direct3DDevice9& device;
    std::unordered_map<FixedVertexKey, unsigned, FixedKeyHash<FixedVertexKey>, FixedKeyEqual<FixedVertexKey>> vertexHalves;
    std::unordered_map<FixedPixelKey, unsigned, FixedKeyHash<FixedPixelKey>, FixedKeyEqual<FixedPixelKey>> pixelHalves;
    std::map<PixelFinishKey, unsigned> finishes;
    std::map<std::tuple<unsigned, unsigned, PixelFinishKey>, Direct3DProgram> programs;
};

} // namespace platform
