#pragma once
#include <string>
#include <vector>

#include "ui/Listbox.h"

class IOManager;

namespace UI {

// One action as the key configuration shows and edits it: the texts of its
// bindings, empty where unbound. The joystick's is always empty.
struct TKeyBindingRow {
    std::string action;
    std::string key;
    std::string mouse;
    std::string joystick;
};

// "ioman": a two-column list of the input actions, each with its localised
// name and its bindings, edited against the input manager.
//
// A click on a selected row waits for the next key: that key goes to the
// row, and the row that had it takes the row's old key, so no key drives two
// actions. A mouse button cancels the wait and disarms the list until the
// next click, which it swallows (the release of the cancelling button must not
// select anything). A click while waiting cancels too.
//
// The screen may name a profile list ("list_profiles": choosing a profile
// shows its bindings), a button ("button": its click stores the current
// bindings under the name in the text box "textbox"). Edits stay in the rows
// until `save` writes them into the profile they show and the input file.
class CKeyConfig : public CListbox {
public:
    static constexpr const char* kInputFile = "data/input.xml";

    void readAttributes(const CXMLAttributes& attributes) override;
    void show() override;
    void update(float elapsed) override;
    void onInput(int input, CScreen& screen) override;
    bool capturesMouse() const override { return waiting; }
    // "RUN" from the store button stores a profile, "REFRESH" shows the first
    // profile again; any other text is a row, as in a list.
    void send_msg(const std::string& message) override;
    void save() override;

    const std::vector<TKeyBindingRow>& getRows() const { return rows; }
    bool isWaiting() const { return waiting; }
    bool isArmed() const { return armed; }
    const std::string& getRowsProfile() const { return rowsProfile; }

protected:
    // The engine's; none without an engine.
    virtual IOManager* getInputManager() const;

private:
    // The rows of the profile at that index of the profile names, which
    // becomes current; an index outside them changes nothing.
    void loadRows(int profileIndex);
    void displayRows();
    // The key or mouse button pressed while waiting, if any.
    void capturePress(IOManager& input);
    void bindKey(const std::string& key);
    void storeProfile(IOManager& input);
    void followProfileList();
    // The named control among the parent's; none for an empty name.
    CControl* findSibling(const std::string& name) const;

    int lastProfileIndex = -1;
    std::string profileListName;
    std::string buttonName;
    std::string textboxName;
    CListbox* profileList = nullptr;
    CControl* storeButton = nullptr;
    CControl* nameTextbox = nullptr;
    bool armed = true;
    std::vector<TKeyBindingRow> rows;
    bool waiting = false;
    // The profile the rows were loaded from, which `save` writes them into:
    // the profile list may have no selection, or another one after "REFRESH".
    std::string rowsProfile;
};

} // namespace UI
