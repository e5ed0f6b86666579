// Feeds arbitrary bytes to the camera-path reader and evaluates what it
// accepts over its whole time range.
#include "FuzzFile.h"
#include "engine/cameras/CameraPath.h"
#include "engine/support/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CCameraPath path;
    if (!path.load(writeFuzzFile(".txt", data, size)))
        return 0;
    TPoint position;
    TMatrix rotation;
    for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f})
        path.evaluate(t, position, rotation);
    return 0;
}
