#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/support/Timer.h"
#include "game/behaviour/UnitDirector.h"
#include "net/NetPlayer.h"
#include "net/ServerInfo.h"
#include "net/SessionTrace.h"

class CUnitInstance;
class INetAnswerStream;
class VFileEntries;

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
    // A block holds what the stream buffer holds (net_tcp_buffer_size) and a
    // receiver takes no larger one, so a message never outgrows one block
    // of the default buffer: 4 bytes of length word and the byte always kept
    // free leave the rest for messages.
    static constexpr int kDefaultStreamBufferSize = 8192;
    static constexpr size_t kMaxBlockMessageBytes = kDefaultStreamBufferSize - 4 - 1;
    // The longest text a script message carries: the kind, the target and
    // the text's length take the rest of the block.
    static constexpr size_t kMaxScriptBytes = kMaxBlockMessageBytes - (1 + 4 + 4);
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
    // Whether the code a server sends through this session comes from
    // another machine (a client's server), not from this one.
    virtual bool hasRemoteServer() const { return isClient(); }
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
    // Whether an acting user is set, this machine's own user included.
    virtual bool isActingAsUser() const { return false; }
    void setOwnUserId(int userId) { ownUserId = userId; }
    // This machine's own user, whatever user the session acts as.
    int getLocalUserId() const { return ownUserId; }

    // Players. Null when no player has that user id.
    TNetPlayer* getPlayer(int userId);
    // The record of this machine's own user, and that of the user the
    // session acts as (getOwnUserId); null while that user has none.
    TNetPlayer* getLocalPlayer() { return getPlayer(ownUserId); }
    TNetPlayer* getActivePlayer() { return getPlayer(getOwnUserId()); }
    const std::vector<TNetPlayer>& getPlayers() const { return players; }
    // Adds the player, or replaces the record of the same user id.
    void addPlayer(const TNetPlayer& player);
    // The server's list replaces this session's players.
    void setPlayers(std::vector<TNetPlayer> list);
    // The player list message's body: an int32 count, then the records.
    void writePlayerList();
    // Reads that body from `size` bytes; the bytes it took, or 0 (nothing
    // changed) when they do not hold the whole list.
    size_t readPlayerList(const uint8_t* bytes, size_t size);
    // The player list changed. Lists of players on screen poll
    // takePlayersChange with the stamp of the list they last read: true, and
    // the stamp moved on, when it changed since (or the stamp is another
    // session's). Stamps count changes, so that two changes within one frame
    // are never taken for one.
    void markPlayersChanged();
    bool takePlayersChange(int& stamp) const;
    // Later records move down; an unknown user changes nothing.
    void removePlayer(int userId);
    // The player of that user id controls the unit of that net id (-1: none);
    // nothing happens for a user without a record. A network server tells
    // everybody the new list.
    virtual void assignUnit(int userId, int unitId);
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
    // A remote player's block could not be read, or a message in it was
    // refused; only a server has peers to let go for it.
    virtual void refuseBlockOf(int userId) { (void)userId; }
    // Whether a player's request for the game status is answered now; only a
    // server's peers could cost it its frames with them.
    virtual bool takeStatusTurn(int userId)
    {
        (void)userId;
        return true;
    }

    // The size of a data file as this session sees it (-1: unavailable) and
    // the download of the listed files this machine lacks (true: all there).
    // The local session measures on disk and has nothing to fetch.
    virtual int getFileSize(const std::string& path);
    virtual bool downloadMissingFiles(const VFileEntries& files);
    // Readies the level's data files before the level loads (true: all
    // there). A client fetches the files of its server's join list that its
    // level folder lacks or holds with other content; on the other sessions
    // the files are this machine's own.
    virtual bool checkDataFiles() { return true; }

    // Gives the unit a director of that kind (10: a human player's) on every
    // machine; this machine alone installs it here.
    virtual void installDirector(CUnitInstance* unit, int directorKind);

    // Sends Lua text to be run by a user (-1: the server); a text longer
    // than kMaxScriptBytes is not sent, with a line of the network log.
    virtual void sendScript(const std::string& code, int targetUserId);

    int selectChannel(int channel);
    int getChannel() const { return channel; }
    // Opens a message of that kind in the current buffer. What the message
    // writes goes with it: a buffer that cannot hold the next field sends the
    // complete messages before it and carries the open one over; a message
    // larger than a whole buffer is dropped with a logged line.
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
    // moves to `blob`. A client skips the blobs meant for other players;
    // each sender's chunks (`senderUserId`, as the reader of the incoming
    // data knows him) are put together apart. A chunk that overruns its
    // blob's size drops that blob with a warning.
    bool appendBlobChunk(int senderUserId, const TBlobChunkHeader& header, const uint8_t* bytes,
                         std::vector<uint8_t>& blob);
    // Sends the pending output at once, the stream buffer first, each as one
    // block (the local session drops it). The buffer sent last stays
    // current.
    virtual void flush();
    // Asks the next update to send the pending output.
    void requestFlush() { flushRequested = true; }
    // Once a frame: a session with peers sends the pending output when the
    // send rate allows or a flush was asked for.
    void update();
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
    // the player's stream by a server, for the files it hands out only
    // (CDataFileServer); the other sessions ignore it.
    virtual void answerFileRequest(const int32_t header[4], const std::string& path);
    // A client's stream from its server, where the answers sent with
    // sendToPlayer arrive; null for the sessions that have no server.
    virtual INetAnswerStream* getServerStream() { return nullptr; }
    // Messages of a kind the game does not know.
    void countUnhandledMessage();
    int getUnhandledMessageCount() const { return unhandledMessages; }
    // With the flag on, what is written next is also copied into this
    // session's own incoming data.
    void loopBack(bool on) { loopingBack = on; }
    // Moves the stream channel's pending output into this session's own
    // incoming data without sending it: this machine reads it as if received.
    void loopBackOutput();
    const std::vector<uint8_t>& getOutput(int channel) const { return output[channel == kDatagramChannel]; }
    std::vector<uint8_t>& getIncoming() { return incoming; }
    // A block received from another machine waits in the incoming data with
    // a marker of four bytes in place of its length word: the kind 176 and
    // three bytes of no meaning. The session notes every block it places
    // there, with the user of the channel it came on and its length (marker
    // included); the reader of the incoming data takes the notes in the same
    // order and acts for that user in the block's messages, and for this
    // machine's own user in what follows the block (looped-back messages).
    static constexpr uint8_t kBlockMarker = 0xB0;
    struct TReceivedBlock {
        int32_t senderUserId = -1;
        int32_t length = 0;
        // A datagram's sender can be forged: what it holds is never held
        // against the player it names.
        bool datagram = false;
    };
    void noteReceivedBlock(int senderUserId, int length, bool datagram = false)
    {
        receivedBlocks.push_back({senderUserId, length, datagram});
    }
    // False when no block is noted.
    bool takeReceivedBlock(TReceivedBlock& block);
    // A block the reader stopped in comes first again.
    void returnReceivedBlock(const TReceivedBlock& block) { receivedBlocks.push_front(block); }
    // What arrived from the network, appended to the incoming data: on a
    // server one waiting connection is taken in first (with the flag, after
    // one waiting datagram, so that LAN queries are answered while a level
    // loads). Every block arrives with its length word replaced by the block
    // marker and noted with the user of the channel it came on. Reads stop
    // while the incoming data could not take a block of the largest size, so
    // nothing waits outside them unread for long.
    void pollNetwork(bool readDatagramFirst);
    // The incoming data may hold this many bytes: five of the larger buffer.
    size_t getIncomingCapacity() const;
    // The user a client notes its server's blocks as sent by.
    static constexpr int kServerSender = -1;
    // How long, on the game clock, a peer may stay silent, leave a block
    // unfinished or take none of what is sent him before he counts as gone
    // (l_net_timeout_integrity), on both ends of a connection.
    static double getPeerTimeLimit();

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
    // The rules script of the game served or joined: "data/rules/", the
    // record's rules name, ".lua". The name may come from a peer: one that
    // leads out of the rules folder gives "" after a warning.
    std::string rulesFilePath() const;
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
    void countSent(int messages, int bytes);
    // Whether the session writes a trace of its traffic.
    virtual bool isTraceEnabled() const { return trace.isOpen(); }
    // Starts the trace file (a path inside the game folder) with the
    // session's server record and the game-status document; nothing while a
    // trace is open. Every block sent or received is then recorded at the
    // game time (traceBlock, direction 0 sent, 1 received).
    bool openTrace(const std::string& path, const std::string& status)
    {
        return trace.open(path, serverInfo, status);
    }
    void traceBlock(const uint8_t* bytes, size_t length, CSessionTrace::EDirection direction);
    void closeTrace() { trace.close(); }
    // The dotted IPv4 address of the player's connection; empty for a player
    // without one (the local player, every player of a local game).
    virtual std::string getPlayerAddress(int userId) const
    {
        (void)userId;
        return std::string();
    }

    // This machine's game stops (a lost device, the player's options over
    // the level) and goes on again: a server tells its players, a client
    // stands its unit and then asks for the status it missed.
    virtual void gamePaused() {}
    virtual void gameResumed() {}

    // Once a second while a level plays: a server drops the players it has
    // not heard from for too long, a client tells its server it is there.
    virtual void secondTick() {}
    // Called about once a second from another thread while a modal box
    // holds this machine's main thread (a warning waits for the player's
    // OK): no frame runs meanwhile, so nothing else touches the session. A
    // client tells its server it is still there and keeps what the server
    // sends for the frames after the box; a server, deaf meanwhile, counts
    // its players as heard. What the frame had begun to write stays as it
    // was.
    virtual void keepLinkWhileBlocked() {}
    // Whether the session's peers answer: 1 yes, 0 no, -1 the link failed.
    // Only a client asks (its server); it waits at most `timeout` seconds.
    virtual int checkLink(float timeout)
    {
        (void)timeout;
        return 0;
    }

