/*
 * Builds the GLSL source text that takes over Direct3D 9's vertex and pixel processing.
 * fixedVertexShader() and fixedPixelShader() write a whole program half from a key, while the two
 * wrap functions put a given shader's text between a shared prelude and a new main. Both kinds of
 * pixel half end by calling d3d_finish, which they only declare; pixelFinishShader() defines it
 * with the alpha test and the fog. Vertex and pixel halves meet in the v_ variables, and v_fog
 * carries either a factor or a distance, so the finish key has to match what the vertex half
 * wrote.
 */
#include "platform/Direct3DFixedFunction.h"

#include <cctype>
#include <sstream>

namespace platform {

namespace glsl {

namespace {

// Matches in_texcoord0..7 and v_texcoord0..7 in the preludes; raising it alone would generate
// names that are not declared.
constexpr unsigned kCoordinateSets = 8;

// The outputs here link by name and type with the inputs of kPixelPrelude, so both change
// together. #version stays first, because GLSL accepts only comments and white space before it.
const char kVertexPrelude[] = R"(#version 330 core
in vec4 in_position;
in vec4 in_blendweight;
in vec4 in_blendindices;
in vec4 in_normal;
in float in_psize;
in vec4 in_color;
in vec4 in_specular;
in vec4 in_texcoord0;
in vec4 in_texcoord1;
in vec4 in_texcoord2;
in vec4 in_texcoord3;
in vec4 in_texcoord4;
in vec4 in_texcoord5;
in vec4 in_texcoord6;
in vec4 in_texcoord7;
in vec4 in_tangent;
in vec4 in_binormal;
out vec4 v_color0;
out vec4 v_color1;
out vec4 v_texcoord0;
out vec4 v_texcoord1;
out vec4 v_texcoord2;
out vec4 v_texcoord3;
out vec4 v_texcoord4;
out vec4 v_texcoord5;
out vec4 v_texcoord6;
out vec4 v_texcoord7;
out float v_fog;
uniform vec4 d3d_posFixup;
uniform float d3d_pointSize;
uniform vec4 d3d_fogParams;
)";

const char kPixelPrelude[] = R"(#version 330 core
in vec4 v_color0;
in vec4 v_color1;
in vec4 v_texcoord0;
in vec4 v_texcoord1;
in vec4 v_texcoord2;
in vec4 v_texcoord3;
in vec4 v_texcoord4;
in vec4 v_texcoord5;
in vec4 v_texcoord6;
in vec4 v_texcoord7;
in float v_fog;
out vec4 d3d_fragColor;
vec4 d3d_finish(vec4 color);
)";

// Fog factor of a distance for the modes D3DFOG_EXP (1), EXP2 (2) and
// LINEAR (3); d3d_fogParams holds start, end and density.
const char kFogFactor[] = R"(
float d3d_fogFactor(int mode, float d)
{
    if (mode == 1)
        return clamp(exp(-d * d3d_fogParams.z), 0.0, 1.0);
    if (mode == 2) {
        float x = d * d3d_fogParams.z;
        return clamp(exp(-x * x), 0.0, 1.0);
    }
    return clamp((d3d_fogParams.y - d) / max(d3d_fogParams.y - d3d_fogParams.x, 1e-6), 0.0, 1.0);
}
)";

