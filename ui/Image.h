#pragma once
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/UIRenderer.h"

class CTextureManager;

namespace UI {

// Pictures a control registers by name and loads onto the device together;
// each picture it holds is loaded and released once per load of the set, so
// a picture held twice is simply counted twice.
class CPictureSet {
public:
    explicit CPictureSet(size_t count) : pictures(count, nullptr) {}
    ~CPictureSet() { release(); }
    CPictureSet(const CPictureSet&) = delete;
    CPictureSet& operator=(const CPictureSet&) = delete;

    CTexture*& operator[](size_t index) { return pictures[index]; }
    CTexture* operator[](size_t index) const { return pictures[index]; }
    void load();
    void release();
    bool isLoaded() const { return loaded; }

private:
    std::vector<CTexture*> pictures;
    bool loaded = false;
};

// One picture stretched over the control's rectangle, tinted with its colour.
// The picture is the primary file ("src") or a secondary one a script sets;
// showing the control returns it to the primary. A preloaded image loads its
// picture with the screen's resources; others load it on every show and
// release it on every hide.
class CImage : public CControl {
public:
    CImage();

    void set_font(const CUIFont& font) override;
    void render(CUIRenderer& renderer) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;
    void hide() override;

    // An empty name releases the picture (preloaded images only).
    void setPicture(const std::string& fileName, bool primary);
    // Names the primary picture without loading it: the picture a kind of
    // image shows when its "src" names none.
    void setPrimaryFile(const std::string& fileName) { primaryFile = localizedFile(fileName); }
    void loadPicture();
    const std::string& currentPictureFile() const { return usePrimary ? primaryFile : secondaryFile; }
    CTexture* getTexture() const { return texture; }
    bool isUsingPrimary() const { return usePrimary; }
    const std::string& getPrimaryFile() const { return primaryFile; }
    const std::string& getSecondaryFile() const { return secondaryFile; }
    TUITexCoords& texCoords() { return quadCoords; }
    const TUITexCoords& texCoords() const { return quadCoords; }

    // The file in the configured language's folder, when there is one.
    static std::string localizedFile(const std::string& path);
    static CTextureManager* textureManager();
    // The pictures a control names in data/ui/default.
    static constexpr const char* kPictureFolder = "data/ui/default/";

protected:
    // Draws a picture someone else owns and loads, such as a video's frames;
    // the image never releases it.
    void showPicture(CTexture* picture);
    // The background, the frame and the picture, nothing at all without one.
    void drawPicture(CUIRenderer& renderer, CTexture* picture);

private:
    CTexture* texture = nullptr;
    bool textureLoaded = false;
    bool usePrimary = true;
    std::string primaryFile;
    std::string secondaryFile;
    TUITexCoords quadCoords;

    void releaseTexture();
};

} // namespace UI
