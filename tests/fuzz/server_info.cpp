// Feeds arbitrary bytes to the readers of a peer's server-info and LAN server
// records; whatever they accept must write back as a record of the same size
// whose texts end inside their fields.
#include <cassert>
#include <cstring>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/ServerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    TServerInfo info;
    if (TServerInfo::read(data, size, info)) {
        uint8_t written[TServerInfo::kSize];
        info.write(written);
        assert(std::memchr(written, 0, TServerInfo::kNameSize) != nullptr);
        assert(std::memchr(written + 132, 0, TServerInfo::kRulesSize) != nullptr);
        addressToString(stringToAddress(info.getName(), 7777));
    }
    TLanServerInfo server;
    if (TLanServerInfo::read(data, size, server)) {
        uint8_t written[TLanServerInfo::kSize];
        server.write(written);
        addressToString(server.sender);
    }
    return 0;
}
