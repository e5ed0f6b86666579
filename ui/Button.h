#pragma once
#include <string>

#include "ui/Image.h"
#include "ui/Label.h"

namespace UI {

// A clickable picture with a caption centred on it. It draws its normal,
// highlighted (pointer over it, or focused: the hot child of its container,
// as set_focus makes it) or disabled picture, found by a naming rule
// from a style name in data/ui/default; Enter and Escape click the buttons
// flagged "default" and "cancel".
class CButton : public CImage {
public:
    CButton();
    ~CButton() override;

    void set_color(const TColor& value) override;
    void setParent(CContainer* value) override;
    void set_font(const CUIFont& font) override;
    void setLayoutRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;
    void hide() override;
    bool onKey(int key, CScreen& screen) override;

    // Registers the pictures of the style (not loaded yet); nothing for an
    // empty style.
    void loadButtonTextures(const std::string& style);

    bool isDefault() const { return defaultButton; }
    bool isCancel() const { return cancelButton; }
    bool usesDisabledPicture() const { return useDisabledPicture; }
    CTexture* getNormalTexture() const { return pictures[kNormal]; }
    CTexture* getSelectedTexture() const { return pictures[kSelected]; }
    CTexture* getDisabledTexture() const { return pictures[kDisabled]; }
    CLabel& getCaption() { return caption; }

    // A disabled button's caption keeps this share of the button's alpha.
    static constexpr float kDisabledCaptionAlpha = 0.35f;

private:
    enum { kSelected, kNormal, kDisabled, kPictureCount };

    bool defaultButton = false;
    bool cancelButton = false;
    bool useDisabledPicture = false;
    CPictureSet pictures{kPictureCount};
    CLabel caption;

    void readPictures(const CXMLAttributes& attributes);
    void readImagePictures(const CXMLAttributes& attributes, const std::string& image);
    void readCaption(const CXMLAttributes& attributes);
};

} // namespace UI
