#pragma once
#include <string>

#include "ui/Image.h"

namespace UI {

// A clickable picture whose normal, highlighted and disabled pictures come
// from a style name.
class CButton : public CImage {
public:
    CButton() { kindName = "button"; }

    void loadButtonTextures(const std::string& styleName) { style = styleName; }
    const std::string& getStyle() const { return style; }

private:
    std::string style;
};

} // namespace UI
