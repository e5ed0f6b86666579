/*
 * Builds the vertex and pixel halves of a shader record from source files and puts them on the
 * device. Both build paths read the text, add macros in front of the device's compile call, and
 * store the resulting objects in the record. The HLSL path also reads a constant table from the
 * source, which getSamplerIndex later searches. Objects are held by raw pointer, so each build
 * step releases what it is about to replace.
 */
#include "engine/render/Shader.h"

#include "engine/render/ShaderManager.h"
#include "engine/render/ShaderSource.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DVertexDeclaration9.h"
#include "platform/MessageBox.h"

namespace {

template <typename T>
void releaseShaderObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Compiler logs end with line feeds that would only pad the warning.
std::string trimmed(const std::string& text)
{
    // Text of nothing but blanks finds no position and becomes empty; "error\r\n" becomes "error".
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The compiler's own log says most, so the result code is put into words only when the log is
// empty.
std::string assemblyErrorText(HRESULT result, const std::string& log)
{
    if (!log.empty())
        return log;
    if (result == D3DERR_INVALIDCALL)
        return "Invalid call";
    if (result == D3DXERR_INVALIDDATA)
        return "Invalid data";
    if (result == E_OUTOFMEMORY)
        return "Out of memory";
    return "Unknown DX Error";
}

const char* pixelFailureReason(HRESULT result)
{
    if (result == D3DERR_INVALIDCALL)
        return "D3DERR_INVALIDCALL";
    if (result == D3DERR_OUTOFVIDEOMEMORY)
        return "D3DERR_OUTOFVIDEOMEMORY";
    if (result == E_OUTOFMEMORY)
        return "E_OUTOFMEMORY";
    return "UNKNOWN_REASON";
}

// The same text for both halves: the message predates pixel shaders.
void logCompileError(const std::string& file, const std::string& log)
{
    logWarning("HLSL Compile error at vertex shader '%s': %s", file.c_str(), log.empty() ? "Unknown error" : trimmed(log).c_str());
}

std::vector<TShaderMacro> assemblyMacros()
{
    // Registers count from 0: with 256 of them LAST_CONSTANT is 255 and PREV_LAST_CONSTANT 254.
    // The second is defined only for pixel shader versions below 14, in place of
    // PS_SUPPORTS_TEX2DPROJ.
    const int registers = CShaderManager::getMaxVertexShaderConstants();
    std::vector<TShaderMacro> macros{{"LAST_CONSTANT", std::to_string(registers - 1)}};
    if (CShaderManager::getPixelShaderVersion() >= 14)
        macros.push_back({"PS_SUPPORTS_TEX2DPROJ", ""});
    else
        macros.push_back({"PREV_LAST_CONSTANT", std::to_string(registers - 2)});
    return macros;
}

} // namespace

void CShader::set(platform::Direct3DDevice9* device) const
{
    if (!device)
        return;
    if (vertexShader) {
        device->SetVertexDeclaration(vertexDeclaration);
        device->SetVertexShader(vertexShader);
        // The manager is given the address of this record, not a copy, so the record has to stay
        // where it is for as long as that pointer is used.
        CShaderManager::lastVertexShader = this;
    }
    if (pixelShader) {
        device->SetPixelShader(pixelShader);
        CShaderManager::lastPixelShader = this;
    }
}

int CShader::getSamplerIndex(const std::string& name) const
{
    const TShaderConstant* constant = pixelConstants ? pixelConstants->find(name) : nullptr;
    // A constant in another register set has an index too, but it would not be a sampler stage.
    if (!constant || constant->registerSet != TShaderConstant::RegisterSet::Sampler)
        return -1;
    return constant->registerIndex;
}

// Copies of a record share its device pointers without references of their own, so only one of
// them may be released, and the others must not be used afterwards. The tables are shared
// pointers: a reset gives up this record's share only.
void CShader::release()
{
    vertexConstants.reset();
    releaseShaderObject(vertexShader);
    releaseShaderObject(vertexDeclaration);
    releaseShaderObject(pixelShader);
    pixelConstants.reset();
}

bool CShader::createDeclaration(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements)
{
    // The old declaration goes first because the call below overwrites the pointer.
    releaseShaderObject(vertexDeclaration);
    return SUCCEEDED(device->CreateVertexDeclaration(elements, &vertexDeclaration));
}

bool CShader::assembleVertexShader(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements, const std::string& file)
{
    if (!device || !createDeclaration(device, elements))
        return false;
    releaseShaderObject(vertexShader);
    const std::string sourcePath = getShaderSourcePath(file);
    std::string text, log;
    // Preset so that a file that cannot be read takes the same failure path as one that does not
    // compile. If reading left no log either, the warning says "Invalid data".
    HRESULT result = D3DXERR_INVALIDDATA;
    if (readShaderText(getGLSLPath(sourcePath, true), text, log))
        result = device->CreateVertexShader(withMacros(assemblyMacros(), text), &vertexShader, &log);
    if (SUCCEEDED(result))
        return true;
    logWarning("Compile error at ASM vertex shader '%s': %s", sourcePath.c_str(), trimmed(assemblyErrorText(result, log)).c_str());
    vertexShader = nullptr;
    return false;
}

bool CShader::assembleVertexShaderFVF(platform::Direct3DDevice9* device, DWORD fvf, const std::string& file)
{
    // Large enough for the elements of any FVF code together with the end marker that
    // D3DXDeclaratorFromFVF writes.
    D3DVERTEXELEMENT9 elements[MAX_FVF_DECL_SIZE];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, elements))) {
        platform::messageBox(nullptr, "Invalid FVF to create vertex shader", "error", MB_OK);
        return false;
    }
    return assembleVertexShader(device, elements, file);
}

