#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CMessageReader;
class CNetSession;

// The game messages that are session business rather than a game state's:
// the reading procedure acts on them itself, whichever state is on top.
class CSessionMessages {
public:
    // 0x41: an int32 count, then that many 80-byte player records, which
    // replace the session's players. False when the list is cut short.
    static bool readPlayerList(CMessageReader& reader, CNetSession& session);
    // 0x31: a client asks for a unit for a player (unit -1: none; -2: the
    // next unit free to take, after his own). The player gets the human
    // player's director on it and its squadron's side. False, nothing
    // changed, for an unknown player, a unit that is not in the unit table
    // (negative ids included), one another player holds, or no free unit.
    static constexpr int kNoUnit = -1;
    static constexpr int kNextFreeUnit = -2;
    static bool assignUnit(CNetSession& session, int userId, int unitId);
    // The first unit from `start` on (-1: from the first), going round the
    // unit table once, that is alive, no vehicle and controlled by nobody;
    // -1 when none is.
    static int nextFreeUnit(const CNetSession& session, int start);
    // The player gives his unit up: the record keeps no unit, the unit no
    // enemy, and the idle director drives it.
    static void releasePlayerUnit(CNetSession& session, int userId);
    // 0x42: a client forgets the player; a server also frees his unit and
    // tells the level's scripts.
    static void onPlayerLeaves(CNetSession& session, int playerId);
    // 0x45 and 0x46: the game status asked for by a player, and the answer.
    static void onGameStatusRequest(CNetSession& session, int playerId);
    static void onGameStatus(const std::vector<uint8_t>& blob);
    // 0x60: a client's list of data files; the server answers on the
    // client's stream with the list of its files that the client lacks or
    // has in another version. A list larger than a game's gets no answer
    // (false).
    static bool onFileList(CNetSession& session, int playerId, const std::vector<uint8_t>& blob);
    // 0x62: a client asks whether the server plays the level: 99 yes, 100
    // not yet, on the client's stream.
    static void onServerReadyQuery(CNetSession& session, int playerId);

    static constexpr int32_t kServerReady = 99;
    static constexpr int32_t kServerNotReady = 100;
    static constexpr size_t kPlayerRecordSize = 80;
};
