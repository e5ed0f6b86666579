/*
 * Computes a unit's spot from the formation's centre, its facing and the unit's place index. The
 * box, circle and triangle shapes work the spot out by arithmetic, keep index 0 on the centre and
 * shift the others with addNoise; the frozen shape looks the spot up in a stored table. Circle and
 * triangle also use the living count, so it has to be current before place is called.
 */
#include "game/orders/Formator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/Random.h"
#include "engine/support/Log.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Destination.h"

namespace {

// The noise turns in steps of a twelfth of a turn.
constexpr int kNoiseDirections = 13;
// 113 leaves 9 when divided by 13, and 9 shares no factor with 13, so 13 successive indices reach
// 13 different values. With seed 0 the indices 0, 1, 2, 3 give 0, 9, 5, 1.
constexpr int kNoiseStride = 113;
// Single-precision 1/pi: a ring's places are its circumference over an arc
// of pi, in the float arithmetic that decides where a ring is full.
constexpr float kInversePi = 0.318309886f;
// No ring holds more places than this; keeps absurd scales finite.
constexpr float kMostRingPlaces = 1.0e6f;

struct TFrame {
    TPoint back;
    TPoint side;
};

// Back B = -(sin a, 0, cos a) and side S = (cos a, 0, -sin a), a quarter turn
// right of B.
TFrame frameOf(float yaw)
{
    const TPoint back = angle2vector(yaw) * -1.0f;
    return {back, right_of(back)};
}

// The largest k with k (k + 1) / 2 <= value (0 for values below 1).
int64_t triangularRoot(int64_t value)
{
    // For 5 the sums 1 and 3 fit and 6 does not, so the result is 2.
    int64_t k = 0;
    while ((k + 1) * (k + 2) / 2 <= value)
        ++k;
    return k;
}

// About twice the radius, rounded down: 3.25 gives 6. The result is at least 1, even for a radius
// that is not a number, because place divides by it.
int ringPlaces(float radius)
{
    const float places = TWO_PI_F * radius * kInversePi;
    if (!(places >= 1.0f))
        return 1;
    return int(std::min(places, kMostRingPlaces));
}

} // namespace

CFormator::CFormator() : seed(randomNumber()) {}

void CFormator::place(const TPoint& centre, float yaw, TDestination& destination, int)
{
    destination.loc = centre;
    destination.yaw = yaw;
}

std::string CFormator::getLuaCode() const
{
    std::ostringstream stream;
    writeLuaCode(stream);
    return stream.str();
}

void CFormator::writeDescription(std::ostream& stream) const
{
    writeLuaCode(stream);
    stream << " Living:" << livingCount << " Noise:" << noise << " ";
}

void CFormator::addNoise(TPoint& point, float yaw, int noiseIndex) const
{
    // Values 0 and 12 point the same way, a full turn apart. The 64-bit sum keeps a large seed
    // from overflowing.
    const int64_t direction = ((int64_t(seed) + noiseIndex) * kNoiseStride) % kNoiseDirections;
    const float angle = float(direction) * (PI_F / 6.0f) + yaw;
    point = point + angle2vector(angle) * (noise * scale);
}

// place divides by the columns, so they must not be 0.
CBoxFormator::CBoxFormator(int columns, float scale) : columns(std::max(columns, 1))
{
    setScale(scale);
}

void CBoxFormator::place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex)
{
    destination.yaw = yaw;
    if (placeIndex == 0) {
        destination.loc = centre;
        return;
    }
    // With 2 columns and scale 1, index 5 is pair 2, so row 1 and column 0: 1 against the side
    // vector and 4 back. Both units of a pair share a noise index and shift alike.
    const int pair = (placeIndex - 1) / 2;
    const int row = pair / columns;
    const int column = pair % columns;
    const TFrame frame = frameOf(yaw);
    const TPoint side = placeIndex % 2 == 0 ? frame.side : frame.side * -1.0f;
    const float s1 = spacing();
    destination.loc = centre + side * ((float(column) + 0.5f) * s1) + frame.back * (float(row + 1) * s1);
    addNoise(destination.loc, yaw, pair);
}

void CBoxFormator::writeLuaCode(std::ostream& stream) const
{
    stream << "new_box_formator( " << columns << ", " << floatToText(scale) << " )";
}

CCircleFormator::CCircleFormator(float scale)
{
    setScale(scale);
}

