#include <cstdlib>

// Every test program runs headless, also when started by hand: offscreen
// video, the null sound device and no message boxes (unless the caller chose).
namespace {
struct HeadlessDefaults {
    HeadlessDefaults()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("VELMORA_NO_MESSAGE_BOXES", "1", 0);
    }
} headlessDefaults;
} // namespace
