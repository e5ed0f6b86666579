#include "game/timed/TimedSquadronModifier.h"

#include <cmath>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "game/army/Squadron.h"

namespace {

// Far beyond any life sum or ratio, and far from int's ends, so that adding
// and taking back the amount cannot overflow.
constexpr float kLargestAmount = 1000000.0f;

} // namespace

CTimedSquadronModifier::CTimedSquadronModifier(TModifierType kind, CSquadron* squadron, float value, bool permanent)
    : CTimedAction(SPACE_WORLD), kind(kind), squadron(squadron), value(value), permanent(permanent)
{
    if (!(std::fabs(value) <= kLargestAmount)) {
        logWarning("CTimedSquadronModifier: amount %g is beyond %g either way; it changes nothing", double(value),
                   double(kLargestAmount));
        this->value = 0.0f;
    }
}

bool CTimedSquadronModifier::changesSomething() const
{
    return squadron.get() && kind >= CSquadron::MODIFY_LIFE && kind <= CSquadron::MODIFY_DEFENSE_RATIO;
}

void CTimedSquadronModifier::apply(float amount) const
{
    // Truncated toward zero, so that the end undoes exactly what the start did.
    const int whole = static_cast<int>(amount);
    if (kind == CSquadron::MODIFY_LIFE)
        squadron.get()->addMorale(whole);
    else
        squadron.get()->addUnitRatio(kind, whole);
}

void CTimedSquadronModifier::onStart()
{
    if (changesSomething())
        apply(value);
}

// Over at once when permanent, or when the squadron is destroyed.
bool CTimedSquadronModifier::update(float)
{
    return permanent || !squadron.get();
}

void CTimedSquadronModifier::onEnd()
{
    if (!permanent && changesSomething())
        apply(-value);
}

bool CTimedSquadronModifier::writeLua(std::ostream& out) const
{
    // Without a squadron there is nothing to find again on load.
    const CSquadron* modified = squadron.get();
    if (!modified)
        return false;
    out << "new_timed_squadron_modifier( " << kind << ", get_squadron( " << luaStringLiteral(modified->get_name())
        << " ), " << floatToText(value) << ", " << (permanent ? "true" : "false") << ")";
    return true;
}