void CCircleFormator::place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex)
{
    destination.yaw = yaw;
    if (placeIndex == 0) {
        destination.loc = centre;
        return;
    }
    // At scale 1.25 the first ring has radius 3.25 and 6 places, the next 6.25 and 12. Place index
    // 9 skips the first ring and becomes index 2 on the second.
    int index = placeIndex - 1;
    int remaining = livingCount;
    float radius = scale + kFirstRadius;
    int places = ringPlaces(radius);
    while (index / places >= 1) {
        index -= places;
        remaining -= places;
        radius += kRingSpacing;
        places = ringPlaces(radius);
    }
    // remaining still counts the unit at the centre, hence the 1 taken off below: 10 living leave
    // 3 units on that second ring, at 0, 1/3 and 2/3 of a turn.
    float fraction = float(index) / float(places);
    // A last ring with more places than units left spreads them evenly.
    if (places > remaining && remaining > 1)
        fraction = float(index) / float(remaining - 1);
    const float angle = yaw + fraction * TWO_PI_F;
    destination.loc = centre + angle2vector(angle) * radius;
    addNoise(destination.loc, yaw, index);
}

void CCircleFormator::writeLuaCode(std::ostream& stream) const
{
    stream << "new_circle_formator( " << floatToText(scale) << " )";
}

CTriangleFormator::CTriangleFormator(float scale)
{
    setScale(scale);
}

void CTriangleFormator::place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex)
{
    destination.yaw = yaw;
    if (placeIndex == 0) {
        destination.loc = centre;
        return;
    }
    // With 7 living there are 3 rows. At scale 1, place indices 2 and 3 form row 1, which lies 1
    // in front of the centre, with one unit 3 to each side.
    const int64_t index = placeIndex - 1;
    const int64_t row = triangularRoot(index);
    const int64_t nextRowStart = (row + 1) * (row + 2) / 2;
    const int64_t rows = triangularRoot(livingCount);
    const TFrame frame = frameOf(yaw);
    const float s1 = spacing();
    const float across = float(nextRowStart - 1 - index) - float(row) / 2.0f;
    destination.loc = centre + frame.back * ((float(row) - float(rows) / 2.0f) * s1) + frame.side * (3.0f * across * s1);
    addNoise(destination.loc, yaw, int(index));
}

void CTriangleFormator::writeLuaCode(std::ostream& stream) const
{
    stream << "new_triangle_formator( " << floatToText(scale) << " )";
}

CFreezeFormator::CFreezeFormator(CSquadron& squadron) : squadron(&squadron)
{
    TPoint mean;
    float meanYaw = 0.0f;
    if (!squadron.computeMeanPositionAndYaw(mean, meanYaw))
        return;
    // Turning by the opposite of the mean yaw frees the offsets from the facing, and place turns
    // them back. At a mean yaw of a quarter turn, a unit 2 ahead along x is stored as z = 2.
    const float c = std::cos(meanYaw), s = std::sin(meanYaw);
    for (const CUnitInstance* unit : squadron.getUnits()) {
        if (unit->has_died())
            continue;
        const TPoint d = unit->get_position() - mean;
        TFormationOffset& offset = offsets[unit->getPlaceIndex()];
        offset.x = c * d.x - s * d.z;
        offset.y = d.y;
        offset.z = s * d.x + c * d.z;
        offset.yaw = wrap_angle(unit->get_yaw() - meanYaw);
    }
}

const TFormationOffset& CFreezeFormator::offsetOf(int placeIndex)
{
    const auto found = offsets.find(placeIndex);
    if (found != offsets.end())
        return found->second;
    // The random spot lies within the farthest stored ground distance on each axis; an empty table
    // gives 0, so the centre. Storing it keeps the unit's spot the same on later calls.
    float reach = 0.0f;
    for (const auto& entry : offsets)
        reach = std::max(reach, std::sqrt(entry.second.x * entry.second.x + entry.second.z * entry.second.z));
    TFormationOffset offset;
    offset.x = (float(randomNumber()) / float(RANDOM_MAX) - 0.5f) * reach * 2.0f;
    offset.z = (float(randomNumber()) / float(RANDOM_MAX) - 0.5f) * reach * 2.0f;
    offset.yaw = random_angle();
    return offsets[placeIndex] = offset;
}

void CFreezeFormator::place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex)
{
    const TFormationOffset& offset = offsetOf(placeIndex);
    const float c = std::cos(yaw), s = std::sin(yaw);
    destination.loc = centre + TPoint(c * offset.x + s * offset.z, offset.y, c * offset.z - s * offset.x) * scale;
    destination.yaw = wrap_angle(yaw + offset.yaw);
}

void CFreezeFormator::writeLuaCode(std::ostream& stream) const
{
    const CSquadron* frozen = squadron.get();
    if (!frozen) {
        logWarning("Formator: the squadron a frozen formation was made from is gone; the formation is not saved");
        stream << "nil";
        return;
    }
    // Only the squadron is named; the stored offsets are not part of the text.
    stream << "new_freeze_formator( " << frozen->to_net_code() << " )";
}
