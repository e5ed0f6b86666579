#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/render/Shader.h"
#include "engine/render/ShaderSource.h"

namespace platform {
class Direct3DDevice9;
}
class CTexture;
class CTextureManager;
struct TRenderContext;

// The game's programmable shaders, kept by name. Drawing code asks for a
// shader by name, sets it and writes its constants through its tables.
//
// Shader files. The engine registers every shader under its Direct3D file
// name ("billboards3D.vsh", "BlackAndWhite.hlsl"); a name without a folder
// lies in "data/shaders/". The text compiled is GLSL in a file beside that
// name, the extension replaced by the stage:
//     vertex halves   <title>.vert.glsl    billboards3D.vsh   -> billboards3D.vert.glsl
//     pixel halves    <title>.frag.glsl    BlackAndWhite.hlsl -> BlackAndWhite.frag.glsl
// The registered extension still decides how a half is built: ".hlsl"
// (exactly) is an "HLSL" half, anything else an "assembly" vertex half, and a
// pixel half that is not ".hlsl" is not built at all.
//
// Sources follow the device layer's GLSL convention (platform/Direct3DShader9.h:
// no "#version", registers vs_c[] and ps_c[], samplers ps_s0..ps_s7, inputs
// in_*, varyings v_*, output ps_out). A source names its constants for the
// constant table with declaration comments, one per line:
//     // constant world_view_proj c0 4      float registers c0..c3
//     // constant camera_front c4           one register
//     // constant diffuse_texture s0        sampler 0 (pixel halves only)
// Only HLSL halves get a table, as only HLSL shaders had one. A declaration
// that is malformed, names registers the stage does not have or repeats a
// name fails the build as a syntax error would.
//
// Macros become "#define" lines in front of the text: HLSL halves get the
// pixel-shader profile macros (PIXEL_SHADERS_2_0 ... PIXEL_SHADERS_1_1 and
// PS_SUPPORTS_TEX2DPROJ, as far as the profile reaches) and PROFILE_<profile>
// (PROFILE_vs_1_1, PROFILE_ps_2_0 ...); assembly halves get LAST_CONSTANT and
// either PREV_LAST_CONSTANT or, from profile 1.4 on, PS_SUPPORTS_TEX2DPROJ.
// Shaders keep the macros they were built with until they are reloaded.
//
// Failures. A half that does not build is logged once and replaced by the
// dummy shader of its stage ("data/shaders/dummy_vs.vsh",
// "data/shaders/dummy_ps.hlsl"), which draws in plain magenta so the gap shows.
// The load operations answer false whenever the file asked for did not
// build, even when a dummy stands in for it.
//
// The device, its register count, the pixel-shader profile with its macros
// and the shaders set last are process-wide, shared by every manager.
class CShaderManager {
public:
    CShaderManager() = default;
    CShaderManager(const CShaderManager&) = delete;
    CShaderManager& operator=(const CShaderManager&) = delete;
    // Releases every shader; the shader textures belong to the texture manager.
    virtual ~CShaderManager();

    // Keeps the context's device as the shaders' device, reads its vertex
    // register count and chooses the best pixel-shader profile it offers.
    // Runs before any shader is loaded.
    void readHardwareFeatures(TRenderContext& context);
    // 20, 14, 13, 12 or 11 (ps_2_0 ... ps_1_1); -1 for the best the device
    // offers. Another value is reported and changes nothing.
    static void setPixelShaderProfile(int profile);
    static std::vector<std::string> getPixelShaderMacroNames();

    // Each builds the vertex half of the name from the file, with a
    // declaration of one stream per vertex format, stream numbers in list
    // order. Registering a vertex half replaces the whole record of the name:
    // pixel halves are registered after vertex halves.
    bool loadVertexShaderFVF(const std::string& name, DWORD fvf, const std::string& file);
    bool loadVertexShader(const std::string& name, const std::vector<DWORD>& fvfs, const std::string& file);
    bool compileVertexShader(const std::string& name, const D3DVERTEXELEMENT9* elements, const std::string& file);
    // Builds the pixel half of the name (the record is made when missing).
    bool loadPixelShader(const std::string& name, const std::string& file);
    // Builds the halves the name has again from their files, with today's
    // macros. False for an unknown name and when a half did not build.
    bool reloadShader(const std::string& name);
    // Every shader again; the names are collected first.
    bool reloadAllShaders();

    // Null for an unknown name, without a message.
    CShader* getShader(const std::string& name);
    std::vector<std::string> getShaderNames() const;
    // Sets the named shader on the device; an unknown name is reported.
    void setShader(const std::string& name);
    // Removes the vertex and pixel shader set last through CShader::set; the
    // declaration stays.
    static void unsetShaders();

    // The declaration of one stream per vertex format; false for a format
    // that describes no vertex or a list longer than a declaration holds.
    static bool buildDeclaration(const std::vector<DWORD>& fvfs, std::vector<D3DVERTEXELEMENT9>& elements);

    // The textures of "data/shaders/textures/" (.tga and .dds), by lower-case
    // file title; every level load refreshes them.
    void loadShaderTextures(CTextureManager& textures, TRenderContext& context);
    // Null, reported, for an unknown title.
    CTexture* getShaderTexture(const std::string& name) const;

    // Fog density for the shaders that fog by themselves.
    float getFogDensity() const { return fogDensity; }
    void setFogDensity(float density) { fogDensity = density; }

    static platform::Direct3DDevice9* getDevice() { return device; }
    static int getMaxVertexShaderConstants() { return maxVertexShaderConstants; }
    // 11 ... 20, 0 before a profile was chosen.
    static int getPixelShaderVersion() { return pixelShaderVersion; }
    static const std::string& getPixelShaderProfile() { return pixelShaderProfile; }
    static const std::vector<TShaderMacro>& getPixelShaderMacros() { return pixelShaderMacros; }

private:
    friend class CShader;

    static platform::Direct3DDevice9* device;
    static int maxVertexShaderConstants;
    static int pixelShaderVersion;
    static std::string pixelShaderProfile;
    static std::vector<TShaderMacro> pixelShaderMacros;
    static const CShader* lastVertexShader;
    static const CShader* lastPixelShader;

    std::map<std::string, CShader> shaders;
    float fogDensity = 0.05f;
    std::map<std::string, CTexture*> shaderTextures;
};
