#pragma once
#include <string>

#include "ui/Label.h"

namespace UI {

// A label the player types into. A click starts and ends editing; every
// change of the text updates the value, writes the script variable and raises
// the press-char event. Editing starts with the whole text selected (shown
// highlighted): the first letter typed replaces it, and Backspace clears it,
// so a text left from before is never typed onto. A click elsewhere ends
// the editing. A text handed to it longer than its "maxlength" is
// cut to that length, with one warning per text box.
class CTextbox : public CLabel {
public:
    CTextbox();

    void onInput(int input, CScreen& screen) override;
    void render(CUIRenderer& renderer) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    bool capturesMouse() const override { return false; }
    void show() override;
    bool onKey(int key, CScreen& screen) override;
    void setFocus() override { startEditing(); }
    // A click on another control ends the editing, as Enter does.
    void onClickElsewhere() override;

    const std::string& getEditText() const { return editText; }
    bool isEditing() const { return editing; }
    bool isTextSelected() const { return editing && selected; }
    int getMaxLength() const { return maxLength; }

private:
    std::string editText;
    bool editing = false;
    bool selected = false;
    int maxLength = -1;
    bool warnedTooLong = false;

    void startEditing();
    bool isFocused() const;
    void commit();
};

} // namespace UI
