/*
 * Keeps shader records by name and builds, rebuilds, selects and releases their vertex and pixel
 * halves. readHardwareFeatures supplies the device and pixel profile that the load functions use,
 * so it has to run first. A vertex load turns vertex formats into a declaration, builds a new
 * record and replaces the old one, while a pixel load changes the record in place; this is why the
 * vertex half must be loaded before the pixel half. When a build fails, the stage's dummy shader
 * is tried, but the caller still gets false.
 */
#include "engine/render/ShaderManager.h"

#include <iterator>

#include "engine/app/RenderContext.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"

platform::Direct3DDevice9* CShaderManager::device = nullptr;
int CShaderManager::maxVertexShaderConstants = 0;
int CShaderManager::pixelShaderVersion = 0;
std::string CShaderManager::pixelShaderProfile;
std::vector<TShaderMacro> CShaderManager::pixelShaderMacros;
// Null means that unsetShaders has nothing to remove for that stage.
const CShader* CShaderManager::lastVertexShader = nullptr;
const CShader* CShaderManager::lastPixelShader = nullptr;

namespace {

const char kDummyVertexShader[] = "data/shaders/dummy_vs.vsh";
const char kDummyPixelShader[] = "data/shaders/dummy_ps.hlsl";
const char kVertexProfile[] = "vs_1_1";
const char kDummyPixelProfile[] = "ps_1_1";
const char kHLSLExtension[] = ".hlsl";

// The code is the major version times ten plus the minor, so 14 belongs to ps_1_4.
struct TPixelProfile {
    int code;
    const char* macro;
};

// Best first: a profile defines its own macro and those of every profile
// after it.
const TPixelProfile kPixelProfiles[] = {
    {20, "PIXEL_SHADERS_2_0"}, {14, "PIXEL_SHADERS_1_4"}, {13, "PIXEL_SHADERS_1_3"}, {12, "PIXEL_SHADERS_1_2"}, {11, "PIXEL_SHADERS_1_1"},
};

// The best profile of a D3DPS_VERSION number; -1 below 1.1.
int profileOfVersion(DWORD version)
{
    // The low word holds the major and minor version bytes: 0x0104 gives 14, 0x0103 gives 10 + 3 =
    // 13, and 0x0300 is held at 20.
    const DWORD number = version & 0xFFFF;
    if (number >= 0x200)
        return 20;
    if (number >= 0x104)
        return 14;
    if (number >= 0x101)
        return 10 + int(number & 0xFF);
    return -1;
}

bool isHLSL(const std::string& file)
{
    return getFileExtension(file) == kHLSLExtension;
}

// Appends the elements of one stream's vertex format.
bool appendStreamElements(DWORD fvf, WORD stream, std::vector<D3DVERTEXELEMENT9>& elements)
{
    D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, declaration)))
        return false;
    const size_t before = elements.size();
    // The end marker is left out so that further streams can follow; buildDeclaration adds a
    // single one after the last stream.
    for (int index = 0; index < MAX_FVF_DECL_SIZE && !isDeclarationEnd(declaration[index]); ++index) {
        D3DVERTEXELEMENT9 element = declaration[index];
        element.Stream = stream;
        elements.push_back(element);
    }
    // A format that yields no elements counts as a failure.
    return elements.size() > before;
}

} // namespace

CShaderManager::~CShaderManager()
{
    for (auto& entry : shaders)
        entry.second.release();
    shaders.clear();
    shaderTextures.clear();
}

void CShaderManager::readHardwareFeatures(TRenderContext& context)
{
    device = context.device;
    D3DCAPS9 caps;
    // On failure the register count and profile keep their earlier values, but the device has
    // already been replaced.
    if (!device || FAILED(device->GetDeviceCaps(caps))) {
        logWarning("Could not read the hardware features.");
        return;
    }
    maxVertexShaderConstants = int(caps.MaxVertexShaderConst);
    setPixelShaderProfile(-1);
}

