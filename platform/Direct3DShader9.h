#pragma once
#include <string>

#include "platform/Direct3DResource9.h"

namespace platform {

// Programmable shaders are GLSL 3.30 source texts (our files in data/shaders/).
// Write them to this convention; the layer adds the declarations below and the
// "#version" line itself, so a source declares none of these names and has no
// "#version" line of its own (one is removed if present). Compile errors name
// the lines of the source as given.
//
// Vertex shader
//   inputs (vec4 each, except in_psize; a missing element reads 0, 0, 0, 1):
//     in_position   POSITION 0 (float3 elements give w = 1)
//     in_blendweight, in_blendindices, in_normal, in_psize (float),
//     in_color      COLOR 0 (diffuse, D3DCOLOR elements read as r, g, b, a)
//     in_specular   COLOR 1
//     in_texcoord0 .. in_texcoord7   TEXCOORD 0..7
//     in_tangent, in_binormal
//   constants: uniform vec4 vs_c[256]   (SetVertexShaderConstantF registers)
//   outputs: gl_Position in Direct3D's clip space (depth 0..w, y up: the layer
//     converts), optionally gl_PointSize, and
//     v_color0, v_color1, v_texcoord0 .. v_texcoord7 (vec4), v_fog (float: the
//     fog factor, 1 = no fog, used when fog is on).
//   Matrices go into registers as Direct3D shaders take them, transposed:
//     gl_Position = vec4(dot(p, vs_c[0]), dot(p, vs_c[1]), dot(p, vs_c[2]), dot(p, vs_c[3]));
//
// Pixel shader
//   inputs: v_color0, v_color1, v_texcoord0 .. v_texcoord7, v_fog
//   constants: uniform vec4 ps_c[32]    (SetPixelShaderConstantF registers)
//   samplers: uniform sampler2D ps_s0 .. ps_s7: the texture of stage i with the
//     sampler states of sampler i
//   output: assign vec4 ps_out. Alpha test and fog (render states) are
//     applied to it afterwards, as Direct3D does after a pixel shader; but a
//     pixel shader that reads v_fog fogs its colour itself and is not fogged
//     again.
//
// A vertex shader set without a pixel shader draws with the fixed-function
// texture stages fed by its outputs; a pixel shader without a vertex shader
// gets the fixed-function transform of the vertices.
class Direct3DShader9 : public Direct3DResource9 {
public:
    enum class Stage { Vertex, Pixel };

    // Layer use: the compiled OpenGL shader object.
    unsigned glShader() const { return shader; }
    // Whether the shader applies the fog itself (a pixel shader reading v_fog).
    bool fogsItself() const { return ownFog; }

protected:
    friend class Direct3DDevice9;
    Direct3DShader9(Direct3DDevice9& device, Stage stage);
    ~Direct3DShader9() override;
    // Compiles the source; false with the compiler's log in `log` on failure.
    bool compile(const std::string& source, std::string& log);
    void freeDeviceObjects() override;

private:
    Stage shaderStage;
    unsigned shader = 0;
    bool ownFog = false;
};

class Direct3DVertexShader9 : public Direct3DShader9 {
private:
    friend class Direct3DDevice9;
    explicit Direct3DVertexShader9(Direct3DDevice9& device) : Direct3DShader9(device, Stage::Vertex) {}
    ~Direct3DVertexShader9() override = default;
};

class Direct3DPixelShader9 : public Direct3DShader9 {
private:
    friend class Direct3DDevice9;
    explicit Direct3DPixelShader9(Direct3DDevice9& device) : Direct3DShader9(device, Stage::Pixel) {}
    ~Direct3DPixelShader9() override = default;
};

// Registers of the two constant files.
constexpr unsigned kVertexShaderConstants = 256;
constexpr unsigned kPixelShaderConstants = 32;

} // namespace platform
