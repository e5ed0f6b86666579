#pragma once
#include "net/NetSession.h"

// The server of a game on this machine alone (a level for one player): it
// opens no sockets, holds its own player record (user 0) and runs scripts on
// behalf of the acting user like a network server. What the game writes to
// it with loop-back on comes straight back as incoming data, so the level
// loader's own join message arrives.
class CLocalServer : public CNetSession {
public:
    static constexpr int kOwnUserId = 0;

    // The own player record bears the user's name, as a network server's does.
    explicit CLocalServer(const TServerInfo& info, const std::string& userName = std::string());

    bool isServer() const override { return true; }
    int getOwnUserId() const override { return actingUser != -1 ? actingUser : ownUserId; }
    void setActingUser(int userId) override { actingUser = userId; }
    void clearActingUser() override { actingUser = -1; }
    bool isActingAsUser() const override { return actingUser != -1; }
    // A unit a player controls keeps the player's director: any other kind
    // asked for it gives it that director again, unless it panics.
    void installDirector(CUnitInstance* unit, int directorKind) override;

private:
    int actingUser = -1;
};
