#pragma once
#include <string>
#include <vector>

// Where the GLSL text of a registered shader file lives and how it is handed
// to the device: the game registers its shaders under their Direct3D file
// names ("billboards3D.vsh", "BlackAndWhite.hlsl"); the text we compile is a
// GLSL file beside that name whose extension says the stage (see
// CShaderManager for the whole convention).

// A preprocessor macro handed to a shader build; an empty definition defines
// the name alone.
struct TShaderMacro {
    std::string name;
    std::string definition;
};

// The folder every shader file name without a folder of its own lies in.
extern const char kShaderFolder[];

// A name with a '/' or '\' is taken as written; any other lies in the shader folder.
std::string getShaderSourcePath(const std::string& file);
// The registered path with its extension (from the last '.' of the file name,
// none when it has none) replaced by ".vert.glsl" or ".frag.glsl".
std::string getGLSLPath(const std::string& sourcePath, bool vertex);
// The text of a GLSL file, looked up without regard to case as every data file
// is. False with the reason in `error` when it cannot be read or is
// implausibly large for a shader.
bool readShaderText(const std::string& path, std::string& text, std::string& error);
// The text with a "#define" line per macro in front and the line numbering
// restarted, so the compiler's messages name the lines of the file.
std::string withMacros(const std::vector<TShaderMacro>& macros, const std::string& text);