// Vertex positions from Direct3D's clip space (y up, depth 0..w) to the
// layer's: rows top first (y negated), pixel centres on integer coordinates
// (half a pixel), depth -w..w.
const char kClipConversion[] = R"(
void d3d_toLayerClipSpace()
{
    gl_Position.y = -gl_Position.y;
    gl_Position.xy += d3d_posFixup.xy * gl_Position.w;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

// The alpha comparison of a D3DCMP function between `a` and `r`; functions
// out of range never pass, as D3DCMP_NEVER.
std::string alphaComparison(uint8_t function)
{
    static const char* const comparisons[] = {"false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r", "true"};
    // The D3DCMP values start at 1, so function 7 picks entry 6, "a >= r".
    return function >= 1 && function <= 8 ? comparisons[function - 1] : "false";
}

// Modifiers wrap the operand while it is still a vec4 and the swizzle comes last, so the result
// can stand beside any operator without more brackets. D3DTA_TEXTURE with D3DTA_COMPLEMENT gives
// "(vec4(1.0) - texel).rgb" for colour.
std::string argument(DWORD code, unsigned stage, bool alpha)
{
    std::string value;
    switch (code & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        value = "diffuse";
        break;
    case D3DTA_TEXTURE:
        value = "texel";
        break;
    case D3DTA_TFACTOR:
        value = "d3d_textureFactor";
        break;
    case D3DTA_SPECULAR:
        value = "specular";
        break;
    case D3DTA_TEMP:
        value = "temp";
        break;
    case D3DTA_CONSTANT:
        value = "d3d_stageConstants[" + std::to_string(stage) + "]";
        break;
    default:
        value = "current";
        break;
    }
    if (code & D3DTA_ALPHAREPLICATE)
        value = "vec4(" + value + ".a)";
    if (code & D3DTA_COMPLEMENT)
        value = "(vec4(1.0) - " + value + ")";
    return value + (alpha ? ".a" : ".rgb");
}

// The expression of a stage operation over arguments of the type `type`.
std::string operation(DWORD op, const std::string& type, const std::string& a0, const std::string& a1, const std::string& a2)
{
    switch (op) {
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
        return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
        return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
        return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
        return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
        return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT:
        return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix() returns its second operand at weight 1, so a2 goes first: an alpha of 0.25 gives a
    // quarter of a1 and three quarters of a2.
    case D3DTOP_BLENDDIFFUSEALPHA:
        return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", texel.a)";
    case D3DTOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", d3d_textureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", current.a)";
    // The factor 4 makes up for both vectors being only -0.5..0.5 long per axis: two arguments of
    // (0.5, 0.5, 1.0) give 4 * 0.25 = 1.
    case D3DTOP_DOTPRODUCT3:
        return type + "(4.0 * dot(vec3(" + a1 + ") - 0.5, vec3(" + a2 + ") - 0.5))";
    case D3DTOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // D3DTOP_SELECTARG1 ends here, as does any operation without a case of its own.
    default:
        return a1;
    }
}

// Stages hand their result on in `current`. Colour and alpha go into the locals c and a and are
// assigned together, so that the alpha expression still reads the previous stage's value; the
// braces let each stage declare its own pair.
void writeStage(std::ostringstream& out, const FixedStage& stage, unsigned index)
{
    out << "    texel = ";
    if (stage.textured)
        out << "texture(d3d_stage" << index << ", v_texcoord" << index << ".xy);\n";
    else
        out << "vec4(1.0);\n"; // a stage without a texture reads white, as Direct3D's does
    const std::string color = operation(stage.colorOp, "vec3", argument(stage.colorArg0, index, false),
                                        argument(stage.colorArg1, index, false), argument(stage.colorArg2, index, false));
    out << "    {\n        vec3 c = clamp(" << color << ", 0.0, 1.0);\n";
    // The dot product fills alpha as well, so the stage's alphaOp is not consulted.
    if (stage.colorOp == D3DTOP_DOTPRODUCT3) {
        out << "        current = vec4(c, c.r);\n    }\n";
        return;
    }
    std::string alpha = "current.a";
    if (stage.alphaOp != D3DTOP_DISABLE)
        alpha = operation(stage.alphaOp, "float", argument(stage.alphaArg0, index, true), argument(stage.alphaArg1, index, true),
                          argument(stage.alphaArg2, index, true));
    out << "        float a = clamp(" << alpha << ", 0.0, 1.0);\n        current = vec4(c, a);\n    }\n";
}

