/*
 * Shows the input actions with their bindings in a list and lets the player give the selected
 * action another key. show() finds the sibling controls and loads the first profile; after that
 * update() polls for the awaited press while waiting and otherwise follows the profile list.
 * onInput() starts and cancels the wait. Edits live in the rows and reach the input manager only
 * through save(), so loading a profile before that discards them.
 */
#include "ui/KeyConfig.h"

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "ui/Screen.h"

namespace UI {

namespace {

std::string localText(const std::string& id)
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getText(id) : std::string();
}

// The row's bindings that are set, key first, then mouse and joystick.
std::string bindingsText(const TKeyBindingRow& row, const std::string& join)
{
    std::string text;
    for (const std::string* binding : {&row.key, &row.mouse, &row.joystick}) {
        if (binding->empty())
            continue;
        // Joining only when something precedes keeps the join text strictly between two set
        // bindings.
        if (!text.empty())
            text += join;
        text += *binding;
    }
    return text;
}

} // namespace

IOManager* CKeyConfig::getInputManager() const
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getInput() : nullptr;
}

void CKeyConfig::readAttributes(const CXMLAttributes& attributes)
{
    CListbox::readAttributes(attributes);
    profileListName = attributes.getString("list_profiles", "");
    buttonName = attributes.getString("button", "");
    textboxName = attributes.getString("textbox", "");
}

CControl* CKeyConfig::findSibling(const std::string& name) const
{
    CContainer* parent = getParent();
    return name.empty() || !parent ? nullptr : parent->findControl(name);
}

void CKeyConfig::show()
{
    armed = true;
    // A selection the next update finds in the profile list differs from -1 and loads that
    // profile; without one, the first profile loaded below stays.
    lastProfileIndex = -1;
    profileList = dynamic_cast<CListbox*>(findSibling(profileListName));
    IOManager* input = getInputManager();
    if (profileList && input)
        profileList->set_values(input->getProfileNames());
    storeButton = findSibling(buttonName);
    if (storeButton)
        storeButton->setClickListener(this);
    nameTextbox = findSibling(textboxName);
    CListbox::show();
    waiting = false;
    loadRows(0);
}

void CKeyConfig::loadRows(int profileIndex)
{
    IOManager* input = getInputManager();
    if (!input)
        return;
    const std::vector<std::string> names = input->getProfileNames();
    if (profileIndex < 0 || profileIndex >= static_cast<int>(names.size()))
        return;
    rowsProfile = names[static_cast<size_t>(profileIndex)];
    // Made current before the loop, because getBindingNames is given an action but no profile.
    input->setProfile(rowsProfile);
    rows.clear();
    for (int index = 0; index < ACTION_COUNT; ++index) {
        TKeyBindingRow row;
        row.action = input->getActionName(index);
        input->getBindingNames(row.action, row.key, row.joystick, row.mouse);
        rows.push_back(row);
    }
    displayRows();
}

// Straight into the table: a list's refill would carry the selection over by
// text, and the selected row must stay where it is.
void CKeyConfig::displayRows()
{
    const std::string join = " " + localText("ID_KEY_JOIN_PARTICLE") + " ";
    std::vector<std::string> items;
    for (const TKeyBindingRow& row : rows) {
        // Each row fills two cells: an action "jump" is looked up as "ID_KEY_JUMP", and its
        // bindings follow.
        items.push_back(localText("ID_KEY_" + toUpper(row.action)));
        items.push_back(bindingsText(row, join));
    }
    // Going past CListbox::set_values also skips its thumb update, so that is done here, with
    // firstRow kept instead of reset to 0.
    CTable::set_values(items);
    placeThumb(firstRow);
    sizeThumb();
}

void CKeyConfig::update(float elapsed)
{
    CListbox::update(elapsed);
    IOManager* input = getInputManager();
    if (waiting && input)
        capturePress(*input);
    // Profiles are followed only outside a wait; loading one meanwhile would replace the rows
    // under the index that the awaited key is meant for.
    if (!waiting)
        followProfileList();
}

void CKeyConfig::capturePress(IOManager& input)
{
    std::string key, joystick, button;
    // Without a press the wait goes on into the next update.
    if (!input.getPressedInput(key, joystick, button))
        return;
    bool changed = false;
    // bindKey indexes the rows without a check of its own, so the range is tested here.
    if (!key.empty() && selectedIndex >= 0 && selectedIndex < static_cast<int>(rows.size())) {
        bindKey(key);
        changed = true;
    }
    if (!button.empty()) {
        // The press only cancels: it is no game action, and its release no click.
        armed = false;
        input.clearInput();
        changed = true;
    }
    if (changed) {
        displayRows();
        if (CScreen* screen = getCurrentScreen())
            screen->fireEvent(this, UI_EVENT_CONTROL);
    }
    // Any reported press ends the wait; one that names only a joystick input leaves the rows as
    // they were.
    waiting = false;
}

void CKeyConfig::bindKey(const std::string& key)
{
    TKeyBindingRow& selected = rows[static_cast<size_t>(selectedIndex)];
    // With "W" on another row and "S" on the selected one, pressing W gives the other row "S" and
    // then the selected one "W". The loop must run first, while selected.key still holds the old
    // key; an unbound selected row leaves the other unbound.
    for (TKeyBindingRow& row : rows)
        if (row.key == key)
            row.key = selected.key;
    selected.key = key;
}

void CKeyConfig::followProfileList()
{
    if (!profileList)
        return;
    const int index = profileList->get_index_selected();
    if (index == lastProfileIndex)
        return;
    lastProfileIndex = index;
    loadRows(index);
}

void CKeyConfig::onInput(int input, CScreen& screen)
{
    if (!armed) {
        if (input == INPUT_CLICK)
            armed = true;
        return;
    }
    // The list handles the click first, so the selection tested below already is the clicked row.
    CListbox::onInput(input, screen);
    if (input != INPUT_CLICK)
        return;
    if (waiting)
        waiting = false;
    else if ((pointerPart == PART_ROWS || pointerPart == PART_THUMB) && get_index_selected() >= 0)
        waiting = true;
}

void CKeyConfig::send_msg(const std::string& message)
{
    IOManager* input = getInputManager();
    if (message == "REFRESH")
        loadRows(0);
    else if (message == "RUN" && profileList && storeButton && nameTextbox && input)
        storeProfile(*input);
    else
        CListbox::send_msg(message);
}

// The devices' bindings, those of the profile shown, not the rows' edits.
void CKeyConfig::storeProfile(IOManager& input)
{
    const std::string& name = nameTextbox->get_value();
    // A nameless profile would be dropped when the file is read again.
    if (name.empty()) {
        logWarning("CKeyConfig: '%s' stores no profile without a name", getName().c_str());
        return;
    }
    input.storeProfile(name);
    profileList->set_values(input.getProfileNames());
}

void CKeyConfig::save()
{
    IOManager* input = getInputManager();
    if (!input || rows.empty() || !input->existProfile(rowsProfile))
        return;
    // setBinding names no profile, so the rows' own profile is made current before the edits are
    // written.
    input->setProfile(rowsProfile);
    for (const TKeyBindingRow& row : rows)
        input->setBinding(row.action, row.key, row.joystick, row.mouse);
    input->storeProfile(rowsProfile);
    input->saveInput(kInputFile);
    // Writing makes each profile current in turn; play goes on with this one.
    input->setProfile(rowsProfile);
}

} // namespace UI
