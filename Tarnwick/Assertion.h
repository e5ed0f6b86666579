#pragma once

// The geometry containers check their callers' promises in every build, not
// only in debug ones. A broken promise is a programming error: it is reported
// through the warning channel with the expression as written ("FVFBuffer:
// assertion 'anfaces > 0' failed") and the call that found it does nothing,
// so the error costs one draw instead of the program.
bool checkAssertion(bool condition, const char* owner, const char* expression);
