#pragma once
#include <string>

#include "ui/Control.h"

namespace UI {

// One picture stretched over the control's rectangle.
class CImage : public CControl {
public:
    CImage() { kindName = "image"; }

    // The picture file: the primary one or one a script set.
    void setPicture(const std::string& file, bool primary)
    {
        picture = file;
        usePrimary = primary;
    }
    const std::string& getPicture() const { return picture; }

private:
    std::string picture;
    bool usePrimary = true;
};

} // namespace UI
