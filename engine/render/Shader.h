#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ShaderConstants.h"
#include "platform/Direct3DTypes.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {
class Direct3DDevice9;
class Direct3DVertexShader9;
class Direct3DPixelShader9;
class Direct3DVertexDeclaration9;
} // namespace platform

// One named shader of the shader manager: a vertex half with its vertex
// declaration and a pixel half, each with its constant table when its source
// declares constants. Either half may be missing.
//
// A record is a plain value holding raw device pointers: copying one copies
// the pointers without adding references and destroying one releases nothing;
// only `release` does. Drawing code reads the fields directly: it sets the
// declaration and writes its constants through the tables.
//
// The build steps keep the names of the Direct3D original they stand for:
// "assembly" vertex shaders (files not ending in ".hlsl") get the register
// macros LAST_CONSTANT and PREV_LAST_CONSTANT (or PS_SUPPORTS_TEX2DPROJ) and
// no constant table; "HLSL" shaders (".hlsl") get the pixel-shader profile
// macros and a constant table. Every failure is logged and answered false.
class CShader {
public:
    platform::Direct3DVertexShader9* vertexShader = nullptr;
    platform::Direct3DVertexDeclaration9* vertexDeclaration = nullptr;
    std::shared_ptr<const CShaderConstants> vertexConstants;
    platform::Direct3DPixelShader9* pixelShader = nullptr;
    std::shared_ptr<const CShaderConstants> pixelConstants;
    // The vertex formats of the streams the declaration was built from.
    std::vector<DWORD> streamFVFs;
    // The file names as registered; empty for a half never registered.
    std::string vertexShaderFile;
    std::string pixelShaderFile;

    // Sets the declaration and vertex shader when the record has a vertex
    // half, and the pixel shader when it has a pixel half; a missing half
    // leaves the device's current one in place. Remembers what it set for
    // CShaderManager::unsetShaders.
    void set(platform::Direct3DDevice9* device) const;
    // The sampler register of a pixel constant of that name; -1 when there is
    // no such constant, it is not a sampler, or the pixel half has no table.
    int getSamplerIndex(const std::string& name) const;
    // Releases every device object of the record and forgets the tables.
    void release();
    bool hasVertexShader() const { return vertexShader != nullptr; }
    bool hasPixelShader() const { return pixelShader != nullptr; }

    // Build steps. `elements` end with D3DDECL_END().
    bool assembleVertexShader(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements, const std::string& file);
    bool assembleVertexShaderFVF(platform::Direct3DDevice9* device, DWORD fvf, const std::string& file);
    bool createHLSLVertexShader(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements, const std::string& file,
                                const std::string& profile);
    bool createHLSLPixelShader(platform::Direct3DDevice9* device, const std::string& file, const std::string& profile);
    // Reads an HLSL-kind source with its constant table and prepares its text
    // with the pixel-shader macros and the profile; the device compiles it.
    static bool compileHLSL(const std::string& file, const std::string& profile, CShaderConstants::Stage stage, std::string& source,
                            std::shared_ptr<CShaderConstants>& constants);

private:
    bool createDeclaration(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements);
};
