#pragma once
#include <cstdint>
#include <string>

#include "engine/math/Point.h"

class CMessageReader;

// An item's state as the server sends it (message 0x70), in wire order:
// index (int32), position (3 floats), core name and side name (strings),
// flags (byte), take time (int32), state value (int32), the holding or
// capturing unit (int16, -1 none), side value (int32), pick mode (int32:
// 0 being picked, 1 dropped, other values leave the picking alone).
struct TItemState {
    enum EPickMode { PICKING = 0, DROPPED = 1, OTHER = 2 };

    // False, this record unchanged, when the record is cut short.
    bool read(CMessageReader& reader);

    int index = -1;
    TPoint position;
    std::string coreName;
    std::string sideName;
    uint8_t flags = 0;
    int takeTime = 0;
    int stateValue = 0;
    int unitId = -1;
    int side = -1;
    int pickMode = OTHER;
};
