/*
 * Checks how a camera path is read from text and turned into poses. Most tests write a small file
 * into a temporary folder, load it into the fixture's path, and look at its keys, its duration,
 * the recorded warnings or the pose at a given time. Evaluation takes a fraction of the duration,
 * while the keys carry seconds. Three outcomes of a load are kept apart: a clean load, a load that
 * succeeds with one warning and zeros for the damaged items, and a refusal that returns false.
 */
#include "engine/cameras/CameraPath.h"

#include "engine/math/Angles.h"
#include "math/MathAssertions.h"
#include "support/test_file_support.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// One segment of four control points. TWO_KEYS below runs to (10, 0, 0), far off this curve, so
// the poses expected there follow the keys and not the curve.
const char* const CURVE = "SegmentsCount: 1 [0,0,0] [1,0,0] [2,0,1] [3,0,1] SegmentLengths: 1.0\n";

// What the camera looks along: the image of +z under the rotation.
TPoint forwardOf(const TMatrix& rotation)
{
    return rotation.transformNormal(TPoint(0, 0, 1));
}

// Takes its argument by value because normalize works in place; the caller's vector keeps its
// length.
TPoint unit(TPoint direction)
{
    direction.normalize();
    return direction;
}

struct TPose {
    TPoint position;
    TMatrix rotation;
};

class CameraPathTest : public ::testing::Test {
protected:
    // A path file of the curve above and `keys`, each "[ position ] [ direction ] time".
    std::string pathFile(int keysCount, float duration, const std::string& keys)
    {
        // KeysCount must be two more than the number of keys in the text: 4 announces two keys, 3
        // announces one.
        return folder.write("path.txt", std::string(CURVE) + "KeysCount: " + std::to_string(keysCount) +
                                            "\nDuration: " + std::to_string(duration) + "\n" + keys);
    }

    // The time is a fraction of the path's duration, not seconds: on a path of 4 seconds, 0.25
    // asks for the pose at 1 second.
    TPose poseAt(float t) const
    {
        TPose pose;
        // evaluate leaves the pose alone when the path has no keys, so the rotation starts from a
        // defined value.
        pose.rotation = TMatrix::identity();
        path.evaluate(t, pose.position, pose.rotation);
        return pose;
    }

    TempFolder folder;
    // Texts pile up until clear is called, so the table loops clear it before each case to be able
    // to expect exactly one warning.
    WarningRecorder warnings;
    CCameraPath path;
};

// Keys at 1 s and 3 s of a 4-second path: facing +z at the origin, then +x at (10, 0, 0).
const char* const TWO_KEYS = "[ 0, 0, 0 ] [ 0, 0, 1 ] 1.0\n"
                             "[ 10, 0, 0 ] [ 1, 0, 0 ] 3.0\n";

