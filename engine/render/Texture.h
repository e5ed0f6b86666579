#pragma once
#include <cstdint>
#include <string>

#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3DTexture9;
}
struct TRenderContext;
class CTextureManager;

// A named, shared image the game draws with: one device texture made from an
// image file (or a file image in memory) by the texture loader, in the size
// and format the texture manager's selected quality level gives it.
//
// Load references are counted here, explicitly: the first successful load
// makes the device texture with one reference, every further load adds one,
// every release drops one, and the last release frees the device texture.
// Each user that loads a texture releases it once. The device texture itself
// is held with exactly one reference of its own, so a device that still has it
// bound to a stage never sees it freed under it.
//
// `memoryUsed` follows the bytes of every loaded texture, as Direct3D sizes
// them (DXT formats by their blocks); the statistics line shows it.
class CTexture {
public:
    // A texture whose contents are made at run time (video, engine pictures):
    // its file name is "unknown".
    explicit CTexture(const std::string& type);
    CTexture(const std::string& fileName, const std::string& type);
    // Takes over the one reference of an existing device texture (render
    // targets); it counts as loaded but adds nothing to `memoryUsed`.
    explicit CTexture(platform::Direct3DTexture9* existing);
    // Frees the device texture whatever references remain.
    virtual ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Binds the texture on the sampler stage of the device that made it; an
    // unloaded texture leaves the stage as it was.
    virtual void set(int stage);
    // Loads (one more load reference). Failures are reported and leave the
    // texture unloaded.
    virtual bool LoadTextures(TRenderContext& context);
    // As LoadTextures, from a whole image file held in memory, in the file's
    // size. The format choice uses the size of the file named by the texture,
    // or the image's own when that file cannot be read.
    virtual bool LoadFromMemory(TRenderContext& context, const uint8_t* data, int size);
    // Drops one load reference.
    virtual void release();
    // Reads the file again keeping the number of load references. When the
    // file can no longer be loaded, the texture keeps its old picture and
    // references, and false is returned.
    virtual bool reload(TRenderContext& context);
    // "Filename: <file>\r\nMem:<bytes>\r\n<width>x<height> (<n> refs)\r\n"; an
    // unloaded texture shows 0 x 0 and 0 references.
    virtual std::string dump();
    // The size in the file's header; both keep their values when it cannot
    // be read.
    virtual void getImageSize(int& width, int& height);

    // Bytes of all levels, by the level formats' Direct3D sizes; 0 unloaded.
    int getMemorySize() const;
    // Paints mip levels 1 to 4 plain red, green, blue and cyan, so that the
    // level a surface samples shows on screen; only default-pool textures of
    // A8R8G8B8 or X8R8G8B8, the others are left as they are.
    void colourMipLevels(TRenderContext& context);

    bool isLoaded() const { return loaded; }
    int getReferenceCount() const { return references; }
    bool getHasMipmaps() const { return hasMipmaps; }
    const std::string& getFileName() const { return fileName; }
    // Points the texture at another file; the next load or reload reads it.
    void setFileName(const std::string& file) { fileName = file; }
    const std::string& getTextureType() const { return textureType; }
    platform::Direct3DTexture9* getD3DTexture() const { return texture; }

    static int memoryUsed;

protected:
    bool hasMipmaps = true;
    std::string fileName;
    bool loaded = false;
    std::string textureType;
    platform::Direct3DTexture9* texture = nullptr;

    // Takes the one reference of a device texture made by a derived loader.
    void adopt(platform::Direct3DTexture9* created, int loadReferences);

private:
    friend class CTextureManager;

    // The device texture made from the file in the size and format the
    // quality levels give; null after reporting why not.
    platform::Direct3DTexture9* createFromFile(TRenderContext& context);
    void freeTexture();
    void reportLoadFailure(HRESULT result, const std::string& reason) const;

    int references = 0;
    // What this texture added to memoryUsed, taken back when it is freed.
    int countedBytes = 0;
    // The manager whose quality levels size and format the texture; null for
    // textures no manager created.
    const CTextureManager* manager = nullptr;
};

// One texture bound to one sampler stage by a drawing object. It owns one load
// reference of its texture, taken by its owner before the texture is stored.
class CTextureRef {
public:
    CTextureRef() = default;
    CTextureRef(const CTextureRef&) = delete;
    CTextureRef& operator=(const CTextureRef&) = delete;
    virtual ~CTextureRef();

    // Stores the texture without taking a reference.
    CTexture* setTexture(CTexture* held);
    CTexture* getTexture() const { return texture; }
    // Binds the held texture on `stage`, unless there is none or the stage is -1.
    void bind();
    // Releases the held texture once and forgets it.
    void release();

    // -1 never binds.
    int stage = 0;

private:
    CTexture* texture = nullptr;
};