// The prelude already has a #version, and GLSL does not allow another one further down. Each line
// is given a newline, even a last one that had none, so that the #undef after the source starts on
// its own line.
std::string withoutVersionLine(const std::string& source)
{
    std::istringstream in(source);
    std::string line, result;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // Blanked, not removed, so that compile errors keep their line numbers.
        if (start != std::string::npos && line.compare(start, 8, "#version") == 0)
            line.clear();
        result += line + "\n";
    }
    return result;
}

} // namespace

std::string fixedVertexShader(const FixedVertexKey& key)
{
    std::ostringstream out;
    out << kVertexPrelude << kFogFactor << kClipConversion;
    out << "uniform mat4 d3d_worldViewProj;\nuniform mat4 d3d_worldView;\nuniform vec4 d3d_viewport;\nuniform int d3d_vertexFog;\n";
    out << "void main()\n{\n";
    // These positions go straight to the layer's clip space, half pixel included, so
    // d3d_toLayerClipSpace() is not called. In a viewport 640 wide at 0, x = 319.5 gives 320 / 640
    // * 2 - 1 = 0. Multiplying by w cancels the perspective divide but keeps w for interpolating
    // the other outputs.
    if (key.preTransformed) {
        // x, y in pixels of the render target, z the depth, w = 1 / w.
        out << "    float w = in_position.w > 0.0 ? 1.0 / in_position.w : 1.0;\n"
               "    vec2 ndc = (in_position.xy + 0.5 - d3d_viewport.xy) / d3d_viewport.zw * 2.0 - 1.0;\n"
               "    gl_Position = vec4(ndc, in_position.z * 2.0 - 1.0, 1.0) * w;\n"
               "    v_fog = 1.0;\n";
    } else {
        // d3d_vertexFog: 0 none, 1 the distance for table fog, 2..4 the
        // factor of vertex fog mode d3d_vertexFog - 1.
        out << "    gl_Position = d3d_worldViewProj * in_position;\n"
               "    float depth = abs((d3d_worldView * in_position).z);\n"
               "    v_fog = d3d_vertexFog == 0 ? 1.0 : d3d_vertexFog == 1 ? depth : d3d_fogFactor(d3d_vertexFog - 1, depth);\n"
               "    d3d_toLayerClipSpace();\n";
    }
    out << "    v_color0 = in_color;\n    v_color1 = in_specular;\n";
    // The coordinate set is chosen here so that stage n of the pixel half can simply read
    // v_texcoord n. The remainder keeps the number among the declared inputs: 10 becomes
    // in_texcoord2.
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage)
        out << "    v_texcoord" << stage << " = in_texcoord" << unsigned(key.coordinateSet[stage] % kCoordinateSets) << ";\n";
    out << "    gl_PointSize = d3d_pointSize;\n}\n";
    return out.str();
}

// `current` starts as the diffuse colour, so a stageCount of 0 passes that on to d3d_finish.
// stageCount must not exceed kTextureStageCount, the size of the stage array.
std::string fixedPixelShader(const FixedPixelKey& key)
{
    std::ostringstream out;
    out << kPixelPrelude;
    out << "uniform vec4 d3d_textureFactor;\nuniform vec4 d3d_stageConstants[" << kTextureStageCount << "];\n";
    // writeStage() samples under the same `textured` test and the same name, so the two places
    // have to change together.
    for (unsigned stage = 0; stage < key.stageCount; ++stage)
        if (key.stages[stage].textured)
            out << "uniform sampler2D d3d_stage" << stage << ";\n";
    out << "void main()\n{\n"
           "    vec4 diffuse = v_color0;\n    vec4 specular = v_color1;\n    vec4 current = diffuse;\n"
           "    vec4 temp = vec4(0.0);\n    vec4 texel;\n";
    for (unsigned stage = 0; stage < key.stageCount; ++stage)
        writeStage(out, key.stages[stage], stage);
    out << "    d3d_fragColor = d3d_finish(current);\n}\n";
    return out.str();
}

