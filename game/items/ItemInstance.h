#pragma once
#include <string>

#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"

class CUnitInstance;

// A placed item as the game flow reaches it: a placed object and a collision
// shape (kind 5) that the volume test finds under units, so that a unit
// walking onto an automatically picked item starts picking it. The items
// subsystem derives the real item from this; the item manager owns items.
class CItemInstance : public CSpatialElem, public CCollisionShape {
public:
    // The side that holds the item (a captured domination point).
    virtual void setSide(int side) = 0;
    // The unit starts picking the item up, or gives up picking it.
    virtual void start_to_pick(CUnitInstance* unit) = 0;
    virtual void stop_to_pick(CUnitInstance* unit) = 0;

    int getShapeKind() const override { return COLLISION_SHAPE_ITEM; }
    // Items answer the grid with their item id.
    int getId() const override { return itemId; }
    void setId(int id) override { itemId = id; }
    int get_net_id() const override { return itemId; }
    void setNetId(int id) override { itemId = id; }
    // "get_item_by_id(3)": finds the item again on any machine.
    std::string to_net_code() const override { return "get_item_by_id(" + std::to_string(itemId) + ")"; }

private:
    int itemId = -1;
};
