/*
 * Turns a destination record into a "destination" status element and back, and judges whether its
 * point lies behind a unit. Reading collects the numbers first and commits them only after the
 * checks pass. Writing reduces the target to an id, which the caller of the reader has to resolve.
 */
#include "game/orders/Destination.h"

#include <cmath>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"

namespace {

// Indexed by EYawType, so the order here must follow the enum's values.
const char* const kYawTypeNames[TDestination::kYawTypeCount] = {
    "NoChangeYaw", "UseDestYaw", "FaceEnemy", "FaceEnemyOrbit", "FaceDestLoc", "RotVehRun", "RotVeh", "NoPos",
};

bool isFinitePoint(const TPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

} // namespace

const char* TDestination::yawTypeName(int yawType)
{
    if (yawType < 0 || yawType >= kYawTypeCount)
        return "";
    return kYawTypeNames[yawType];
}

bool TDestination::isBehind(const TPoint& position, float facingYaw) const
{
    if (yaw_type != FACE_ENEMY)
        return false;
    // The facing has no height, so only the ground plane counts. At yaw 0 it is (0, 0, 1): a point
    // 5 behind gives a product of -5 and true, one exactly abreast gives 0 and false.
    const TPoint facing(std::sin(facingYaw), 0.0f, std::cos(facingYaw));
    return (loc - position) * facing < 0.0f;
}

bool TDestination::readXML(const CXMLAttributes& attributes)
{
    const TPoint readLoc = attributes.getPoint("loc");
    const int readYawType = attributes.getInt("yaw_type", 0);
    const float readYaw = attributes.getFloat("yaw", 0.0f);
    const float readReachRadius = attributes.getFloat("reach_radius", 0.0f);
    const float readTimeToStay = attributes.getFloat("time_to_stay", 0.0f);
    if (!isFinitePoint(readLoc) || !std::isfinite(readYaw) || !std::isfinite(readReachRadius) ||
        !std::isfinite(readTimeToStay)) {
        logWarning("Destination: a destination with a number that is not finite is ignored");
        return false;
    }
    if (readYawType < 0 || readYawType >= kYawTypeCount) {
        logWarning("Destination: yaw type %d is not known; the destination is ignored", readYawType);
        return false;
    }
    // Up to here the record is untouched. passThrough, adjusted and expiryTime are not assigned,
    // so they keep what the record held before.
    enabled = attributes.getBool("enabled", false);
    loc = readLoc;
    yaw_type = readYawType;
    yaw = readYaw;
    target = nullptr;
    reach_radius = readReachRadius;
    time_to_stay = readTimeToStay;
    return true;
}

void TDestination::writeXML(std::ostream& stream, int type) const
{
    const int targetId = target ? target->get_net_id() : -1;
    stream << "<destination type=\"" << type << "\" enabled=\"" << (enabled ? 1 : 0) << "\" loc=\"" << loc
           << "\" yaw_type=\"" << yaw_type << "\" yaw=\"" << floatToText(yaw) << "\" target_id=\"" << targetId
           << "\" reach_radius=\"" << floatToText(reach_radius) << "\" time_to_stay=\"" << floatToText(time_to_stay)
           << "\"/>\n";
}