TEST_F(CameraPathTest, PoseIsInterpolatedBetweenTheKeysAroundTheTime)
{
    ASSERT_TRUE(path.load(pathFile(4, 4.0f, TWO_KEYS)));
    // The keys at 1 and 3 of 4 seconds lie at fractions 0.25 and 0.75. Fraction 0.375 is 1.5
    // seconds, a quarter of the way between them: x is 2.5 and the quarter turn has reached 22.5
    // degrees, PI / 8. Halfway it is 45 degrees, where both components are the root of 0.5.
    // Outside the keys the nearest key's pose holds.
    const float diagonal = std::sqrt(0.5f);
    struct TCase {
        const char* name;
        float t;
        TPoint position;
        TPoint forward;
    } cases[] = {
        {"before the time range", -0.5f, {0, 0, 0}, {0, 0, 1}},
        {"before the first key", 0.1f, {0, 0, 0}, {0, 0, 1}},
        {"at the first key", 0.25f, {0, 0, 0}, {0, 0, 1}},
        {"halfway", 0.5f, {5, 0, 0}, {diagonal, 0, diagonal}},
        {"a quarter of the way", 0.375f, {2.5f, 0, 0}, {std::sin(PI_F / 8), 0, std::cos(PI_F / 8)}},
        {"at the last key", 0.75f, {10, 0, 0}, {1, 0, 0}},
        {"after the last key", 0.9f, {10, 0, 0}, {1, 0, 0}},
        {"after the time range", 2.0f, {10, 0, 0}, {1, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPose pose = poseAt(c.t);
        EXPECT_TRUE(pointsNear(pose.position, c.position, 1e-4f));
        EXPECT_TRUE(pointsNear(forwardOf(pose.rotation), c.forward, 1e-4f));
    }
}

TEST_F(CameraPathTest, KeyLooksAlongItsDirectionWithoutRoll)
{
    // The lengths differ from 1, so the length of a direction must not affect the rotation. One
    // points straight back and the last almost straight down; none is exactly vertical, as that
    // would leave the heading open.
    const TPoint directions[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -2}, {0, -1, 1}, {-3, 4, -5}, {0.2f, -3, 0.1f}};
    for (const TPoint& direction : directions) {
        SCOPED_TRACE(::testing::Message() << direction);
        std::ostringstream key;
        key << "[ 1, 2, 3 ] [ " << direction.x << ", " << direction.y << ", " << direction.z << " ] 0\n";
        ASSERT_TRUE(path.load(pathFile(3, 1.0f, key.str())));
        const TPose pose = poseAt(0.0f);
        EXPECT_TRUE(pointsNear(pose.position, TPoint(1, 2, 3)));
        EXPECT_TRUE(pointsNear(forwardOf(pose.rotation), unit(direction), 1e-5f));
        // It takes both checks to rule out roll: a camera turned upside down would still have a
        // level x axis, but its up would point down.
        EXPECT_NEAR(pose.rotation.transformNormal(TPoint(1, 0, 0)).y, 0.0f, 1e-6f) << "the camera's x stays level";
        EXPECT_GT(pose.rotation.transformNormal(TPoint(0, 1, 0)).y, 0.0f) << "the camera's up stays upward";
    }
}

TEST_F(CameraPathTest, KeysAllAtTimeZeroShowTheLastKeyOnceTimeRuns)
{
    // Three keys share time 0, so there is no span between them to interpolate over. Fraction 0
    // picks the first key, and the smallest step beyond it is already past all three and holds the
    // last.
    ASSERT_TRUE(path.load(pathFile(5, 6.0f,
                                   "[ 1, 0, 0 ] [ 0, 0, 1 ] 0\n"
                                   "[ 2, 0, 0 ] [ 0, 0, 1 ] 0\n"
                                   "[ 3, 0, 0 ] [ 1, 0, 0 ] 0\n")));
    EXPECT_TRUE(pointsNear(poseAt(0.0f).position, TPoint(1, 0, 0)));
    for (float t : {0.01f, 0.5f, 1.0f}) {
        EXPECT_TRUE(pointsNear(poseAt(t).position, TPoint(3, 0, 0))) << t;
        EXPECT_TRUE(pointsNear(forwardOf(poseAt(t).rotation), TPoint(1, 0, 0), 1e-5f)) << t;
    }
}

TEST_F(CameraPathTest, ZeroDurationHoldsTheStartForEveryTime)
{
    // Each fraction of a duration of 0 is 0 seconds, so the second key at 1 second is never
    // reached.
    ASSERT_TRUE(path.load(pathFile(4, 0.0f,
                                   "[ 1, 0, 0 ] [ 0, 0, 1 ] 0\n"
                                   "[ 2, 0, 0 ] [ 1, 0, 0 ] 1\n")));
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_TRUE(pointsNear(poseAt(t).position, TPoint(1, 0, 0))) << t;
}

TEST_F(CameraPathTest, SampleFilesOfTheDataFolderLoad)
{
    ASSERT_TRUE(path.load("data/cameras/gate_pan.txt"));
    EXPECT_EQ(path.getKeys().size(), 2u);
    EXPECT_EQ(path.getDuration(), 5.0f);
    EXPECT_EQ(path.getCurve().getSegments().size(), 1u);
    // Fraction 0.5 of the 5 seconds is 2.5 seconds.
    EXPECT_TRUE(pointsNear(poseAt(0.5f).position, TPoint(0, 3, -12), 1e-4f));
    // Halfway between two keys turned symmetrically the camera looks straight
    // ahead, pitched as both keys are.
    EXPECT_TRUE(pointsNear(forwardOf(poseAt(0.5f).rotation), unit(TPoint(0, -0.1f, std::sqrt(1.25f))), 1e-4f));

    // The flyover circles the point (0, 2, 0) and looks at it from every key.
    ASSERT_TRUE(path.load("DATA/Cameras/Intro_Flyover.TXT"));
    // A second load replaces the first path instead of adding to it: 6 keys and 3 segments, with
    // nothing left of the 2 keys and 1 segment before.
    ASSERT_EQ(path.getKeys().size(), 6u);
    EXPECT_EQ(path.getDuration(), 12.0f);
    EXPECT_EQ(path.getCurve().getSegments().size(), 3u);
    for (const TCameraPathKey& key : path.getKeys()) {
        SCOPED_TRACE(key.time);
        // Dividing by the duration turns the key's seconds into the fraction evaluate expects; a
        // key at 3 of 12 seconds is asked for at 0.25.
        const TPose pose = poseAt(key.time / path.getDuration());
        EXPECT_TRUE(pointsNear(pose.position, key.position, 1e-4f));
        EXPECT_TRUE(pointsNear(forwardOf(pose.rotation), unit(TPoint(0, 2, 0) - key.position), 1e-4f));
    }
    // The curve has its own parameter, which runs from 0 to 3 over these three segments, unlike
    // the path's 0 to 1.
    EXPECT_TRUE(pointsNear(path.getCurve().evaluate(0.0f), path.getKeys().front().position));
    EXPECT_TRUE(pointsNear(path.getCurve().evaluate(3.0f), path.getKeys().back().position, 1e-4f));
    // The recorder is not cleared between the two loads, so this covers both files.
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(CameraPathTest, KeyCountsThatCannotBeAPathAreRefused)
{
    const std::string oneKey = "[ 0, 0, 0 ] [ 0, 0, 1 ] 0\n";
    // Two of the count are not keys, so the accepted range of 2 to 100002 means none to 100000
    // keys. Each case lies outside it and must be refused with the number as it was read.
    struct TCase {
        const char* name;
        int keysCount;
        std::string keys;
        const char* error;
    } cases[] = {
        {"count of one", 1, "", "KeysCount 1 is below 2, the count of a path without keys"},
        {"count of zero", 0, "", "KeysCount 0 is below 2, the count of a path without keys"},
        {"negative count", -7, oneKey, "KeysCount -7 is below 2, the count of a path without keys"},
        {"absurd count", 2000000000, oneKey, "KeysCount 2000000000 is above 100002"},
    };
    // A good path is loaded first, so that the checks in the loop can tell a refusal that keeps
    // the old path from one that empties or half replaces it.
    ASSERT_TRUE(path.load(pathFile(4, 4.0f, TWO_KEYS)));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string file = pathFile(c.keysCount, 1.0f, c.keys);
        EXPECT_FALSE(path.load(file));
        ASSERT_EQ(warnings.texts().size(), 1u);
        EXPECT_EQ(warnings.texts()[0], "CCameraPath: camera path '" + file + "': " + c.error);
        EXPECT_EQ(path.getKeys().size(), 2u) << "the path loaded before is kept";
        EXPECT_EQ(path.getDuration(), 4.0f);
    }
}

// What cannot be read stays 0 and the rest of the file is still read: the
// path loads, with one warning naming the first damage.
TEST_F(CameraPathTest, ItemsThatCannotBeReadStayZeroAndThePathLoads)
{
    const std::string oneKey = "[ 1, 2, 3 ] [ 1, 0, 0 ] 0.5\n";
    // The number of keys follows from KeysCount, not from what the file holds: a count of 5 with
    // two keys written still gives three, and the third is reported. A missing duration does not
    // stop the keys after it from being read, and 1e99, which no float can hold, counts as
    // missing.
    struct TCase {
        const char* name;
        std::string text;
        size_t keys;
        float duration;
        const char* damage; // null: no warning
    } cases[] = {
        {"count of two: no keys", std::string(CURVE) + "KeysCount: 2 Duration: 1", 0, 1.0f, nullptr},
        {"keys promised, file ends", std::string(CURVE) + "KeysCount: 5 Duration: 1 " + oneKey + oneKey, 3, 1.0f,
         "key 3 of 3 is not a position, a direction and a time"},
        {"key without time", std::string(CURVE) + "KeysCount: 3 Duration: 1 [ 1, 2, 3 ] [ 0, 0, 1 ]", 1, 1.0f,
         "key 1 of 1 is not a position, a direction and a time"},
        {"key without direction", std::string(CURVE) + "KeysCount: 3 Duration: 1 [ 1, 2, 3 ] 0.5", 1, 1.0f,
         "key 1 of 1 is not a position, a direction and a time"},
        {"no duration", std::string(CURVE) + "KeysCount: 3 " + oneKey, 1, 0.0f, "no \"Duration:\" with a number"},
        {"duration beyond float", std::string(CURVE) + "KeysCount: 3 Duration: 1e99 " + oneKey, 1, 0.0f,
         "no \"Duration:\" with a number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string file = folder.write("damaged.txt", c.text);
        ASSERT_TRUE(path.load(file));
        // Must stop the test on a mismatch, because the first key is accessed further down.
        ASSERT_EQ(path.getKeys().size(), c.keys);
        EXPECT_EQ(path.getDuration(), c.duration);
        // The case without a warning is also the one without keys, so it has to leave before the
        // first key is looked at.
        if (!c.damage) {
            EXPECT_TRUE(warnings.texts().empty());
            continue;
        }
        ASSERT_EQ(warnings.texts().size(), 1u);
        EXPECT_EQ(warnings.texts()[0],
                  "CCameraPath: camera path '" + file + "': " + c.damage + "; what cannot be read stays 0");
        // The first key's position was read in every damaged case.
        EXPECT_TRUE(pointsNear(path.getKeys()[0].position, TPoint(1, 2, 3)));
    }
    // A key whose items are missing is at the origin, at time 0, facing +z.
    const std::string file = folder.write("cut.txt", std::string(CURVE) + "KeysCount: 4 Duration: 2 " + oneKey);
    ASSERT_TRUE(path.load(file));
    // Refers into the path's own keys, so it has to be read before the next load replaces them.
    const TCameraPathKey& missing = path.getKeys()[1];
    EXPECT_TRUE(pointsNear(missing.position, TPoint()));
    EXPECT_EQ(missing.time, 0.0f);
    // A direction that was never read is all zeros and names no heading; the key then keeps the
    // unturned orientation.
    EXPECT_TRUE(pointsNear(forwardOf(rotationMatrixOf(missing.orientation)), TPoint(0, 0, 1)));
    // The key without direction still took its time.
    ASSERT_TRUE(path.load(folder.write("nodir.txt", std::string(CURVE) + "KeysCount: 3 Duration: 1 [ 1, 2, 3 ] 0.5")));
    EXPECT_EQ(path.getKeys()[0].time, 0.5f);
}

TEST_F(CameraPathTest, MalformedHeadersAreRefused)
{
    // Unlike a damaged key, a fault in the curve or in the key count makes load return false. In
    // the first case the segment has only one of its four points, so point 2 is the one reported.
    struct TCase {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"curve broken", "SegmentsCount: 1 [0,0,0] SegmentLengths: 1", "control point 2 of segment 1 is not a point [x,y,z]"},
        {"no key count", std::string(CURVE) + "Duration: 1", "no \"KeysCount:\" with a whole number"},
        {"key count in words", std::string(CURVE) + "KeysCount: three", "no \"KeysCount:\" with a whole number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        const std::string file = folder.write("broken.txt", c.text);
        EXPECT_FALSE(path.load(file));
        ASSERT_EQ(warnings.texts().size(), 1u);
        EXPECT_EQ(warnings.texts()[0], "CCameraPath: camera path '" + file + "': " + c.error);
        // No load in this test succeeds, so the path must still be as empty as it was made; a
        // curve read before the faulty count must not show up in it.
        EXPECT_TRUE(path.getKeys().empty());
        EXPECT_TRUE(path.getCurve().empty());
    }
}

TEST_F(CameraPathTest, MissingFileIsReported)
{
    const std::string missing = folder / "none.txt";
    EXPECT_FALSE(path.load(missing));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "CCameraPath: can't open camera path '" + missing + "'");

    // A pipe would wait for a writer for ever.
    const std::string pipe = folder / "pipe.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    warnings.clear();
    // The pipe does exist, yet it gets the same message as a missing file.
    EXPECT_FALSE(path.load(pipe));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "CCameraPath: can't open camera path '" + pipe + "'");
}