protected:
    // Sends one finished block (its length word written) of the current
    // buffer to the session's peers. The sessions without peers send it
    // nowhere, but an open trace keeps it as a server would send it.
    virtual void sendBuffer(uint8_t* block, size_t length) { traceBlock(block, length, CSessionTrace::SENT); }
    // Whether anything waits to be received; receive then writes whole
    // blocks into `destination`, at most `space` bytes, and answers the
    // bytes written (-1 or 0: nothing).
    virtual bool canReceive() { return false; }
    virtual int receive(uint8_t* destination, size_t space)
    {
        (void)destination;
        (void)space;
        return 0;
    }
    // A server takes in one waiting connection (see pollNetwork).
    virtual void acceptConnection(bool readDatagramFirst) { (void)readDatagramFirst; }
    // The largest block a peer may send: what its stream buffer holds.
    size_t getLargestBlock() const;
    // A server's rule: a unit a player controls keeps the player's director
    // whatever other kind is asked for it, unless it panics.
    void installServerDirector(CUnitInstance* unit, int directorKind);
    // Overwrites a received block's length word (`length` counts it) with
    // the block marker and notes the block as sent by `senderId`.
    void markBlock(uint8_t* block, int senderId, int length, bool datagram = false);
    // A block that came from `senderId` (named `sender` in the line) could
    // not be read: one line of the network log, never a box, and one refusal
    // of the sender (refuseBlockOf).
    void refuseUnreadableBlock(int senderId, const std::string& sender, const std::string& reason);

    std::vector<TNetPlayer> players;
    int ownUserId = -1;
    TServerInfo serverInfo;
    int playersChangeStamp = 0;
    std::string errorText;

private:
    void flushCompleteMessages();
    void sendPending(int channel, size_t length);
    bool fits(size_t size) const;
    size_t getCapacity(int channel) const;

    std::vector<uint8_t> output[2];
    // Where the message being written starts in each buffer.
    size_t messageStart[2] = {0, 0};
    // The looped-back copy of the message being written starts here.
    size_t loopedBackStart = 0;
    // The message being written was too large and is dropped to its end.
    bool droppingMessage = false;
    // A block on its way out: the length word, then the messages.
    std::vector<uint8_t> sendScratch;
    std::vector<uint8_t> incoming;
    std::deque<TReceivedBlock> receivedBlocks;
    // Blobs being put together, one per sender, so that the chunks of two
    // players never mix.
    struct TBlobAssembly {
        std::vector<uint8_t> bytes;
        int32_t totalSize = 0;
    };
    std::map<int, TBlobAssembly> blobs;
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
    int tcpBufferSize = kDefaultStreamBufferSize;
    int udpBufferSize = 1400;
    int downloadBufferSize = 8192;
    CSessionTrace trace;
};

// The session of a game on this one machine: not a client, every file it
// asks for is already here, sizes come from the disk.
class CLocalSession : public CNetSession {
public:
    CLocalSession();
};
