// Feeds arbitrary text to the reader of Lua text from another machine and
// carries out what it reads: whatever the text holds, the check refuses it
// or finds every name within the allow-lists, and the runner reads it again
// and calls its statements or stops with an error, in time linear in the text. The first
// byte chooses the origin (server message, client message, status section);
// the rest is the text. A few of the listed names are stand-ins here.
#include <cstdint>
#include <string>

#include "FuzzScripter.h"
#include "game/script/NetCodeBudget.h"
#include "game/script/NetCodeRunner.h"

namespace {

CScripter& scripter()
{
    return fuzzScripterWith("function TPoint(x, y, z) return { x, y, z } end\n"
                            "function get_unit_by_id(id) return id end\n"
                            "function on_click_ui_domination_point(point) end\n"
                            "function create_side(name, definition) return 3 end\n"
                            "function recreate_proxies(value, name) _G[name] = value end\n"
                            "game = {}");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const ECodeOrigin origins[] = {ECodeOrigin::SERVER_MESSAGE, ECodeOrigin::CLIENT_MESSAGE,
                                          ECodeOrigin::SERVER_STATUS};
    const ECodeOrigin origin = origins[data[0] % 3];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    CNetCodeBudget budget(CScripter::kServerSender, "fuzz", CNetCodeBudget::kPerSecond);
    CNetCodeRunner runner(scripter(), origin, budget);
    std::string reason;
    if (runner.check(text, reason))
        runner.run(text, reason);
    return 0;
}
