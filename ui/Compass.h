#pragma once
#include <iosfwd>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

class CSquadron;

// One target of the compass: a fixed point, a unit (by its id) or a squadron,
// which the compass follows through its first living unit. The tag is the
// script's, kept as given; the time is the game time of the registration.
struct TCompassEntry {
    enum EKind { POINT = 0, UNIT = 1, SQUADRON = 2 };
    // The cached unit of a squadron entry: none chosen yet, or none living.
    static constexpr int kNoUnitChosen = -1;
    static constexpr int kNoUnitLiving = -2;

    explicit TCompassEntry(const TPoint& point);
    explicit TCompassEntry(int unitId);
    explicit TCompassEntry(CSquadron* squadron);

    // Same kind and same target: points closer than the threshold on the
    // ground (heights do not count), equal unit ids, the same squadron.
    bool matches(const TCompassEntry& other) const;
    // Where the target is now; false when it has none (a unit gone or dead,
    // a squadron deleted or without a living unit).
    bool getPosition(TPoint& position);
    // The Lua expression that finds the target on any machine; empty when
    // the target is gone.
    std::string getTargetCode() const;

    int kind;
    int tag = 0;
    float time = 0.0f;
    TPoint point;
    int unitId = kNoUnitChosen;
    TLiveRef<CSquadron> squadron;

private:
    bool getSquadronPosition(TPoint& position);
};

// The compass's targets in registration order, which scripts register, change
// and remove; the game status saves them as "compass_status", Lua code that
// registers them again.
class CCompass {
public:
    // A listed target only takes the new tag (its time stays); another is
    // appended with the tag and the current game time.
    void registerEntry(const TCompassEntry& entry, int tag);
    // Removes the first matching entry; nothing when none matches.
    void unregisterEntry(const TCompassEntry& entry);
    void clear() { entries.clear(); }
    std::vector<TCompassEntry>& getEntries() { return entries; }
    void writeStatus(std::ostream& stream) const;

private:
    std::vector<TCompassEntry> entries;
};
