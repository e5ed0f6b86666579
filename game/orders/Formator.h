#pragma once
#include <iosfwd>
#include <map>
#include <string>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

class CSquadron;
struct TDestination;

// Turns one target point and facing into a spot for every unit of a squadron,
// by the unit's place index (living units first, from 0). A squadron owns at
// most one; destination trackers ask it each time they hand a unit a new
// destination. The box, circle and triangle shapes scatter each unit a
// little (the noise), the same way on every call, so units do not stand on
// a perfect grid yet keep their spots.
class CFormator : public CScriptObject {
public:
    // The squadron panel shows an icon per type.
    enum EType { BOX = 0, CIRCLE = 1, TRIANGLE = 2, FREEZE = 3 };

    CFormator();
    ~CFormator() override = default;
    CFormator(const CFormator&) = delete;
    CFormator& operator=(const CFormator&) = delete;

    // Writes the unit's spot into the record's `loc` and its facing into its
    // `yaw`, nothing else. The base puts every unit at the centre.
    virtual void place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex);
    // The squadron keeps it current.
    virtual void setLivingCount(int count) { livingCount = count; }
    virtual int getType() const = 0;
    // The Lua factory call that makes the formator again.
    virtual void writeLuaCode(std::ostream& stream) const = 0;
    // writeLuaCode as a string.
    std::string getLuaCode() const;
    // What the debug panes show of it: the call that makes it, then the
    // living units it places and its noise.
    virtual void writeDescription(std::ostream& stream) const;

    void setScale(float value) { scale = value; }
    float getScale() const { return scale; }
    void setNoise(float value) { noise = value; }
    float getNoise() const { return noise; }
    int getLivingCount() const { return livingCount; }
    // Differs between formators; tests set it to get a known pattern.
    void setSeed(int value) { seed = value; }

protected:
    // Moves the point by noise x scale in one of 12 directions, chosen by the
    // seed and the index, turned with the yaw.
    void addNoise(TPoint& point, float yaw, int noiseIndex) const;
    // The spacing of the shapes: scale + 1.
    float spacing() const { return scale + 1.0f; }

    float scale = 1.0f;
    int livingCount = 0;
    int seed;
    float noise = 0.0f;
};

// Rows of 2 x columns units behind the centre, taken in pairs, one to each
// side.
class CBoxFormator : public CFormator {
public:
    // 0 columns count as 1.
    CBoxFormator(int columns, float scale);

    void place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex) override;
    int getType() const override { return BOX; }
    void writeLuaCode(std::ostream& stream) const override;

private:
    int columns;
};

// Rings around the centre, 3.0 apart; a last ring with more places than
// units left spreads them evenly.
class CCircleFormator : public CFormator {
public:
    static constexpr float kFirstRadius = 2.0f;
    static constexpr float kRingSpacing = 3.0f;

    explicit CCircleFormator(float scale);

    void place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex) override;
    int getType() const override { return CIRCLE; }
    void writeLuaCode(std::ostream& stream) const override;
};

// Rows of 1, 2, 3 ... units, the tip in front, centred on the centre.
class CTriangleFormator : public CFormator {
public:
    explicit CTriangleFormator(float scale);

    void place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex) override;
    int getType() const override { return TRIANGLE; }
    void writeLuaCode(std::ostream& stream) const override;
};

// Where a unit stood in a frozen layout, in the formation's own frame, and
// its facing relative to the formation's.
struct TFormationOffset {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
};

// Keeps the layout a squadron's living units had when it was made; a unit
// without a place in it gets a random one within the layout's radius, kept
// from then on.
class CFreezeFormator : public CFormator {
public:
    explicit CFreezeFormator(CSquadron& squadron);

    void place(const TPoint& centre, float yaw, TDestination& destination, int placeIndex) override;
    int getType() const override { return FREEZE; }
    // Names the squadron; once the squadron is gone there is nothing to
    // name: "nil", with a warning.
    void writeLuaCode(std::ostream& stream) const override;

    const std::map<int, TFormationOffset>& getOffsets() const { return offsets; }

private:
    const TFormationOffset& offsetOf(int placeIndex);

    TLiveRef<CSquadron> squadron;
    std::map<int, TFormationOffset> offsets;
};
