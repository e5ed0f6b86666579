#pragma once

// The DirectInput object of the original input layer. No device is read
// through it any more (keys and buttons come from the asynchronous key state),
// but input starts only when it can be made and there is one per process, so
// it stays as a token that the input manager creates and releases.
struct TDirectInput {};

// The process-wide DirectInput object; null when none exists.
extern TDirectInput* direct_input;

// Makes the object; false when one already exists.
bool createDirectInput();
// Releases the object if there is one.
void releaseDirectInput();
