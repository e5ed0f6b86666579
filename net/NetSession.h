#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/support/Timer.h"
#include "game/behaviour/UnitDirector.h"
#include "net/ServerInfo.h"

class CUnitInstance;
class VFileEntries;

// One player of a session, as the game reads it.
struct TNetPlayer {
    enum EState { IN_LOBBY = 0, LOADING = 1, PLAYING = 2, EXITING = 3 };

    int32_t userId = -1;
    int32_t tagId = -1; // the scripts' own mark of the player (change_player_tag_id)
    int32_t unitId = -1; // the unit he controls; -1 none
    std::string name;
    float joinTime = 0.0f;
    int32_t state = IN_LOBBY;
    int32_t side = -1;
    int32_t dpValue = 0;
    bool playing = false;
    float lastHeardTime = 0.0f;
};

// What leads every chunk message of a blob.
struct TBlobChunkHeader {
    int32_t userId = -1; // the player the blob is from or for; -1 every player
    int32_t totalSize = 0;
    int32_t chunkSize = 0;
    int32_t offset = 0;
};

// The game's network session. This is the session of a game played on this
// machine alone (and the base of the server, client and playback sessions the
// multiplayer layer adds): it has nobody to talk to, so what is written to it
// stays in its output until flushed, unless loop-back hands it back to this
// machine's own incoming data.
//
// Messages are one kind byte followed by little-endian values, written into
// the current output buffer: the stream (TCP, 0) or the datagram one (UDP, 1).
class CNetSession {
public:
    static constexpr int kStreamChannel = 0;
    static constexpr int kDatagramChannel = 1;
    // The kind byte of a script message: target user id, then the Lua text.
    static constexpr uint8_t kScriptMessage = 0x50;
    // The director a unit gets when its player leaves it.
    static constexpr int kIdleDirector = CUnitDirector::IDLE;
    // The director of a unit that a player controls.
    static constexpr int kHumanDirector = CUnitDirector::HUMAN_PLAYER;

    CNetSession() = default;
    CNetSession(const CNetSession&) = delete;
    CNetSession& operator=(const CNetSession&) = delete;
    virtual ~CNetSession() = default;

    // Whether the session started (a socket bound, a server reached); when
    // not, the error text says why.
    virtual bool isValid() const { return true; }
    const std::string& getErrorText() const { return errorText; }
    // The record of the game served or joined.
    const TServerInfo& getServerInfo() const { return serverInfo; }

    virtual bool isClient() const { return false; }
    virtual bool isServer() const { return false; }
    // Whether another machine reads what is written. The sessions of a game
    // on one machine answer false and never send their output: what only
    // other machines need (units' state records) is not written to them.
    virtual bool hasRemotePeers() const { return false; }
    // The user this machine acts as: the session's own user id (-1 until one
    // is assigned); on a server the acting user while one is set.
    virtual int getOwnUserId() const { return ownUserId; }
    // A server runs scripts on behalf of the player set here; the other
    // sessions ignore it.
    virtual void setActingUser(int userId) { (void)userId; }
    virtual void clearActingUser() {}
    void setOwnUserId(int userId) { ownUserId = userId; }
    // This machine's own user, whatever user the session acts as.
    int getLocalUserId() const { return ownUserId; }

    // Players. Null when no player has that user id.
    TNetPlayer* getPlayer(int userId);
    const std::vector<TNetPlayer>& getPlayers() const { return players; }
    // Adds the player, or replaces the record of the same user id.
    void addPlayer(const TNetPlayer& player);
    // The server's list replaces this session's players.
    void setPlayers(std::vector<TNetPlayer> list)
    {
        players = std::move(list);
        markPlayersChanged();
    }
    // The player list changed. Lists of players on screen poll
    // takePlayersChange with the stamp of the list they last read: true, and
    // the stamp moved on, when it changed since (or the stamp is another
    // session's). Stamps count changes, so that two changes within one frame
    // are never taken for one.
    void markPlayersChanged() { ++playersChangeStamp; }
    bool takePlayersChange(int& stamp) const;
    void removePlayer(int userId);
    // The player of that user id controls the unit of that net id (-1: none);
    // nothing happens for a user without a record.
    void assignUnit(int userId, int unitId);
    // A player's side and domination point (an index in the item manager's
    // list of domination points, -1 none). Only a server keeps them, so other
    // sessions change nothing; a new side clears the domination point.
    virtual void setPlayerSide(int userId, int side);
    virtual void setPlayerDominationPoint(int userId, int point);
    // The player whose controlled unit has that net id; null when none.
    const TNetPlayer* findPlayerByUnit(int unitId) const;
    // The player has joined the running game.
    virtual void onPlayerJoined(int userId);
    // A server tells the machine of a remote player, who has just given up
    // his unit, side and domination point, to load the level again; a
    // session without remote players has nobody to tell.
    virtual void forceReload(int userId) { (void)userId; }

    // The size of a data file as this session sees it (-1: unavailable) and
    // the download of the listed files this machine lacks (true: all there).
    // The local session measures on disk and has nothing to fetch.
    virtual int getFileSize(const std::string& path);
    virtual bool downloadMissingFiles(const VFileEntries& files);

    // Gives the unit a director of that kind (10: a human player's) on every
    // machine; this machine alone installs it here.
    virtual void installDirector(CUnitInstance* unit, int directorKind);

    // Sends Lua text to be run by a user (-1: the server).
    virtual void sendScript(const std::string& code, int targetUserId);

