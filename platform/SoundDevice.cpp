#include "platform/SoundDevice.h"

#include <AL/alc.h>

namespace platform {

bool probeSoundDevice()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    alcCloseDevice(device);
    return true;
}

} // namespace platform
