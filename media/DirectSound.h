#pragma once
#include "platform/WinTypes.h"

// Checks that a sound output device exists: opens the default device and
// releases it at once. S_OK when it could be opened.
HRESULT probeDirectSound();
