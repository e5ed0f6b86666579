#pragma once
#include <string>

#include "ui/Container.h"

namespace UI {

class CButton;
class CImage;
class CLabel;

// A panel for buying a squadron: a big button with the unit's picture, the
// weapon's icon in the lower left corner, the number of units in the lower
// right corner and the cost along the top. It builds these four children
// itself; scripts fill it with "key value" messages and show the values with
// "refresh". Its button's clicks are the panel's.
class CUnitStoreInfo : public CContainer {
public:
    CUnitStoreInfo() = default;

    void set_enabled(bool value) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    // "cost", "units", "unit_icon" and "weapon_icon" with a value; "refresh".
    void send_msg(const std::string& message) override;
    void refreshStore();

    int getCost() const { return cost; }
    int getUnits() const { return units; }
    const std::string& getWeaponIcon() const { return weaponIcon; }
    const std::string& getUnitIcon() const { return unitIcon; }
    CButton* getUnitButton() const { return unitButton; }
    CImage* getWeaponImage() const { return weaponImage; }
    CLabel* getUnitsLabel() const { return unitsLabel; }
    CLabel* getCostLabel() const { return costLabel; }

    static constexpr const char* kWeaponFolder = "data/ui/default/squadrons/weapons/";

private:
    int cost = 0;
    int units = 0;
    std::string weaponIcon;
    std::string unitIcon;
    // Children of the panel, found again.
    CButton* unitButton = nullptr;
    CImage* weaponImage = nullptr;
    CLabel* unitsLabel = nullptr;
    CLabel* costLabel = nullptr;

    template <typename T>
    T* addPart(T* part, const std::string& partName, const TUIRect& place);
};

} // namespace UI
