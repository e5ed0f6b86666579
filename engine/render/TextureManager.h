#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/QualityLevels.h"
#include "engine/render/Texture.h"

namespace platform {
class Direct3DDevice9;
}
struct TRenderContext;

// The engine's textures by name (compared byte by byte, case counts), created
// unloaded on request, loaded on demand, released and made again around a
// lost device, sized and formatted by the selected quality level, which this
// manager also reads and holds.
//
// Lost device: releaseAll counts, for each texture in name order, the load
// references it drops, and restoreAll loads each texture that many times again.
// No texture may be added or removed between the two.
class CTextureManager : public CTextureQualityLevels {
public:
    CTextureManager() = default;
    ~CTextureManager() override;

    // The context whose device every load uses.
    void setRenderContext(TRenderContext* context) { renderContext = context; }
    TRenderContext* getRenderContext() const { return renderContext; }
    // The lower-case type given to the textures created next ("terrain");
    // loaders set it before adding their textures and clear it afterwards.
    void setTextureType(const std::string& name);
    const std::string& getTextureType() const { return currentType; }

    // The texture of the name, created unloaded when new (an existing one is
    // returned untouched). An empty name is first replaced, in the caller's
    // string, by the file's title.
    CTexture* addTexture(std::string& name, const std::string& fileName, bool mipmaps);
    CTexture* addTextureFile(const std::string& fileName, bool mipmaps);
    // Takes ownership when the name is free; false leaves the texture with the caller.
    bool registerTexture(const std::string& name, CTexture* texture);
    // Forgets the texture without releasing or deleting it.
    void removeTexture(const std::string& name);
    CTexture* findTexture(const std::string& name) const;
    // Loads the named texture (one more load reference); an unknown name is
    // reported and gives null.
    CTexture* getTexture(const std::string& name);
    bool loadTexture(CTexture* texture);
    void clearStage(int stage);

    void releaseAll();
    void restoreAll(TRenderContext& context);
    void deleteAllTextures();

    // What the script functions of the same names do.
    // reload_texture
    bool reloadTexture(const std::string& name);
    // reload_all_textures
    void reloadAllTextures();
    // show_texture_mipmaps
    void showTextureMipmaps(const std::string& name);
    // get_texture_info: the texture's dump, or "" after reporting the name.
    std::string getTextureInfo(const std::string& name) const;
    // get_textures_info: name and dump of each name that has a texture.
    std::vector<std::string> getTexturesInfo(const std::vector<std::string>& names) const;
    // get_defined_texture_names: the loaded textures, in name order.
    std::vector<std::string> getDefinedTextureNames() const;
    // set_current_quality_level: selects the level for the memory and stores
    // the id as the configured one (which get_current_quality_level answers).
    void setCurrentQualityLevel(int id, int64_t availableBytes, int& configuredLevel);
    // reload_quality_levels: "data/quality_levels.xml", whatever the
    // configuration names.
    bool reloadQualityLevels();

    // Free video memory for the quality choice. OpenGL has no such figure:
    // taken from GL_NVX_gpu_memory_info or GL_ATI_meminfo when the driver
    // offers one, otherwise the device's own answer (a fixed budget less the
    // textures it holds).
    static int64_t queryAvailableTextureMemory(platform::Direct3DDevice9& device);

private:
    std::map<std::string, std::unique_ptr<CTexture>> textures;
    TRenderContext* renderContext = nullptr;
    std::vector<int> savedReferences;
    std::string currentType;
};
