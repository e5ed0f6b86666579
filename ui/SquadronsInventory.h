#pragma once
#include <string>

#include "ui/Container.h"

class CSquadron;
class CUnitOrders;

namespace UI {

class CSquadronInfo;

// A column of squadron panels: twice a second it gives the first panel the
// squadron the player commands and the others the squadrons of the occupied
// hot-key slots, in slot order; a squadron without living units is shown as
// none. "REFRESH" refreshes every panel at once and reassigns at the next
// update.
class CSquadronsInventory : public CContainer {
public:
    static constexpr float kAssignSeconds = 0.5f;
    // The hot-key slots 0 to 9, shown as 1 to 10.
    static constexpr int kSlots = 10;

    void update(float elapsed) override;
    void send_msg(const std::string& message) override;

    float getAssignTimer() const { return assignTimer; }

private:
    void assignSquadrons(CUnitOrders& orders);
    void assignCurrent(CSquadronInfo& panel, CUnitOrders& orders);
    // A child that is no panel, warned about once.
    void reportNoPanel();

    float assignTimer = 0.0f;
    bool noPanelReported = false;
};

} // namespace UI
