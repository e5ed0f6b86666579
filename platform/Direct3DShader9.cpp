/*
 * Compiles a source, wrapped in the layer's declarations, to a shader object and drops the
 * programs linked from it before deleting it.
 */
#include "platform/Direct3DShader9.h"

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFixedFunction.h"
#include "platform/Direct3DProgram.h"

namespace platform {

Direct3DShader9::Direct3DShader9(Direct3DDevice9& device, Stage stage) : Direct3DResource9(device), shaderStage(stage) {}

Direct3DShader9::~Direct3DShader9()
{
    releaseFromDevice();
}

bool Direct3DShader9::compile(const std::string& source, std::string& log)
{
    const bool vertex = shaderStage == Stage::Vertex;
    ownFog = !vertex && glsl::readsFog(source);
    shader = Direct3DProgramCache::compile(vertex, vertex ? glsl::wrapVertexShader(source) : glsl::wrapPixelShader(source), log);
    return shader != 0;
}

void Direct3DShader9::freeDeviceObjects()
{
    if (!shader)
        return;
    // Comes before the deletion, while the name still belongs to this shader; the zero check above
    // skips shaders that never compiled.
    getDevice()->forgetShader(shader);
    glDeleteShader(shader);
    shader = 0;
}

} // namespace platform
