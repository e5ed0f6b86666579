#pragma once
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/Matrix.h"
#include "engine/math/Point.h"
#include "engine/support/XMLParser.h"

// One pose of a part: time in animation seconds, rotation in radians.
struct TKeyframe {
    float time = 0.0f;
    TPoint position;
    TPoint rotation;
    TPoint scale;
};

// The keys of one part ("object") of an animated mesh, in ascending time.
// A closed track carries two guard keys, copies of its first and last key at
// -1e10 and +1e10, so that any time finds a key on either side.
struct TKeyframeTrack {
    static constexpr float kGuardTime = 1e10f;

    std::vector<TKeyframe> keys;
    // The part's static mesh file, relative to the data path, without ".IMesh".
    std::string objectId;
    bool closed = false;

    // Adds the guard keys; a track without keys stays empty and is never sampled.
    void close();
    // Only a closed track has its guard keys: one that a broken file left
    // open is never sampled.
    bool isSampled() const { return closed; }
    // Linear between the two keys around `time`, each Euler angle on its own;
    // the first key's values before it, the last key's after it.
    void sample(float time, TPoint& position, TMatrix& rotation, TPoint& scale) const;
};

// A keyframe animation file:
//   <animation>
//     <object id="sails">
//       <key time="0" position="0 8 0" rotation="0 0 0" scale="1 1 1"/> ...
//     </object>
//     <box min_loc="-5 0 -5" max_loc="5 14 5"/>
//   </animation>
// Keys outside an object, keys earlier than the key before them and numbers
// that are not finite or beyond any level are reported and skipped.
class CKeyframeAnimation : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

    const std::vector<TKeyframeTrack>& getTracks() const { return tracks; }
    // The largest key time read.
    float getLength() const { return length; }
    // Empty (corners at +-10000, inverted) unless the file gives one.
    const CVolAABBox& getBox() const { return box; }

private:
    void readKey(const CXMLAttributes& attributes);
    void readBox(const CXMLAttributes& attributes);

    std::vector<TKeyframeTrack> tracks;
    float length = 0.0f;
    CVolAABBox box;
    // Whether an object element is open (keys belong to the last track).
    bool inObject = false;
};
