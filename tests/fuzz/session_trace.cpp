// Feeds arbitrary bytes to the reader of session recordings as the playback
// replays them, with the clock moving on: whatever is placed must fit the
// window and begin with the block marker, and the end is told at most once.
#include <cassert>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/SessionTrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CTraceReplayer replayer;
    if (!replayer.open(std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size))))
        return 0;
    std::vector<uint8_t> window(40960);
    int ends = 0;
    for (float now = 0.0f; now < 64.0f && replayer.isOpen(); now += 0.5f) {
        bool ended = false;
        const size_t placed = replayer.replay(now, window.data(), window.size(), ended);
        assert(placed <= window.size());
        assert(placed == 0 || window[0] == CTraceReplayer::kBlockMarker);
        ends += ended;
    }
    assert(ends <= 1);
    return 0;
}
