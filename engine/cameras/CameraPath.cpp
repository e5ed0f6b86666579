#include "engine/cameras/CameraPath.h"

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

// The yaw-pitch-roll quaternion (roll 0) that turns +z into `direction`: yaw
// about +y from +z toward +x, pitch positive for a direction pointing down.
TQuaternion orientationFacing(const TPoint& direction)
{
    const float yaw = std::atan2(direction.x, direction.z);
    const float pitch = std::atan2(-direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z));
    const float sinYaw = std::sin(yaw * 0.5f), cosYaw = std::cos(yaw * 0.5f);
    const float sinPitch = std::sin(pitch * 0.5f), cosPitch = std::cos(pitch * 0.5f);
    return {cosYaw * sinPitch, sinYaw * cosPitch, -sinYaw * sinPitch, cosYaw * cosPitch};
}

bool fail(std::string& error, const std::string& what)
{
    error = what;
    return false;
}

// The first damage met is the one reported.
void noteDamage(std::string& damage, const std::string& what)
{
    if (damage.empty())
        damage = what;
}

// The part of the file after the curve: key count, duration and keys. Only a
// key count that cannot be a path refuses the file; a duration or a key item
// that cannot be read stays 0 (as the files have always been read) and is
// noted in `damage`.
bool readKeys(std::istream& in, float& duration, std::vector<TCameraPathKey>& keys, std::string& error,
              std::string& damage)
{
    int count = 0;
    if (!readPathLabel(in, "KeysCount:") || !readPathCount(in, count))
        return fail(error, "no \"KeysCount:\" with a whole number");
    // The count written is two more than the keys that follow.
    const int keyCount = count - 2;
    if (keyCount < 0)
        return fail(error, "KeysCount " + intToString(count) + " is below 2, the count of a path without keys");
    if (keyCount > CCameraPath::MAX_KEYS)
        return fail(error, "KeysCount " + intToString(count) + " is above " + intToString(CCameraPath::MAX_KEYS + 2));
    if (!readPathLabel(in, "Duration:") || !readPathNumber(in, duration))
        noteDamage(damage, "no \"Duration:\" with a number");

    keys.reserve(size_t(keyCount));
    for (int i = 0; i < keyCount; ++i) {
        TCameraPathKey key;
        TPoint direction;
        // Each item is tried even when the one before it failed.
        const bool position = readPathPoint(in, key.position);
        const bool facing = readPathPoint(in, direction);
        const bool time = readPathNumber(in, key.time);
        if (!(position && facing && time))
            noteDamage(damage, "key " + intToString(i + 1) + " of " + intToString(keyCount) +
                                   " is not a position, a direction and a time");
        key.orientation = orientationFacing(direction);
        keys.push_back(key);
    }
    return true;
}

} // namespace

bool CCameraPath::load(const std::string& fileName)
{
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream in;
    if (getFileSize(fileName) >= 0)
        in.open(resolvePath(fileName));
    if (!in.is_open()) {
        logWarning("CCameraPath: can't open camera path '%s'", fileName.c_str());
        return false;
    }
    BezierCurve readCurve;
    float readDuration = 0.0f;
    std::vector<TCameraPathKey> readKeyList;
    std::string error, damage;
    if (!readCurve.read(in, error) || !readKeys(in, readDuration, readKeyList, error, damage)) {
        logWarning("CCameraPath: camera path '%s': %s", fileName.c_str(), error.c_str());
        return false;
    }
    if (!damage.empty())
        logWarning("CCameraPath: camera path '%s': %s; what cannot be read stays 0", fileName.c_str(), damage.c_str());
    curve = readCurve;
    duration = readDuration;
    keys.swap(readKeyList);
    return true;
}

void CCameraPath::evaluate(float t, TPoint& position, TMatrix& rotation) const
{
    if (keys.empty()) {
        logWarning("CCameraPath: a path without keys cannot be evaluated");
        return;
    }
    const float seconds = std::clamp(t, 0.0f, 1.0f) * duration;
    const auto next = std::find_if(keys.begin(), keys.end(),
                                   [seconds](const TCameraPathKey& key) { return key.time >= seconds; });
    TQuaternion orientation;
    if (next == keys.end() || next == keys.begin()) {
        const TCameraPathKey& key = next == keys.end() ? keys.back() : keys.front();
        position = key.position;
        orientation = key.orientation;
    } else {
        // The key before `next` is earlier than `seconds`, so the span is not empty.
        const TCameraPathKey& previous = *(next - 1);
        const float s = (seconds - previous.time) / (next->time - previous.time);
        position = previous.position + (next->position - previous.position) * s;
        orientation = slerp(previous.orientation, next->orientation, s);
    }
    rotation = rotationMatrixOf(orientation);
}
