/*
 * Turns shader texts into OpenGL shader objects and links them in threes (vertex half, pixel half,
 * finish) into cached programs. The object names of the two halves go to program(), which fetches
 * the finish, looks up the combination and links it on a miss. Failures are stored as 0 under
 * their key, so a bad key is neither built nor reported again. Except for abandon(), work on the
 * cache needs its OpenGL context current.
 */
#include "platform/Direct3DProgram.h"

#include <string>

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DStates.h"

namespace platform {

namespace {

// Indexed by VertexInput, so both orders must change together: Texcoord0 is 7, its eight sets fill
// 7 to 14, Tangent is 15 and Binormal 16.
const char* const kInputNames[] = {
    "in_position",   "in_blendweight", "in_blendindices", "in_normal",     "in_psize",      "in_color",
    "in_specular",   "in_texcoord0",   "in_texcoord1",    "in_texcoord2",  "in_texcoord3",  "in_texcoord4",
    "in_texcoord5",  "in_texcoord6",   "in_texcoord7",    "in_tangent",    "in_binormal",
};
static_assert(sizeof kInputNames / sizeof kInputNames[0] == size_t(VertexInput::Count), "one name per vertex input");

// The info log of a shader or program object, without its trailing line ends.
std::string infoLog(GLuint object, void (*getParameter)(GLuint, GLenum, GLint*),
                    void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*))
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        getLog(object, length, nullptr, &log[0]);
    // OpenGL counts the terminating null in the length, so the buffer ends in at least one '\0':
    // "error\n\0" becomes "error".
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

std::string shaderLog(GLuint shader)
{
    return infoLog(shader, epoxy_glGetShaderiv, epoxy_glGetShaderInfoLog);
}

std::string programLog(GLuint program)
{
    return infoLog(program, epoxy_glGetProgramiv, epoxy_glGetProgramInfoLog);
}

// The size of an active uniform array (how many registers a shader uses).
int activeArraySize(GLuint program, const char* name)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // An array may be listed as "vs_c[0]" or as plain "vs_c", so both spellings are compared.
    const std::string element = std::string(name) + "[0]";
    for (GLint i = 0; i < count; ++i) {
        char found[64];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof found, nullptr, &size, &type, found);
        if (element == found || std::string(name) == found)
            return size;
    }
    // The linker drops uniforms that nothing reads, so an unused array counts as 0 registers.
    return 0;
}

} // namespace

Direct3DProgramCache::~Direct3DProgramCache()
{
    releaseAll();
}

unsigned Direct3DProgramCache::compile(bool vertex, const std::string& source, std::string& log)
{
    // On success the caller owns the returned object and `log` is left as it was.
    const GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE)
        return shader;
    log = shaderLog(shader);
    // The log has to be read before this, as it goes with the object.
    glDeleteShader(shader);
    return 0;
}

unsigned Direct3DProgramCache::compileFixedHalf(bool vertex, const std::string& source)
{
    std::string log;
    const unsigned shader = compile(vertex, source, log);
    if (!shader)
        device.report("Direct3DDevice9: a generated " + std::string(vertex ? "vertex" : "pixel") + " program does not compile: " + log);
    return shader;
}

unsigned Direct3DProgramCache::fixedVertexHalf(const FixedVertexKey& key)
{
    const auto found = vertexHalves.find(key);
    if (found != vertexHalves.end())
        return found->second;
    // A 0 from a failed compile is stored like any other result, so the next call finds it and
    // returns 0 without compiling or reporting.
    return vertexHalves.emplace(key, compileFixedHalf(true, glsl::fixedVertexShader(key))).first->second;
}

unsigned Direct3DProgramCache::fixedPixelHalf(const FixedPixelKey& key)
{
    const auto found = pixelHalves.find(key);
    if (found != pixelHalves.end())
        return found->second;
    return pixelHalves.emplace(key, compileFixedHalf(false, glsl::fixedPixelShader(key))).first->second;
}

unsigned Direct3DProgramCache::pixelFinish(const PixelFinishKey& key)
{
    const auto found = finishes.find(key);
    if (found != finishes.end())
        return found->second;
    return finishes.emplace(key, compileFixedHalf(false, glsl::pixelFinishShader(key))).first->second;
}

