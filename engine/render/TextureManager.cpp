/*
 * Keeps textures by name in a sorted map and routes their loading through one render context.
 * Adding a texture creates an unloaded object that carries the type set at that moment; getTexture
 * and loadTexture load it later and fail with a warning while no context is set. releaseAll and
 * restoreAll share savedReferences, which is matched to the map by position alone, so they work as
 * a pair around a device reset. The remaining methods serve lookups, reports and the quality level
 * choice.
 */
#include "engine/render/TextureManager.h"

#include "engine/app/RenderContext.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"

#include <epoxy/gl.h>

CTextureManager::~CTextureManager()
{
    deleteAllTextures();
}

void CTextureManager::setTextureType(const std::string& name)
{
    currentType = toLower(name);
}

CTexture* CTextureManager::addTexture(std::string& name, const std::string& fileName, bool mipmaps)
{
    if (name.empty())
        name = getFileTitle(fileName);
    // Indexing the map inserts an empty pointer for an unknown name, so a null slot means the
    // texture is new. For a known name the file name, type and mipmap flag passed now have no
    // effect.
    std::unique_ptr<CTexture>& slot = textures[name];
    if (!slot) {
        slot = std::make_unique<CTexture>(fileName, currentType);
        slot->hasMipmaps = mipmaps;
        slot->manager = this;
    }
    return slot.get();
}

CTexture* CTextureManager::addTextureFile(const std::string& fileName, bool mipmaps)
{
    std::string name;
    return addTexture(name, fileName, mipmaps);
}

bool CTextureManager::registerTexture(const std::string& name, CTexture* texture)
{
    // The name is tested before the map is touched, because resetting an occupied slot would
    // delete the texture already there.
    if (!texture || textures.count(name))
        return false;
    if (!texture->manager)
        texture->manager = this;
    textures[name].reset(texture);
    return true;
}

void CTextureManager::removeTexture(const std::string& name)
{
    const auto found = textures.find(name);
    if (found == textures.end())
        return;
    // Whoever removes a texture takes it over.
    found->second.release();
    textures.erase(found);
}

CTexture* CTextureManager::findTexture(const std::string& name) const
{
    const auto found = textures.find(name);
    return found == textures.end() ? nullptr : found->second.get();
}

CTexture* CTextureManager::getTexture(const std::string& name)
{
    CTexture* texture = findTexture(name);
    if (!texture) {
        logWarning("Requested texture '%s' has not been loaded", name.c_str());
        return nullptr;
    }
    // The load result is not passed on: a non-null answer means the name is known, not that the
    // load succeeded.
    loadTexture(texture);
    return texture;
}

bool CTextureManager::loadTexture(CTexture* texture)
{
    if (!texture)
        return false;
    if (!renderContext) {
        logWarning("CTextureManager: '%s' cannot be loaded before the manager has a render context", texture->getFileName().c_str());
        return false;
    }
    return texture->LoadTextures(*renderContext);
}

void CTextureManager::clearStage(int stage)
{
    if (renderContext && renderContext->device && stage >= 0)
        renderContext->device->SetTexture(DWORD(stage), nullptr);
}

void CTextureManager::releaseAll()
{
    savedReferences.resize(textures.size(), 0);
    size_t index = 0;
    for (auto& entry : textures) {
        int released = 0;
        // Each pass drops one reference until the texture reports itself unloaded, so one loaded
        // three times is recorded as 3 and one not loaded as 0.
        for (; entry.second->isLoaded(); ++released)
            entry.second->release();
        // Counts are overwritten, so a second releaseAll before restoreAll replaces them with
        // zeros.
        savedReferences[index++] = released;
    }
}

void CTextureManager::restoreAll(TRenderContext& context)
{
    size_t index = 0;
    for (auto& entry : textures) {
        // Positions past the end of the list count as 0, so a call without a releaseAll before it
        // loads nothing.
        const int count = index < savedReferences.size() ? savedReferences[index] : 0;
        ++index;
        for (int load = 0; load < count; ++load)
            entry.second->LoadTextures(context);
    }
    savedReferences.clear();
    savedReferences.shrink_to_fit();
}

void CTextureManager::deleteAllTextures()
{
    releaseAll();
    textures.clear();
}

bool CTextureManager::reloadTexture(const std::string& name)
{
    CTexture* texture = findTexture(name);
    if (!texture) {
        logWarning("Texture '%s' is not defined", name.c_str());
        return false;
    }
    if (!renderContext) {
        logWarning("CTextureManager: '%s' cannot be reloaded before the manager has a render context", name.c_str());
        return false;
    }
    return texture->reload(*renderContext);
}

void CTextureManager::reloadAllTextures()
{
    if (!renderContext) {
        logWarning("CTextureManager: textures cannot be reloaded before the manager has a render context");
        return;
    }
    releaseAll();
    restoreAll(*renderContext);
}

void CTextureManager::showTextureMipmaps(const std::string& name)
{
    CTexture* texture = findTexture(name);
    if (!texture) {
        logWarning("Texture '%s' is not defined", name.c_str());
        return;
    }
    if (renderContext)
        texture->colourMipLevels(*renderContext);
}

std::string CTextureManager::getTextureInfo(const std::string& name) const
{
    CTexture* texture = findTexture(name);
    if (!texture) {
        logWarning("Textura '%s' is not defined", name.c_str());
        return {};
    }
    return texture->dump();
}

std::vector<std::string> CTextureManager::getTexturesInfo(const std::vector<std::string>& names) const
{
    std::vector<std::string> info;
    // Unknown names are skipped without a warning, so the answer can hold fewer pairs than names
    // asked for: with "x" unknown, "a", "x", "b" give a, its dump, b, its dump.
    for (const std::string& name : names)
        if (CTexture* texture = findTexture(name)) {
            info.push_back(name);
            info.push_back(texture->dump());
        }
    return info;
}

std::vector<std::string> CTextureManager::getDefinedTextureNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : textures)
        if (entry.second->isLoaded())
            names.push_back(entry.first);
    return names;
}

void CTextureManager::setCurrentQualityLevel(int id, int64_t availableBytes, int& configuredLevel)
{
    selectQualityLevel(id, availableBytes);
    configuredLevel = id;
}

bool CTextureManager::reloadQualityLevels()
{
    return readQualityLevelsFile(kDefaultFileName);
}

int64_t CTextureManager::queryAvailableTextureMemory(platform::Direct3DDevice9& device)
{
    // 64-bit, so that the product below is too: 8388608 kilobytes are 8589934592 bytes, more than
    // 32 bits hold.
    constexpr int64_t kBytesPerKilobyte = 1024;
    if (device.makeCurrent()) {
        // Four elements because the ATI query writes four values, while the NVX one writes a
        // single value. The zeros make an unanswered query fall through to the device's figure.
        GLint kilobytes[4] = {0, 0, 0, 0};
        if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
            glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, kilobytes);
        else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
            glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kilobytes); // the first of four values: free in the pool
        if (glGetError() == GL_NO_ERROR && kilobytes[0] > 0)
            return kilobytes[0] * kBytesPerKilobyte;
    }
    return device.GetAvailableTextureMem();
}
