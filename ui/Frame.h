#pragma once
#include <array>
#include <string>

#include "ui/Container.h"
#include "ui/Image.h"
#include "ui/Label.h"

class CTexture;

namespace UI {

// A piece of a frame: its picture, or its cell of the frame's atlas while the
// frame has one.
class CFramePiece : public CImage {
public:
    // Null returns the piece to its own picture.
    void useAtlas(CTexture* pictures, const TUITexCoords& cell);
    void render(CUIRenderer& renderer) override;

private:
    CTexture* atlas = nullptr;
};

// A window or panel drawn from nine pictures, four corners, four edges and
// the interior, so that any size keeps sharp corners, with a title in the top
// edge. Mode 1 draws only a title bar of three pictures; other modes draw no
// pictures. The pictures and the title are children placed by the frame
// itself whenever its rectangle changes; other elements inside the frame are
// ordinary children. While its resources are loaded the frame draws its
// pictures from one atlas of them, in one run.
class CFrame : public CContainer {
public:
    CFrame();
    ~CFrame() override;

    void set_font(const CUIFont& font) override;
    void show() override;
    void send_msg(const std::string& message) override;
    void layout() override;
    void setLayoutRect(const TUIRect& value) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void loadResources() override;
    void unloadResources() override;

    float getFrameSize() const { return frameSize; }
    int getPieceCount() const { return pieceCount; }
    int getMode() const { return mode; }
    const std::string& getTitle() const { return title; }
    CImage& getPiece(size_t index) { return pieces[index]; }
    CLabel& getTitleLabel() { return titleLabel; }
    // Null while the pieces draw their own pictures.
    CTexture* getAtlas() const { return atlas; }

    // The title starts this far right of the top-left corner in mode 0.
    static constexpr float kTitleIndent = 0.005f;

private:
    static constexpr size_t kPieces = 9;

    std::array<CFramePiece, kPieces> pieces;
    CLabel titleLabel;
    float frameSize = 0.4f;
    int pieceCount = 9;
    int mode = 0;
    std::string title;
    CTexture* atlas = nullptr;

    void readPictures();
    // Loads the atlas of the pieces' pictures, shared through the texture
    // manager with every frame of the same pictures; the pieces keep their
    // own pictures when it cannot be made.
    void loadAtlas();
    void releaseAtlas();
    bool isPart(const CControl* child) const;
    void placeTitle(float y0, float xa, float xb, float ya);
};

} // namespace UI
