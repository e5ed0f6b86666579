/*
 * Defines the harness pointer shared by the fixture's tests, initially null.
 */
#include "models/effects/AnimEffectFixture.h"

CAppHarness* AnimEffectsTest::harness = nullptr;
