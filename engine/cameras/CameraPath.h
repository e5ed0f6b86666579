#pragma once
#include <string>
#include <vector>

#include "engine/cameras/BezierCurve.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"

// One timed pose of a camera path.
struct TCameraPathKey {
    TQuaternion orientation;
    TPoint position;
    // Seconds from the start of the path; keys are expected in increasing time.
    float time = 0.0f;
};

// A cinematic camera move authored outside the game: a Bezier curve (kept as
// read) and timed keyframes, evaluated over normalised time by the trajectory
// camera. After the curve block the file holds
//
//   KeysCount: k                          two more than the keys that follow
//   Duration: seconds
//   [ x, y, z ] [ dx, dy, dz ] time       k - 2 times: position, viewing
//                                         direction, seconds from the start
//
// A file whose curve or key count cannot be read is refused. A duration or a
// key item that cannot be read stays 0 and is reported, and the rest of the
// file is still read, as the files have always been read.
class CCameraPath {
public:
    // More keys than any authored path holds; a larger count is damage.
    static constexpr int MAX_KEYS = 100000;

    virtual ~CCameraPath() = default;

    // Replaces the path with the file's. False when the file cannot be opened
    // or is refused: a warning says why and the path is left as it was.
    bool load(const std::string& fileName);

    // The pose at normalised time t (clamped to 0..1 of the duration): between
    // the two keys around it, the position interpolated linearly and the
    // orientation spherically; before the first key's time the first key's
    // pose, after the last key's time the last key's. A path without keys
    // leaves both outputs alone.
    void evaluate(float t, TPoint& position, TMatrix& rotation) const;

    const BezierCurve& getCurve() const { return curve; }
    float getDuration() const { return duration; }
    const std::vector<TCameraPathKey>& getKeys() const { return keys; }

private:
    BezierCurve curve;
    float duration = 0.0f;
    std::vector<TCameraPathKey> keys;
};