TEST_F(CameraPathTest, PathWithoutKeysLeavesThePoseAlone)
{
    TPoint position(1, 2, 3);
    TMatrix rotation;
    // A rotation other than identity, so that a reset to identity would be noticed as well as a
    // wrong pose.
    rotation.setRotationY(0.5f);
    const TMatrix before = rotation;
    path.evaluate(0.5f, position, rotation);
    EXPECT_TRUE(pointsNear(position, TPoint(1, 2, 3)));
    EXPECT_TRUE(matricesNear(rotation, before));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "CCameraPath: a path without keys cannot be evaluated");
}

// Path files are written with '.' decimals and must read the same under a
// comma-decimal process locale.
TEST_F(CameraPathTest, NumbersReadTheSameUnderACommaDecimalLocale)
{
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    std::locale previousGlobal;
    try {
        previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // The locale constructor throws before the global C++ locale is replaced, so only the C
        // locale has to be put back here.
        std::setlocale(LC_ALL, previousC.c_str());
        FAIL() << "the de_DE.UTF-8 locale is not installed for C++ streams";
    }
    // The result is kept and asserted only after both locales are restored; a failing ASSERT here
    // would return at once and leave the comma locale to later tests. The numbers are spelled out
    // because std::to_string, used by pathFile, may itself write a comma under this locale.
    const bool loaded = path.load(folder.write("path.txt", std::string(CURVE) +
                                                              "KeysCount: 4 Duration: 2.5\n"
                                                              "[ 0.5, 1.25, -2.75 ] [ 0, 0, 1 ] 0.5\n"
                                                              "[ 1.5, 0, 0 ] [ 0, 0, 1 ] 2.5\n"));
    // Setting a named global C++ locale also sets the C locale, so the C locale is restored last.
    std::locale::global(previousGlobal);
    std::setlocale(LC_ALL, previousC.c_str());

    ASSERT_TRUE(loaded);
    // strtof under this locale stops at the '.' and would make 2 of 2.5.
    EXPECT_EQ(path.getDuration(), 2.5f);
    EXPECT_EQ(path.getKeys()[0].time, 0.5f);
    EXPECT_TRUE(pointsNear(path.getKeys()[0].position, TPoint(0.5f, 1.25f, -2.75f)));
}

} // namespace
