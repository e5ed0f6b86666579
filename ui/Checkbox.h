#pragma once
#include <memory>
#include <string>

#include "ui/Image.h"
#include "ui/Label.h"

namespace UI {

// A two-state box with an optional caption to its right. Its value is "1" or
// "0"; it follows its script variable every frame and writes it when
// clicked. Six pictures show the state, the pointer and whether it is enabled.
class CCheckbox : public CImage {
public:
    CCheckbox();
    ~CCheckbox() override;

    void setParent(CContainer* value) override;
    void onInput(int input, CScreen& screen) override;
    void setMouseOver(bool value) override;
    void set_font(const CUIFont& font) override;
    void setLayoutRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    bool mouseMove(float x, float y, CScreen& screen) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;

    bool isTicked() const { return ticked; }
    CLabel* getCaption() const { return caption.get(); }
    // The picture the next drawing shows.
    CTexture* getShownTexture() const { return shownTexture; }
    CTexture* getPicture(bool enabledState, bool selected, bool tickedState) const;

private:
    enum {
        kEnabledTrue,
        kEnabledFalse,
        kSelectedTrue,
        kSelectedFalse,
        kDisabledTrue,
        kDisabledFalse,
        kPictureCount
    };

    CPictureSet pictures{kPictureCount};
    bool ticked = false;
    std::unique_ptr<CLabel> caption;
    CUIFont captionFont;
    CTexture* shownTexture = nullptr;

    void registerPictures();
    void setTicked(const std::string& text);
};

} // namespace UI
