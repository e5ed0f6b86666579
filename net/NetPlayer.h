#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/ServerInfo.h"

class CClientSocket;

// One player of a session, as the game reads it. On the wire (the player
// list message) each player is an 80-byte record:
//    0 int32 user id          4 int32 tag               8 int32 unit (-1 none)
//   12 name (16 bytes, NUL-terminated)                 28 float connect time
//   32 int32 state           36 int32 side (-1 none)   40 byte host flag
//   41 byte local flag       42 2 bytes padding        44 int32 domination point
//   48 int32 0               52 4 bytes channel (0)     56 16-byte UDP address
//   72 byte joined flag      73 3 bytes padding        76 float last heard
struct TNetPlayer {
    enum EState { IN_LOBBY = 0, LOADING = 1, PLAYING = 2, EXITING = 3 };
    static constexpr size_t kRecordSize = 80;
    static constexpr size_t kNameSize = 16;

    int32_t userId = -1;
    // The scripts' own mark of the player (change_player_tag_id); a server
    // sets it to the user id when the player is added.
    int32_t tagId = -1;
    int32_t unitId = -1; // the unit he controls; -1 none
    std::string name;
    float joinTime = 0.0f;
    int32_t state = IN_LOBBY;
    int32_t side = -1;
    int32_t dpValue = -1;
    bool playing = false;
    float lastHeardTime = 0.0f;
    bool host = false;  // the server's own player
    bool local = false; // this machine's player
    TSocketAddress udpAddress;
    // A server's connection to the player; never on the wire.
    CClientSocket* channel = nullptr;

    void write(uint8_t* out) const;
    // The record's fields; the name is cut at its field's end and every
    // byte that is not printable becomes '?', so that a peer's name shows
    // as what it is.
    static TNetPlayer read(const uint8_t* in);
};
