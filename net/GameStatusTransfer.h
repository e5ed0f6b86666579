#pragma once
#include <cstdint>
#include <string>

class CNetSession;
class INetAnswerStream;

// The game-status document that a joining player receives before he plays.
// The server writes it as a blob answer on the player's own stream when the
// player's join message (64) is handled (Lua net_send_game_status); the
// client, which sent that message, reads it right away.
class CGameStatusTransfer {
public:
    static constexpr uint8_t kPlayerJoinsMessage = 64;

    // False (reported) when the document cannot be sent.
    static bool sendTo(CNetSession& session, int userId);
    // Sends this machine's join message and reads the document; false when
    // none came or it was empty.
    static bool request(CNetSession& session, INetAnswerStream& server, std::string& document);
};
