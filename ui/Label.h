#pragma once
#include <string>

#include "ui/Control.h"

class CFontManager;

namespace UI {

// One line of text in the control's font and colour, clipped to its
// rectangle. A text beginning with "@" is a text id; one beginning with
// "#AARRGGBB#" sets the colour. A label may follow a script variable, size
// itself to its text and show a fixed prefix before its value.
class CLabel : public CControl {
public:
    CLabel();

    void setValue(const std::string& text) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;

    bool getAutowidth() const { return autowidth; }
    void setAutowidth(bool value) { autowidth = value; }
    const std::string& getPrefix() const { return prefix; }

    // Shared by labels, text boxes and the rows of lists.
    // Highlighted text shows in the colour the mouse gives it.
    void drawLabelText(CUIRenderer& renderer, const std::string& text, bool highlighted = false);

    // "@" and an id: the localised text of the id; any other text as it is.
    static std::string lookUpText(const std::string& text);

    // Drawn instead of the colour while the pointer is over the text.
    static const TColor kHighlightColour;

protected:
    // Selects the label's font and scale; null without a font manager.
    CFontManager* selectFont() const;

private:
    std::string prefix;
    bool autowidth = true;
    bool prefixResolved = false;

    void resolveTextId();
    // The rectangle's height follows the font; its width the text when
    // asked. Both are written back into the design rectangle in percent of
    // the parent, which lays its children out again.
    void fitToText(CFontManager& fonts, bool width);
};

} // namespace UI
