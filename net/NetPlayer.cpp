/*
 * Packs a player into its fixed 80-byte record and back. Both directions use the same offsets, so
 * a change to one must be made in the other. The connection pointer is not carried: a player read
 * back has none.
 */
#include "net/NetPlayer.h"

#include <algorithm>
#include <cstring>

#include "net/JoinRequest.h"
#include "net/WireBytes.h"

void TNetPlayer::write(uint8_t* out) const
{
    std::memset(out, 0, kRecordSize);
    putWireInt(out, userId);
    putWireInt(out + 4, tagId);
    putWireInt(out + 8, unitId);
    // At most 15 bytes go into the zeroed 16-byte field, so its last byte stays NUL: a 20-letter
    // name loses 5.
    std::memcpy(out + 12, name.data(), std::min(name.size(), kNameSize - 1));
    putWireFloat(out + 28, joinTime);
    putWireInt(out + 32, state);
    putWireInt(out + 36, side);
    out[40] = host ? 1 : 0;
    out[41] = local ? 1 : 0;
    putWireInt(out + 44, dpValue);
    udpAddress.write(out + 56);
    out[72] = playing ? 1 : 0;
    putWireFloat(out + 76, lastHeardTime);
}

TNetPlayer TNetPlayer::read(const uint8_t* in)
{
    TNetPlayer player;
    player.userId = getWireInt(in);
    player.tagId = getWireInt(in + 4);
    player.unitId = getWireInt(in + 8);
    player.name = printableName(reinterpret_cast<const char*>(in + 12), kNameSize);
    player.joinTime = getWireFloat(in + 28);
    player.state = getWireInt(in + 32);
    player.side = getWireInt(in + 36);
    player.host = in[40] != 0;
    player.local = in[41] != 0;
    player.dpValue = getWireInt(in + 44);
    player.udpAddress = TSocketAddress::read(in + 56);
    player.playing = in[72] != 0;
    player.lastHeardTime = getWireFloat(in + 76);
    return player;
}