    int selectChannel(int channel);
    int getChannel() const { return channel; }
    virtual void beginMessage(uint8_t kind);
    virtual void write(const void* bytes, size_t size);
    void writeInt(int32_t value);
    void writeShort(int16_t value);
    void writeFloat(float value);
    // An int32 length, then the characters.
    void writeString(const std::string& text);
    // Sends a byte block as messages of that kind on the stream channel, in
    // chunks of at most kBlobChunkSize bytes, each after a header: user id
    // (-1 every player), total size, chunk size, offset (int32 each); then
    // flushes. An empty block sends nothing.
    static constexpr int kBlobChunkSize = 1024;
    void sendBlob(uint8_t kind, int userId, const std::vector<uint8_t>& bytes);
    // Adds a received chunk to the blob being put together (a chunk at
    // offset 0 starts a new one); true once the blob is whole, which then
    // moves to `blob`. A client skips the blobs meant for other players. A
    // chunk that overruns its blob's size drops that blob with a warning.
    bool appendBlobChunk(const TBlobChunkHeader& header, const uint8_t* bytes, std::vector<uint8_t>& blob);
    // Sends the pending output at once (the local session drops it).
    virtual void flush();
    // Asks the next update to send the pending output.
    void requestFlush() { flushRequested = true; }
    bool isFlushRequested() const { return flushRequested; }
    // Bytes for one player's own stream, outside the message stream (answers
    // to a data-file check or a readiness query). The local session has no
    // other machine and drops them.
    virtual void sendToPlayer(int userId, const std::vector<uint8_t>& bytes)
    {
        (void)userId;
        (void)bytes;
    }
    // A player's request for a data file's size or bytes (its 16-byte
    // header: user id, offset, length, mode; then the path), answered on
    // the player's stream by a server; a session without peers ignores it.
    virtual void answerFileRequest(const int32_t header[4], const std::string& path)
    {
        (void)header;
        (void)path;
    }
    // Messages of a kind the game does not know.
    void countUnhandledMessage() { ++unhandledMessages; }
    int getUnhandledMessageCount() const { return unhandledMessages; }
    // With the flag on, what is written next is also copied into this
    // session's own incoming data.
    void loopBack(bool on) { loopingBack = on; }
    // Moves the stream channel's pending output into this session's own
    // incoming data without sending it: this machine reads it as if received.
    void loopBackOutput();
    const std::vector<uint8_t>& getOutput(int channel) const { return output[channel == kDatagramChannel]; }
    std::vector<uint8_t>& getIncoming() { return incoming; }

    // The send rate (messages per second) and the timer that paces sends.
    void setSendRate(float rate) { rateTimer.setFrequency(rate); }
    // The stream and datagram buffers and the download chunk size, in bytes.
    void setBufferSizes(int tcp, int udp, int download)
    {
        tcpBufferSize = tcp;
        udpBufferSize = udp;
        downloadBufferSize = download;
    }
    int getTcpBufferSize() const { return tcpBufferSize; }
    int getUdpBufferSize() const { return udpBufferSize; }
    int getDownloadBufferSize() const { return downloadBufferSize; }
    float getSendPeriod() const { return rateTimer.getPeriod(); }
    // Called once the session is installed in the game.
    virtual void start() {}
    // Once per game second: the traffic counted since the last call becomes
    // the per-second figures.
    void updateTrafficFigures();
    int getBytesSentPerSecond() const { return bytesSentPerSecond; }
    // Messages and bytes each way and the errors met, over the session's
    // life and over the last whole second. Sent messages are counted as
    // they are begun; the reader of incoming data counts what it receives.
    struct TTraffic {
        int32_t messagesReceived = 0;
        int32_t bytesReceived = 0;
        int32_t messagesSent = 0;
        int32_t bytesSent = 0;
        int32_t errors = 0;
    };
    const TTraffic& getTrafficTotals() const { return trafficTotals; }
    const TTraffic& getTrafficLastSecond() const { return trafficLastSecond; }
    void countReceived(int messages, int bytes);
    void countError();
    // Whether the session writes a trace of its traffic.
    virtual bool isTraceEnabled() const { return false; }
    // The dotted IPv4 address of the player's connection; empty for a player
    // without one (the local player, every player of a local game).
    virtual std::string getPlayerAddress(int userId) const
    {
        (void)userId;
        return std::string();
    }

    virtual void onDeviceLost() {}
    virtual void onDeviceRestored() {}

protected:
    std::vector<TNetPlayer> players;
    int ownUserId = -1;
    TServerInfo serverInfo;
    int playersChangeStamp = 0;
    std::string errorText;

private:
    std::vector<uint8_t> output[2];
    std::vector<uint8_t> incoming;
    std::vector<uint8_t> blobBuffer;
    int32_t blobTotalSize = 0;
    CRateTimer rateTimer{10.0f};
    int channel = kStreamChannel;
    bool loopingBack = false;
    bool flushRequested = false;
    int unhandledMessages = 0;
    int bytesWritten = 0;
    int bytesSentPerSecond = 0;
    TTraffic trafficTotals;
    TTraffic trafficThisSecond;
    TTraffic trafficLastSecond;
    int tcpBufferSize = 8192;
    int udpBufferSize = 1400;
    int downloadBufferSize = 8192;
};

// The session of a game on this one machine: not a client, every file it
// asks for is already here, sizes come from the disk.
class CLocalSession : public CNetSession {
public:
    CLocalSession();
};