void CShaderManager::setPixelShaderProfile(int profile)
{
    D3DCAPS9 caps;
    if (!device || FAILED(device->GetDeviceCaps(caps))) {
        logWarning("Cannot generate pixel shader macros");
        return;
    }
    // A device below 1.1 leaves profile at -1, which matches no table entry and so ends in the
    // warning below, with the old profile kept.
    if (profile == -1)
        profile = profileOfVersion(caps.PixelShaderVersion);
    size_t first = 0;
    while (first < std::size(kPixelProfiles) && kPixelProfiles[first].code != profile)
        ++first;
    if (first == std::size(kPixelProfiles)) {
        logWarning("PS Profile '%d' not supported", profile);
        return;
    }
    // The table runs from best to lowest, so copying from the match onwards gives the profile's
    // own macro and the lower ones. Profile 13 starts at index 2 and defines the macros for 1_3,
    // 1_2 and 1_1.
    pixelShaderMacros.clear();
    for (size_t index = first; index < std::size(kPixelProfiles); ++index)
        pixelShaderMacros.push_back({kPixelProfiles[index].macro, ""});
    if (profile == 20)
        pixelShaderMacros.push_back({"PS_SUPPORTS_TEX2DPROJ", ""});
    // Splits the code into its digits: 14 becomes 1 and 4, giving "ps_1_4".
    pixelShaderProfile = "ps_" + std::to_string(int(float(profile) * 0.1f)) + "_" + std::to_string(profile % 10);
    pixelShaderVersion = profile;
}

std::vector<std::string> CShaderManager::getPixelShaderMacroNames()
{
    std::vector<std::string> names;
    for (const TShaderMacro& macro : pixelShaderMacros)
        names.push_back(macro.name);
    return names;
}

bool CShaderManager::loadVertexShaderFVF(const std::string& name, DWORD fvf, const std::string& file)
{
    return loadVertexShader(name, {fvf}, file);
}

bool CShaderManager::loadVertexShader(const std::string& name, const std::vector<DWORD>& fvfs, const std::string& file)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    if (!buildDeclaration(fvfs, elements)) {
        logWarning("CShaderManager: the vertex formats of shader '%s' make no vertex declaration", name.c_str());
        return false;
    }
    const bool built = compileVertexShader(name, elements.data(), file);
    // This must follow compileVertexShader, which replaces the whole record and the formats with
    // it. reloadShader needs them to build the declaration again.
    shaders[name].streamFVFs = fvfs;
    return built;
}

bool CShaderManager::compileVertexShader(const std::string& name, const D3DVERTEXELEMENT9* elements, const std::string& file)
{
    if (!device) {
        logWarning("CShaderManager: no device to build shader '%s' on", name.c_str());
        return false;
    }
    // The build goes into a separate record, so the registered one stays untouched until the
    // replacement, real or dummy, is ready.
    CShader fresh;
    fresh.vertexShaderFile = file;
    const bool built =
        isHLSL(file) ? fresh.createHLSLVertexShader(device, elements, file, kVertexProfile) : fresh.assembleVertexShader(device, elements, file);
    if (!built) {
        // Whatever the failed attempt created is let go before the dummy is built into the same
        // record. The dummy gets the same declaration, so it reads the same vertex streams.
        fresh.release();
        fresh.assembleVertexShader(device, elements, kDummyVertexShader);
    }
    // A name registered again lets go of what it held before.
    CShader& record = shaders[name];
    record.release();
    record = fresh;
    return built;
}

bool CShaderManager::loadPixelShader(const std::string& name, const std::string& file)
{
    CShader& record = shaders[name];
    record.pixelShaderFile = file;
    // The old half goes before the file type is checked, so registering a file that is not HLSL
    // leaves the name without a pixel half.
    if (record.pixelShader)
        record.pixelShader->Release();
    record.pixelShader = nullptr;
    record.pixelConstants.reset();
    if (!isHLSL(file))
        return false;
    if (!device) {
        logWarning("CShaderManager: no device to build shader '%s' on", name.c_str());
        return false;
    }
    const bool built = record.createHLSLPixelShader(device, file, pixelShaderProfile);
    // The dummy is built for ps_1_1 whatever profile is chosen. Its success does not change built,
    // which speaks only for the requested file.
    if (!built && !record.createHLSLPixelShader(device, kDummyPixelShader, kDummyPixelProfile))
        logWarning("Can't compile shader '%s'", file.c_str());
    return built;
}

