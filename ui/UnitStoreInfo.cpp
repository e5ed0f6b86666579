/*
 * Builds a panel's four child controls while its attributes are read, keeps four values sent in as
 * text messages, and copies them to the children on a refresh. A value message only stores its
 * value; the children change when refreshStore runs, once at the end of readAttributes and again
 * on "refresh". Until readAttributes has run the child pointers are null, which set_enabled and
 * refreshStore test through the button alone.
 */
#include "ui/UnitStoreInfo.h"

#include <cstdlib>
#include <sstream>

#include "engine/support/XMLAttributes.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"

namespace UI {

template <typename T>
T* CUnitStoreInfo::addPart(T* part, const std::string& partName, const TUIRect& place)
{
    part->set_font(getFont());
    part->setName(partName);
    part->setDesignRect(place);
    addChild(part);
    return part;
}

void CUnitStoreInfo::readAttributes(const CXMLAttributes& attributes)
{
    CContainer::readAttributes(attributes);
    // The button takes the element's pictures, title, effects and handler;
    // without a name of its own it takes no caption or handler by name.
    CXMLAttributes buttonAttributes(attributes);
    buttonAttributes.setString("name", "");
    auto* button = new CButton();
    button->readAttributes(buttonAttributes);
    unitButton = addPart(button, getName(), {0.0f, 0.0f, 100.0f, 100.0f});
    weaponImage = addPart(new CImage(), "squadron_weapon", {0.0f, 72.0f, 22.0f, 28.0f});
    // The numbers keep the corners they are given.
    auto* count = new CLabel();
    count->setAutowidth(false);
    unitsLabel = addPart(count, "num_units", {80.0f, 72.0f, 22.0f, 28.0f});
    auto* price = new CLabel();
    price->setAutowidth(false);
    costLabel = addPart(price, "cost_squadron", {0.0f, 0.0f, 100.0f, 28.0f});
    refreshStore();
}

void CUnitStoreInfo::set_enabled(bool value)
{
    CContainer::set_enabled(value);
    if (unitButton)
        unitButton->set_enabled(value);
}

void CUnitStoreInfo::send_msg(const std::string& message)
{
    std::istringstream words(message);
    std::string key, value;
    words >> key >> value;
    // A key without a value changes nothing. Reading stops at white space, so "unit_icon a b"
    // stores "a", and a number that cannot be read, as in "cost abc", stores 0.
    if (!value.empty()) {
        if (key == "cost")
            cost = std::atoi(value.c_str());
        else if (key == "units")
            units = std::atoi(value.c_str());
        else if (key == "unit_icon")
            unitIcon = value;
        else if (key == "weapon_icon")
            weaponIcon = kWeaponFolder + value + ".tga";
    }
    // The whole message has to match: "refresh now" is read as a key and a value above and shows
    // nothing.
    if (message == "refresh")
        refreshStore();
}

void CUnitStoreInfo::refreshStore()
{
    if (!unitButton)
        return;
    unitsLabel->send_msg(std::to_string(units));
    costLabel->send_msg(std::to_string(cost));
    // An empty name leaves the child's present picture alone.
    if (!weaponIcon.empty())
        weaponImage->setPicture(weaponIcon, true);
    if (!unitIcon.empty())
        unitButton->send_msg(unitIcon);
}

} // namespace UI
