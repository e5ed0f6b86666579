#pragma once
#include "game/behaviour/UnitDirector.h"

// Every unit of a network client (NET_DETAILED): the server decides and
// sends the unit's state, so the client's director does nothing at all.
class CNetDetailedDirector : public CUnitDirector {
public:
    void think(CUnitInstance&) override {}
    void onAttacked(CUnitInstance&, CUnitInstance*) override {}
    CType getType() const override { return NET_DETAILED; }
    const char* getName() const override { return "NetDetailed"; }
};
