#include "media/DirectSound.h"

#include "platform/SoundDevice.h"

HRESULT probeDirectSound()
{
    return platform::probeSoundDevice() ? S_OK : E_FAIL;
}