std::string wrapVertexShader(const std::string& source)
{
    std::ostringstream out;
    out << kVertexPrelude << kClipConversion << "uniform vec4 vs_c[256];\n";
    out << "#define main d3d_shader_main\n#line 1\n" << withoutVersionLine(source) << "#undef main\n";
    // Outputs get defaults first, in case the shader leaves some unwritten. The clip conversion
    // comes last because it alters the gl_Position the shader has set.
    out << "void main()\n{\n"
           "    v_color0 = vec4(1.0);\n    v_color1 = vec4(0.0);\n";
    for (unsigned set = 0; set < kCoordinateSets; ++set)
        out << "    v_texcoord" << set << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    out << "    v_fog = 1.0;\n    gl_PointSize = d3d_pointSize;\n"
           "    d3d_shader_main();\n    d3d_toLayerClipSpace();\n}\n";
    return out.str();
}

std::string wrapPixelShader(const std::string& source)
{
    std::ostringstream out;
    out << kPixelPrelude << "uniform vec4 ps_c[32];\n";
    for (unsigned sampler = 0; sampler < kTextureStageCount; ++sampler)
        out << "uniform sampler2D ps_s" << sampler << ";\n";
    // A plain global rather than an output: the wrapped shader's colour still has to pass through
    // d3d_finish. It starts as opaque black.
    out << "vec4 ps_out;\n";
    out << "#define main d3d_shader_main\n#line 1\n" << withoutVersionLine(source) << "#undef main\n";
    out << "void main()\n{\n    ps_out = vec4(0.0, 0.0, 0.0, 1.0);\n    d3d_shader_main();\n"
           "    d3d_fragColor = d3d_finish(ps_out);\n}\n";
    return out.str();
}

std::string pixelFinishShader(const PixelFinishKey& key)
{
    std::ostringstream out;
    out << "#version 330 core\nin float v_fog;\n"
           "uniform float d3d_alphaReference;\nuniform vec4 d3d_fogColor;\nuniform vec4 d3d_fogParams;\n";
    if (key.fogMode > 1)
        out << kFogFactor;
    out << "vec4 d3d_finish(vec4 color)\n{\n    color = clamp(color, 0.0, 1.0);\n";
    // Alpha is rounded to whole steps of 0..255 so that equality can hold: 0.5 becomes
    // floor(128.0) = 128. d3d_alphaReference has to use the same scale.
    if (key.alphaFunction != 0)
        out << "    float a = floor(color.a * 255.0 + 0.5);\n    float r = d3d_alphaReference;\n"
               "    if (!("
            << alphaComparison(key.alphaFunction) << "))\n        discard;\n";
    // Fog comes after the alpha test and leaves alpha alone; factor 1 keeps the colour and 0 gives
    // pure fog. fogMode 4 calls d3d_fogFactor(3, v_fog), the linear mode: start 10, end 50 and
    // distance 20 give 30 / 40 = 0.75.
    if (key.fogMode == 1)
        out << "    color.rgb = mix(d3d_fogColor.rgb, color.rgb, clamp(v_fog, 0.0, 1.0));\n";
    else if (key.fogMode > 1)
        out << "    color.rgb = mix(d3d_fogColor.rgb, color.rgb, d3d_fogFactor(" << unsigned(key.fogMode - 1) << ", v_fog));\n";
    out << "    return color;\n}\n";
    return out.str();
}

bool readsFog(const std::string& source)
{
    const std::string name = "v_fog";
    // The cast matters because isalnum() is undefined for the negative values a plain char may
    // hold.
    auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Only whole identifiers count: "my_v_fog" and "v_fog2" are passed over, "v_fog * x" is a
    // match.
    for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1)) {
        const size_t end = at + name.size();
        const size_t lineStart = source.rfind('\n', at);
        // The search may run on into later lines, so a "//" hides the name only if it lies before
        // it.
        const size_t comment = source.find("//", lineStart == std::string::npos ? 0 : lineStart);
        const bool commented = comment != std::string::npos && comment < at;
        if (!commented && (at == 0 || !partOfName(source[at - 1])) && (end == source.size() || !partOfName(source[end])))
            return true;
    }
    return false;
}

} // namespace glsl

} // namespace platform