bool CShaderManager::reloadShader(const std::string& name)
{
    const auto found = shaders.find(name);
    if (found == shaders.end())
        return false;
    // The copy keeps the file names, the formats and the knowledge of which halves existed after
    // the record is erased.
    CShader old = found->second;
    found->second.release();
    shaders.erase(found);
    // Only the halves that existed come back; a vertex half needs the
    // formats it was declared with.
    bool built = old.hasVertexShader() || old.hasPixelShader();
    // The vertex half comes first because loading it replaces the record. A half made directly
    // through compileVertexShader has no stored formats, so it is not rebuilt and the answer is
    // false.
    if (old.hasVertexShader())
        built = !old.streamFVFs.empty() && loadVertexShader(name, old.streamFVFs, old.vertexShaderFile) && built;
    if (old.hasPixelShader())
        built = loadPixelShader(name, old.pixelShaderFile) && built;
    return built;
}

bool CShaderManager::reloadAllShaders()
{
    bool built = true;
    // Works on a copied list of names because reloadShader erases and inserts map entries, which
    // would upset a loop over the map itself. One failure does not stop the rest.
    for (const std::string& name : getShaderNames())
        built = reloadShader(name) && built;
    return built;
}

CShader* CShaderManager::getShader(const std::string& name)
{
    const auto found = shaders.find(name);
    return found == shaders.end() ? nullptr : &found->second;
}

std::vector<std::string> CShaderManager::getShaderNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : shaders)
        names.push_back(entry.first);
    return names;
}

void CShaderManager::setShader(const std::string& name)
{
    const CShader* shader = getShader(name);
    if (!shader) {
        logWarning("Shader with name '%s' doesn't exists", name.c_str());
        return;
    }
    shader->set(device);
}

void CShaderManager::unsetShaders()
{
    // A stage is cleared on the device only if a shader was recorded for it, but the record is
    // forgotten even without a device.
    if (lastVertexShader && device)
        device->SetVertexShader(nullptr);
    lastVertexShader = nullptr;
    if (lastPixelShader && device)
        device->SetPixelShader(nullptr);
    lastPixelShader = nullptr;
}

bool CShaderManager::buildDeclaration(const std::vector<DWORD>& fvfs, std::vector<D3DVERTEXELEMENT9>& elements)
{
    elements.clear();
    if (fvfs.empty() || fvfs.size() > kVertexStreamCount)
        return false;
    // The list position becomes the stream number. The formats 0x242 and 0x10 give four elements
    // in stream 0 and one in stream 1, six with the end marker. On failure, elements may be left
    // partly filled.
    for (size_t stream = 0; stream < fvfs.size(); ++stream)
        if (!appendStreamElements(fvfs[stream], WORD(stream), elements))
            return false;
    elements.push_back(D3DDECL_END());
    // The limit includes the end marker just added.
    return elements.size() <= size_t(MAX_FVF_DECL_SIZE);
}

void CShaderManager::loadShaderTextures(CTextureManager& textures, TRenderContext& context)
{
    shaderTextures.clear();
    VFileEntries files(VFileEntries::kScanFiles);
    files.addExtension(".tga");
    files.addExtension(".dds");
    files.scanFolder(std::string(kShaderFolder) + "textures", false);
    for (const TFileEntry& file : files.getEntries()) {
        CTexture* texture = textures.addTextureFile(file.filename, true);
        if (!texture)
            continue;
        // Lower-casing happens only here; getShaderTexture compares names as given, so callers
        // must pass lower case. With "fog.tga" and "fog.dds" both present, the one scanned later
        // wins after the warning.
        const std::string key = toLower(getFileTitle(file.filename));
        if (shaderTextures.count(key))
            logWarning("Texture name '%s' duplicated. Only one extension per filename is allowed", key.c_str());
        texture->LoadTextures(context);
        shaderTextures[key] = texture;
    }
}

CTexture* CShaderManager::getShaderTexture(const std::string& name) const
{
    const auto found = shaderTextures.find(name);
    if (found == shaderTextures.end()) {
        logWarning("Shaders texture '%s' is undefined", name.c_str());
        return nullptr;
    }
    return found->second;
}
