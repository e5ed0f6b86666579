/*
 * Finds the GLSL file behind a registered shader name, reads its text within a size limit and puts
 * macro definitions in front of it.
 */
#include "engine/render/ShaderSource.h"

#include <fstream>
#include <iterator>

#include "engine/support/FileUtils.h"

namespace {

// Far beyond any shader we write; anything larger is not a shader.
constexpr int kMaxShaderBytes = 1 << 20;

} // namespace

const char kShaderFolder[] = "data/shaders/";

std::string getShaderSourcePath(const std::string& file)
{
    // Any slash marks the name as a path of its own, so the default folder is not added.
    if (file.find_first_of("/\\") != std::string::npos)
        return file;
    return kShaderFolder + file;
}

std::string getGLSLPath(const std::string& sourcePath, bool vertex)
{
    // Without a separator, npos + 1 wraps to 0, the start of the name. A dot before nameStart
    // belongs to a folder: "a.b/sky" becomes "a.b/sky.vert.glsl".
    const size_t nameStart = sourcePath.find_last_of("/\\") + 1;
    const size_t dot = sourcePath.rfind('.');
    const std::string base = dot != std::string::npos && dot >= nameStart ? sourcePath.substr(0, dot) : sourcePath;
    return base + (vertex ? ".vert.glsl" : ".frag.glsl");
}

bool readShaderText(const std::string& path, std::string& text, std::string& error)
{
    const std::string resolved = resolvePath(path);
    const int size = getFileSize(resolved);
    // A negative size is taken as an unreadable file; an empty one passes.
    if (size < 0) {
        error = "cannot read '" + path + "'";
        return false;
    }
    if (size > kMaxShaderBytes) {
        error = "'" + path + "' is too large for a shader (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::ifstream in(resolved, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = "cannot read '" + path + "'";
        return false;
    }
    return true;
}

std::string withMacros(const std::vector<TShaderMacro>& macros, const std::string& text)
{
    std::string result;
    for (const TShaderMacro& macro : macros)
        result += "#define " + macro.name + (macro.definition.empty() ? "" : " " + macro.definition) + "\n";
    // Restarting the line count keeps the number of macros from shifting the lines in compiler
    // messages.
    return result + "#line 1\n" + text;
}
