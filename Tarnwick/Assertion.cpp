/*
 * Returns the condition it was given, so callers can check and branch in one expression.
 */
#include "Tarnwick/Assertion.h"

#include "engine/support/Log.h"

bool checkAssertion(bool condition, const char* owner, const char* expression)
{
    if (!condition)
        logWarning("%s: assertion '%s' failed", owner, expression);
    return condition;
}