// The two outputs are written only on success; after a failure the caller's source and constants
// are as they were.
bool CShader::compileHLSL(const std::string& file, const std::string& profile, CShaderConstants::Stage stage, std::string& source,
                          std::shared_ptr<CShaderConstants>& constants)
{
    const bool vertex = stage == CShaderConstants::Stage::Vertex;
    std::string text, error;
    auto table = std::make_shared<CShaderConstants>(stage);
    // The table is read from the plain text, before the macros are added to it.
    if (!readShaderText(getGLSLPath(getShaderSourcePath(file), vertex), text, error) || !table->read(text, error)) {
        logCompileError(file, error);
        return false;
    }
    std::vector<TShaderMacro> macros = CShaderManager::getPixelShaderMacros();
    // The profile reaches the source as a macro name: "ps_2_0" defines PROFILE_ps_2_0.
    macros.push_back({"PROFILE_" + profile, ""});
    source = withMacros(macros, text);
    constants = std::move(table);
    return true;
}

bool CShader::createHLSLVertexShader(platform::Direct3DDevice9* device, const D3DVERTEXELEMENT9* elements, const std::string& file,
                                     const std::string& profile)
{
    std::string source, log;
    std::shared_ptr<CShaderConstants> constants;
    // Nothing in the record has changed yet, so a source that cannot be read or parsed leaves the
    // earlier shader in place. Past this point the old one is gone.
    if (!device || !compileHLSL(file, profile, CShaderConstants::Stage::Vertex, source, constants))
        return false;
    releaseShaderObject(vertexShader);
    const HRESULT result = device->CreateVertexShader(source, &vertexShader, &log);
    // This code means the source did not compile, and the log holds the reason. Other failures
    // come from creating the object and are reported without the log.
    if (result == D3DXERR_INVALIDDATA) {
        logCompileError(file, log);
        return false;
    }
    if (FAILED(result)) {
        logWarning("Failed hlsl CreateVertexShader '%s'", file.c_str());
        return false;
    }
    if (!createDeclaration(device, elements)) {
        logWarning("CreateVertexDeclaration failed for vertex shader %s", file.c_str());
        return false;
    }
    // Stored last, so the record takes the new table only once both the shader and its declaration
    // exist.
    vertexConstants = std::move(constants);
    return true;
}

bool CShader::createHLSLPixelShader(platform::Direct3DDevice9* device, const std::string& file, const std::string& profile)
{
    std::string source, log;
    std::shared_ptr<CShaderConstants> constants;
    if (!device || !compileHLSL(file, profile, CShaderConstants::Stage::Pixel, source, constants))
        return false;
    releaseShaderObject(pixelShader);
    // The table goes together with the shader it describes. If the creation below fails,
    // getSamplerIndex answers -1 rather than registers of the old shader.
    pixelConstants.reset();
    const HRESULT result = device->CreatePixelShader(source, &pixelShader, &log);
    if (result == D3DXERR_INVALIDDATA) {
        logCompileError(file, log);
        return false;
    }
    if (FAILED(result)) {
        logWarning("Failed hlsl CreatePixelShader '%s'.\nReason: %s", file.c_str(), pixelFailureReason(result));
        return false;
    }
    pixelConstants = std::move(constants);
    return true;
}