bool Direct3DProgramCache::link(unsigned vertexShader, unsigned pixelShader, unsigned finish, Direct3DProgram& result,
                                std::string& log) const
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, pixelShader);
    glAttachShader(program, finish);
    GLint attributeSlots = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributeSlots);
    // Locations take effect only at the next link, so they are bound before it. With 16 slots,
    // inputs 0 to 15 are bound and in_binormal (16) is left for the linker to place. Binding a
    // name the shaders do not use is harmless.
    for (GLuint input = 0; input < GLuint(VertexInput::Count) && GLint(input) < attributeSlots; ++input)
        glBindAttribLocation(program, input, kInputNames[input]);
    glBindFragDataLocation(program, 0, "d3d_fragColor");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // On failure `result` keeps its defaults; its program of 0 is how the cache recognises a
    // failed link.
    if (linked != GL_TRUE) {
        log = programLog(program);
        glDeleteProgram(program);
        return false;
    }
    result.program = program;
    // Read back rather than assumed: an input the shaders do not use gives -1, and one beyond the
    // bound slots has whatever location the linker chose.
    for (size_t i = 0; i < result.inputs.size(); ++i)
        result.inputs[i] = glGetAttribLocation(program, kInputNames[i]);
    // Gives -1 for a uniform the program lacks, which happens regularly since the halves differ;
    // OpenGL ignores values sent to -1.
    auto uniform = [program](const char* name) { return glGetUniformLocation(program, name); };
    result.worldViewProj = uniform("d3d_worldViewProj");
    result.worldView = uniform("d3d_worldView");
    result.viewport = uniform("d3d_viewport");
    result.posFixup = uniform("d3d_posFixup");
    result.pointSize = uniform("d3d_pointSize");
    result.vertexFog = uniform("d3d_vertexFog");
    result.fogParams = uniform("d3d_fogParams");
    result.alphaReference = uniform("d3d_alphaReference");
    result.fogColor = uniform("d3d_fogColor");
    result.textureFactor = uniform("d3d_textureFactor");
    result.stageConstants = uniform("d3d_stageConstants");
    result.vertexConstants = uniform("vs_c");
    result.pixelConstants = uniform("ps_c");
    result.vertexConstantCount = activeArraySize(program, "vs_c");
    result.pixelConstantCount = activeArraySize(program, "ps_c");
    // Stage i samples texture unit i, in both the generated halves and the
    // game's pixel shaders.
    glUseProgram(program);
    for (unsigned stage = 0; stage < kTextureStageCount; ++stage) {
        const std::string index = std::to_string(stage);
        const GLint fixed = uniform(("d3d_stage" + index).c_str());
        const GLint own = uniform(("ps_s" + index).c_str());
        if (fixed >= 0)
            glUniform1i(fixed, GLint(stage));
        if (own >= 0)
            glUniform1i(own, GLint(stage));
    }
    return true;
}

Direct3DProgram* Direct3DProgramCache::program(unsigned vertexShader, unsigned pixelShader, const PixelFinishKey& finish)
{
    // Fetched first, so the finish is compiled and cached even when one of the halves is 0.
    const unsigned finishShader = pixelFinish(finish);
    if (!vertexShader || !pixelShader || !finishShader)
        return nullptr;
    const auto key = std::make_tuple(vertexShader, pixelShader, finish);
    const auto found = programs.find(key);
    // An entry whose program is 0 is a link that failed earlier and was already reported.
    if (found != programs.end())
        return found->second.program ? &found->second : nullptr;
    // Inserted before linking, so that a failure leaves its entry behind. Map elements do not move
    // when others are added, so the returned pointer holds until forgetShader, releaseAll or
    // abandon drops the entry.
    Direct3DProgram& created = programs[key];
    std::string log;
    if (!link(vertexShader, pixelShader, finishShader, created, log)) {
        device.report("Direct3DDevice9: the vertex and pixel shaders do not link together: " + log);
        return nullptr;
    }
    return &created;
}

void Direct3DProgramCache::forgetShader(unsigned shader)
{
    // OpenGL may hand a deleted shader's name to a new one; a program left under the old name
    // would then be found for the wrong shader. Entries of failed links hold 0, which
    // glDeleteProgram ignores.
    for (auto it = programs.begin(); it != programs.end();) {
        if (std::get<0>(it->first) == shader || std::get<1>(it->first) == shader) {
            glDeleteProgram(it->second.program);
            it = programs.erase(it);
        } else {
            ++it;
        }
    }
}

void Direct3DProgramCache::abandon()
{
    // The names died with the context, and deleting them in another context could hit unrelated
    // objects. The emptied maps also leave the destructor nothing to delete.
    programs.clear();
    vertexHalves.clear();
    pixelHalves.clear();
    finishes.clear();
}

void Direct3DProgramCache::releaseAll()
{
    // Programs go first, because a shader object lives on while it is attached to one. Clearing
    // the maps makes a second call, such as the destructor's, do nothing.
    for (auto& entry : programs)
        glDeleteProgram(entry.second.program);
    programs.clear();
    for (auto& entry : vertexHalves)
        glDeleteShader(entry.second);
    for (auto& entry : pixelHalves)
        glDeleteShader(entry.second);
    for (auto& entry : finishes)
        glDeleteShader(entry.second);
    vertexHalves.clear();
    pixelHalves.clear();
    finishes.clear();
}

} // namespace platform
