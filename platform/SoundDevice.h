#pragma once

// The sound output device, over OpenAL Soft.
namespace platform {

// Opens the default sound device and closes it again: true when one exists.
bool probeSoundDevice();

} // namespace platform
