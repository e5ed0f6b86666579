#pragma once
#include <string>

#include "net/NetServer.h"
#include "net/SessionTrace.h"

// The session of a recorded game played back: it reads a recording that a
// server's trace made (CSessionTrace) and feeds the blocks the server sent,
// at their game times, to this machine's incoming data, so that the game
// unfolds as it did for the server's players. It is a server that talks to
// nobody (it opens no sockets; its own player is the recording server's,
// the first user): what the game writes to it is dropped, and every unit
// follows the recorded messages (the client-side director).
//
// Installed in the game, it opens the recording (start); the level named in
// the recording's server record is then loaded, and the recording's initial
// status read into it (loadInitialStatus), before the records are replayed.
class CNetPlayback : public CNetServer {
public:
    // `gameTime` is the clock the records' times are compared with.
    CNetPlayback(const float* gameTime, std::string fileName);

    bool isValid() const override { return opened; }
    bool isClient() const override { return true; }
    // Played back as a client of nobody; the Lua text it holds is read as a
    // server's, since a recording passes from player to player.
    bool hasRemoteServer() const override { return false; }
    bool hasRemotePeers() const override { return false; }
    void beginMessage(uint8_t kind) override { (void)kind; }
    void write(const void* bytes, size_t size) override
    {
        (void)bytes;
        (void)size;
    }
    void installDirector(CUnitInstance* unit, int directorKind) override;
    // The recording decides who controls what: a player may only let his
    // unit go (-1); any other unit leaves his record as it is.
    void assignUnit(int userId, int unitId) override;
    void start() override;
    bool canReceive() override { return replayer.isOpen(); }
    int receive(uint8_t* destination, size_t space) override;

    // Reads the recording's initial status into the game; false when the
    // game refused it (reported).
    bool loadInitialStatus();
    bool isReplaying() const { return replayer.isOpen(); }
    const std::string& getFileName() const { return fileName; }

private:
    const float* gameTime;
    std::string fileName;
    CTraceReplayer replayer;
    bool opened = false;
};
