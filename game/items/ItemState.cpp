/*
 * Decodes one item state record from a network message, reading into a local copy so that a
 * truncated message leaves the caller's record as it was.
 */
#include "game/items/ItemState.h"

#include "game/states/MessageReader.h"

bool TItemState::read(CMessageReader& reader)
{
    TItemState record;
    int16_t unit = -1;
    const bool whole = reader.readInt(record.index) && reader.readPoint(record.position)
                       && reader.readString(record.coreName) && reader.readString(record.sideName)
                       && reader.readByte(record.flags) && reader.readInt(record.takeTime)
                       && reader.readInt(record.stateValue) && reader.readShort(unit) && reader.readInt(record.side)
                       && reader.readInt(record.pickMode);
    if (!whole)
        return false;
    // The unit travels as 16 bits and is widened here with its sign, so -1 stays -1.
    record.unitId = unit;
    *this = record;
    return true;
}
