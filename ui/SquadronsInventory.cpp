/*
 * Hands the army's squadrons out to the child panels by polling the unit orders, so a change there
 * shows at the next reassignment. update adds up the time and calls assignSquadrons, which fills
 * the first child through assignCurrent and the later ones from the slots, so the order of the
 * children decides what they show. Without a game or its unit orders the panels keep what they
 * had.
 */
#include "ui/SquadronsInventory.h"

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/orders/UnitOrders.h"
#include "ui/SquadronInfo.h"

namespace UI {

namespace {

CSquadron* living(CSquadron* squadron)
{
    return squadron && squadron->get_alive_units_count() > 0 ? squadron : nullptr;
}

} // namespace

void CSquadronsInventory::update(float elapsed)
{
    assignTimer += elapsed;
    if (assignTimer > kAssignSeconds) {
        assignTimer = 0.0f;
        CGame* game = CGame::instance();
        if (CUnitOrders* orders = game ? game->getUnitOrders() : nullptr)
            assignSquadrons(*orders);
    }
    CContainer::update(elapsed);
}

void CSquadronsInventory::send_msg(const std::string& message)
{
    if (message != "REFRESH")
        return;
    for (CControl* child : getChildren())
        if (auto* panel = dynamic_cast<CSquadronInfo*>(child))
            panel->refresh();
    // Above kAssignSeconds, so the next update passes its time test however little time has
    // elapsed.
    assignTimer = 1.0f;
}

void CSquadronsInventory::reportNoPanel()
{
    if (noPanelReported)
        return;
    noPanelReported = true;
    logWarning("There are control in squadrons_inventory that it isn't squadron_info type");
}

// A slot with no squadron is passed over; a child that is no panel takes no
// slot.
void CSquadronsInventory::assignSquadrons(CUnitOrders& orders)
{
    const std::vector<CControl*>& children = getChildren();
    if (children.empty())
        return;
    if (auto* first = dynamic_cast<CSquadronInfo*>(children[0]))
        assignCurrent(*first, orders);
    else
        reportNoPanel();
    int slot = 0;
    for (size_t index = 1; index < children.size(); ++index) {
        auto* panel = dynamic_cast<CSquadronInfo*>(children[index]);
        if (!panel) {
            reportNoPanel();
            continue;
        }
        // The slot carries on from panel to panel, so no slot is shown twice. With only slots 0
        // and 3 occupied, the second child gets number 1, the third number 4 and a fourth gets -1
        // and no squadron.
        while (slot < kSlots && !orders.getSquadronInSlot(slot))
            ++slot;
        if (slot < kSlots) {
            panel->setSlotNumber(slot + 1);
            // A squadron without living units still uses up its slot: the panel gets the number
            // but a null squadron.
            panel->setSquadron(living(orders.getSquadronInSlot(slot)));
            ++slot;
        } else {
            panel->setSlotNumber(-1);
            panel->setSquadron(nullptr);
        }
    }
}

// The commanded squadron with the first slot that holds it.
void CSquadronsInventory::assignCurrent(CSquadronInfo& panel, CUnitOrders& orders)
{
    CSquadron* current = orders.getCurrentSquadron();
    int number = -1;
    // The test on number ends the search at the first match; with no commanded squadron, or one in
    // no slot, the number stays -1.
    for (int slot = 0; current && slot < kSlots && number < 0; ++slot)
        if (orders.getSquadronInSlot(slot) == current)
            number = slot + 1;
    panel.setSlotNumber(number);
    panel.setSquadron(living(current));
}

} // namespace UI
