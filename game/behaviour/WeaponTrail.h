#pragma once
#include "engine/math/Point.h"
#include "engine/render/TrailLines.h"

class CProp;
class CUnitInstance;
struct TUnitHandSlot;
struct TRenderContext;

// The ribbon one hand's weapon leaves while it strikes, drawn as the held
// prop's trail data says (a prop whose data asks for fewer than two samples
// or no life draws none). The ribbon hangs on the hand's prop matrix and
// runs along the blade.
class CWeaponTrail {
public:
    // The blade of the prop held in the hand, in the prop mesh's own space:
    // its trail points, else the longest side of its mesh's box. False for an
    // empty hand.
    static bool localBlade(const TUnitHandSlot& hand, TPoint& base, TPoint& tip);

    // Follows what the unit holds in the hand now (a new prop builds the
    // ribbon afresh) and ages the ribbon by the seconds, in the colour of
    // that index.
    void update(CUnitInstance& unit, int slot, float dt, int colourIndex);
    // Every sample goes: the next update starts a new ribbon.
    void reset() { lines.reset(); }
    void render(TRenderContext& context);

private:
    void follow(CUnitInstance& unit, int slot);

    const CProp* prop = nullptr;
    TTrailDefinition definition;
    CTrailLines lines;
};
