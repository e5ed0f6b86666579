// Feeds arbitrary bytes to the readers of the join handshake: the join
// request a server reads from a new connection, the UDP probe, and the
// server information and player records a client reads. Names must come out
// terminated and printable.
#include <cassert>
#include <cstring>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "net/JoinRequest.h"
#include "net/NetPlayer.h"

namespace {

bool printable(const std::string& text)
{
    for (char c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    TJoinRequest request;
    if (TJoinRequest::read(data, size, request)) {
        assert(request.name.size() < TJoinRequest::kNameSize && printable(request.name));
        uint8_t written[TJoinRequest::kSize];
        request.write(written);
        assert(std::memchr(written + 8, 0, TJoinRequest::kNameSize) != nullptr);
    }
    TJoinProbe probe;
    if (TJoinProbe::read(data, size, probe))
        assert(size == TJoinProbe::kSize);
    if (size >= TNetPlayer::kRecordSize) {
        const TNetPlayer player = TNetPlayer::read(data);
        assert(player.name.size() < TNetPlayer::kNameSize && printable(player.name));
        uint8_t written[TNetPlayer::kRecordSize];
        player.write(written);
        assert(TNetPlayer::read(written).name == player.name);
    }
    return 0;
}
