#include "game/army/NetStatus.h"

#include "game/states/MessageReader.h"

namespace {

constexpr int kPayloadSizes[] = {18, 18, 9, 22, 16, 12, 8};
// Wire angles: radians x 65535 / 2 pi.
constexpr float kWireUnitsPerRadian = 10430.0595703125f;

} // namespace

int CNetStatus::getPayloadSize(int recordType)
{
    return recordType >= kFirstType && recordType <= kLastType ? kPayloadSizes[recordType - kFirstType] : 0;
}

float CNetStatus::angleFromWire(int16_t value)
{
    return float(value) / kWireUnitsPerRadian;
}

bool CNetStatus::read(CMessageReader& reader, int recordType)
{
    const int size = getPayloadSize(recordType);
    if (size == 0 || reader.getRemaining() < size_t(size))
        return false;
    type = recordType;
    reader.readShort(unitId);
    reader.readByte(animation);
    reader.readByte(flags);
    switch (type) {
    case 1:
    case 2:
        reader.readFloat(x);
        reader.readFloat(z);
        reader.readShort(type == 1 ? yaw : movementDirection);
        reader.readShort(movementState);
        reader.readShort(targetId);
        break;
    case 3:
        reader.readShort(vehicleId);
        reader.readByte(seat);
        reader.readShort(movementDirection);
        break;
    case 4:
        reader.readFloat(x);
        reader.readFloat(z);
        reader.readShort(yaw);
        reader.readShort(targetId);
        reader.readFloat(actionProgress);
        reader.readShort(movementDirection);
        break;
    case 5:
        reader.readFloat(x);
        reader.readFloat(z);
        reader.readShort(yaw);
        reader.readShort(movementDirection);
        break;
    case 6:
        reader.readShort(yaw);
        reader.readShort(targetId);
        reader.readFloat(actionProgress);
        break;
    case 7:
        reader.readInt(actionId);
        break;
    }
    return true;
}
