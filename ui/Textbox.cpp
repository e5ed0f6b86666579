/*
 * Keeps the text being typed in editText, apart from the label's value, and copies it over in
 * commit. Clicks switch editing on and off, and onKey changes the text, commits it and raises the
 * event. While editing is off, keys are refused. render draws editText, so what is seen is the
 * typed text itself.
 */
#include "ui/Textbox.h"

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "platform/WinTypes.h"
#include "ui/Container.h"
#include "ui/Screen.h"

namespace UI {

namespace {

constexpr int kFirstPrintable = VK_SPACE;
constexpr int kLastPrintable = 255;

} // namespace

CTextbox::CTextbox()
{
    kindName = "textbox";
    setDrawFrame(true);
}

void CTextbox::readAttributes(const CXMLAttributes& attributes)
{
    CLabel::readAttributes(attributes);
    maxLength = attributes.getInt("maxlength", -1);
    setDrawFrame(attributes.getBool("border_frame", true));
}

void CTextbox::startEditing()
{
    editing = true;
    selected = !editText.empty();
}

bool CTextbox::isFocused() const
{
    return getParent() && getParent()->getFocusChild() == this;
}

void CTextbox::commit()
{
    setValue(editText);
    save();
}

void CTextbox::onInput(int input, CScreen& screen)
{
    if (input != INPUT_CLICK)
        return;
    if (editing) {
        commit();
        editing = false;
    } else {
        // render shows the cursor and the selection just for the parent's focus child, so editing
        // without this would give no sign on screen.
        if (getParent())
            getParent()->setFocusChild(this);
        startEditing();
    }
    CControl::onInput(input, screen);
}

void CTextbox::render(CUIRenderer& renderer)
{
    if (!isVisible())
        return;
    CControl::render(renderer);
    const bool focused = editing && isFocused();
    // The underscore is a drawn cursor and does not enter editText or the value.
    drawLabelText(renderer, focused ? editText + "_" : editText, focused && selected);
}

void CTextbox::send_msg(const std::string& message)
{
    editText = message;
    // A limit below 1 means none. With a limit of 8, a text of ten characters keeps its first
    // eight.
    if (maxLength > 0 && editText.size() > size_t(maxLength)) {
        if (!warnedTooLong)
            logWarning("CTextbox: the text of '%s' is longer than its maxlength %d, cut to it", getName().c_str(),
                       maxLength);
        warnedTooLong = true;
        editText.resize(size_t(maxLength));
    }
    setValue(editText);
}

void CTextbox::show()
{
    CLabel::show();
    send_msg(get_value());
    setMouseOver(false);
    set_interactive(true);
    editing = false;
    selected = false;
}

void CTextbox::onClickElsewhere()
{
    if (!editing)
        return;
    commit();
    editing = false;
    selected = false;
}

bool CTextbox::onKey(int key, CScreen& screen)
{
    if (!editing)
        return false;
    // Escape keeps the text just as Enter does; it does not bring back the earlier one.
    if (key == VK_RETURN || key == VK_ESCAPE) {
        commit();
        editing = false;
    } else if (key == VK_BACK) {
        if (selected)
            editText.clear();
        else if (!editText.empty())
            editText.pop_back();
    } else if (key >= kFirstPrintable && key <= kLastPrintable) {
        // Clearing comes before the length test, so a full but selected text still gives way to
        // the new letter.
        if (selected)
            editText.clear();
        if (maxLength < 1 || editText.size() < size_t(maxLength))
            editText += char(key);
    } else {
        // Other keys are taken without effect and leave the selection as it is, hence the return
        // before it is dropped.
        return true;
    }
    selected = false;
    // Backspace in an empty box or a letter beyond the limit leaves the text as it was and raises
    // no event.
    if (editText != get_value()) {
        commit();
        screen.fireEvent(this, UI_EVENT_PRESS_CHAR);
    }
    return true;
}

} // namespace UI
