#include "game/army/NetStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/Angles.h"
#include "engine/math/WorldBounds.h"
#include "game/orders/Destination.h"
#include "game/states/MessageReader.h"

namespace {

constexpr int kPayloadSizes[] = {18, 18, 9, 22, 16, 12, 8};
// 32767 / pi and pi / 32767, as the peers round them.
constexpr float kWireUnitsPerRadian = 10430.06f;
constexpr float kRadiansPerWireUnit = 9.58767e-05f;
constexpr double kTwoPi = 6.283185307179586;

// Calls `field` on each field of the record's kind in wire order: the one
// layout both the writer and the reader walk.
template <class TRecord, class TField>
void visitPayload(TRecord& record, TField&& field)
{
    field(record.unitId);
    field(record.animation);
    field(record.flags);
    switch (record.kind) {
    case CNetStatus::STANDING:
        field(record.x), field(record.z), field(record.yaw), field(record.yawType), field(record.targetId);
        break;
    case CNetStatus::WALKING:
        field(record.x), field(record.z), field(record.destinationYaw), field(record.yawType), field(record.targetId);
        break;
    case CNetStatus::RIDING:
        field(record.vehicleId), field(record.linkSlot), field(record.destinationYaw);
        break;
    case CNetStatus::ACTING:
        field(record.x), field(record.z), field(record.yaw), field(record.targetId), field(record.actionProgress),
            field(record.destinationYaw);
        break;
    case CNetStatus::FREE_RUNNING:
        field(record.x), field(record.z), field(record.yaw), field(record.destinationYaw);
        break;
    case CNetStatus::RIDING_ACTING:
        field(record.yaw), field(record.targetId), field(record.actionProgress);
        break;
    case CNetStatus::ACTION_FADING:
        field(record.fadeOut);
        break;
    }
}

// Little-endian bytes of one field after another.
class CPayloadWriter {
public:
    explicit CPayloadWriter(uint8_t* out) : out(out) {}
    void operator()(uint8_t value) { out[size++] = value; }
    void operator()(int16_t value)
    {
        const uint16_t bits = uint16_t(value);
        (*this)(uint8_t(bits));
        (*this)(uint8_t(bits >> 8));
    }
    void operator()(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            (*this)(uint8_t(bits >> shift));
    }
    int size = 0;

private:
    uint8_t* out;
};

class CPayloadReader {
public:
    explicit CPayloadReader(CMessageReader& reader) : reader(reader) {}
    void operator()(uint8_t& value) { reader.readByte(value); }
    void operator()(int16_t& value) { reader.readShort(value); }
    void operator()(float& value) { reader.readFloat(value); }

private:
    CMessageReader& reader;
};

} // namespace

int CNetStatus::getPayloadSize(int recordKind)
{
    return recordKind >= kFirstKind && recordKind <= kLastKind ? kPayloadSizes[recordKind - kFirstKind] : 0;
}

int CNetStatus::kindOfMessage(uint8_t messageKind)
{
    const int recordKind = int(messageKind) - kMessageBase;
    return getPayloadSize(recordKind) ? recordKind : NONE;
}

int16_t CNetStatus::angleToWire(float yaw)
{
    if (!std::isfinite(yaw))
        return 0;
    // The product of the two single-precision factors, truncated: pi gives
    // 32766.9994, so 32766.
    double wrapped = yaw;
    if (std::fabs(yaw) > PI_F)
        wrapped = std::remainder(wrapped, kTwoPi);
    return int16_t(std::clamp(wrapped * double(kWireUnitsPerRadian), -32767.0, 32767.0));
}

float CNetStatus::angleFromWire(int16_t value)
{
    return float(value) * kRadiansPerWireUnit;
}

int CNetStatus::write(uint8_t (&bytes)[kMaxPayload]) const
{
    CPayloadWriter writer(bytes);
    visitPayload(*this, writer);
    return writer.size;
}

bool CNetStatus::read(CMessageReader& reader, int recordKind)
{
    const int size = getPayloadSize(recordKind);
    if (size == 0 || reader.getRemaining() < size_t(size))
        return false;
    kind = recordKind;
    visitPayload(*this, CPayloadReader(reader));
    return true;
}

bool CNetStatus::hasSaneValues() const
{
    const bool usesYawType = kind == STANDING || kind == WALKING;
    return isWorldCoordinate(x) && isWorldCoordinate(z) && std::isfinite(actionProgress) && std::isfinite(fadeOut) &&
           (!usesYawType || (yawType >= 0 && yawType < TDestination::kYawTypeCount));
}
