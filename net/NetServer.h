#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/CommSocket.h"
#include "net/CommUDPChannel.h"
#include "net/ConnectionBuffers.h"
#include "net/JoinRequest.h"
#include "net/NetSession.h"

// The session of the machine that hosts a network game. It listens on one
// TCP and one UDP port of the same number, admits players through the join
// handshake (JoinRequest.h), sends every block of its output to the players
// who play, answers LAN queries, drops players it has not heard from for
// l_net_timeout_integrity seconds, and decides which player controls which
// unit.
//
// The handshake never holds the main thread: each new connection moves
// through its steps as its bytes and datagrams arrive, checked once a frame
// (pollNetwork), and is closed with one logged line when a step's time
// limit passes on the game clock or when it sends a wrong magic. A UDP probe
// whose token no joining connection was given is dropped and counted: anybody
// can send one, so it never ends a join.
class CNetServer : public CNetSession {
public:
    // How long a new connection may take to send its join request, its UDP
    // probe, and its count of the token datagrams.
    static constexpr double kJoinRequestTimeLimit = 5.0;
    static constexpr double kProbeTimeLimit = 5.0;
    static constexpr double kProbeCountTimeLimit = 2.0;
    static constexpr int kTokenDatagrams = 3;
    // A server compresses stream blocks into this much space.
    static constexpr size_t kCompressionSize = 32768;

    // Starts at once on `port` (0: one the system chooses, the same for
    // TCP and UDP), on every local address or only `bindAddress`.
    CNetServer(int port, const TServerInfo& info, const std::string& userName,
               const std::string& bindAddress = std::string());
    ~CNetServer() override;

    bool isValid() const override { return connected; }
    bool isServer() const override { return true; }
    bool hasRemotePeers() const override { return true; }
    int getOwnUserId() const override { return actingUser != -1 ? actingUser : ownUserId; }
    void setActingUser(int userId) override { actingUser = userId; }
    void clearActingUser() override { actingUser = -1; }
    bool isActingAsUser() const override { return actingUser != -1; }
    void installDirector(CUnitInstance* unit, int directorKind) override;
    void onPlayerJoined(int userId) override;
    // Orders the machine of a remote player to load the level again (the
    // message goes to everybody, naming him); his record is joining again.
    void forceReload(int userId) override;
    void assignUnit(int userId, int unitId) override;
    // A player's new side or domination point goes to everybody; the same
    // values again send nothing.
    void setPlayerSide(int userId, int side) override;
    void setPlayerDominationPoint(int userId, int point) override;
    void secondTick() override { checkTimeouts(); }
    // Every player hears that the game stopped (144) or goes on (145); a
    // paused game hears nobody, so the silence of the pause is forgiven.
    void gamePaused() override;
    void gameResumed() override;
    // So is the silence of a box over the host's frame.
    void keepLinkWhileBlocked() override { heardFromEverybody(); }
    void sendToPlayer(int userId, const std::vector<uint8_t>& bytes) override;
    // A player's file requests are answered in turn, a bounded amount of
    // each player's per poll: what a burst asks for beyond it waits for the
    // next polls, and more than kMaxWaitingFileRequests waiting are dropped
    // with a warning.
    static constexpr size_t kMaxWaitingFileRequests = 32;
    static constexpr int32_t kFileAnswerBytesPerPoll = 64 * 1024;
    void answerFileRequest(const int32_t header[4], const std::string& path) override;
    // Whether a player's request for the game status is answered now: each
    // player's are answered at most once a kStatusAnswerPeriod on the game
    // clock, as writing the status costs the host a frame's time; one sooner
    // is dropped (the answer just sent holds the same), with one warning.
    static constexpr double kStatusAnswerPeriod = 1.0;
    bool takeStatusTurn(int userId) override;
    // The player's block could not be read, or a message in it was refused
    // and the rest of the block dropped. A player whose blocks were refused
    // this many times leaves at the next poll: a proper player's never are,
    // and each costs the host a line of the network log.
    static constexpr int kMaxRefusedBlocks = 8;
    void refuseBlockOf(int userId) override;
    std::string getPlayerAddress(int userId) const override;

    int getPort() const { return port; }
    // Players not heard from on their streams for l_net_timeout_integrity
    // seconds leave, whether they play or load: the limit runs from the join.
    void checkTimeouts();
    // The player of that connection leaves: his connection closes, his record
    // waits as leaving until the leave message (looped back to this machine
    // too, and sent to the others) removes it.
    void removePlayerChannel(const CCommChannel* channel);
    // Sends the player list to everybody and takes it in here.
    void broadcastPlayerList();
    // Connections still in the handshake.
    size_t getJoiningCount() const { return joining.size(); }
    // Join probes dropped since the start, their tokens given to nobody
    // joining.
    int getStrayProbeCount() const { return strayProbes; }

protected:
    // A server that opens no sockets and so admits nobody: what it sends
    // reaches no player. Its own player is the first user.
    CNetServer(const TServerInfo& info, const std::string& userName);

    void sendBuffer(uint8_t* block, size_t length) override;
    bool canReceive() override;
    int receive(uint8_t* destination, size_t space) override;
    void acceptConnection(bool readDatagramFirst) override;
    // The data-file list a joining player receives at the end of the
    // handshake (the text of a VFileEntries): the level folder's files.
    virtual std::vector<uint8_t> makeJoinFileList();

private:
    struct TJoining;
    struct TFileRequests;

    // Times a server asked for any free port picks one before it gives up.
    static constexpr int kPortPicks = 8;

    void sendPauseMessage(uint8_t kind, int32_t value);
    // Binds both sockets; with port 0 the datagram socket's pick is the port.
    bool openSockets(int wantedPort, const std::string& bindAddress);

    int addPlayer(const std::string& name, const TSocketAddress& udpAddress, CClientSocket* channel);
    void sendTCPToAll(const uint8_t* block, size_t length);
    void sendUDPToAll(const uint8_t* block, size_t length);
    // One datagram: a LAN query is answered, a join probe moves its
    // connection on, a playing player's block lands at `destination` when
    // `keep` (otherwise it is dropped, unnoted, like any lost datagram).
    // Answers the block's length, 0 when nothing was kept, -1 when no
    // datagram waited.
    int readDatagram(uint8_t* destination, size_t space, bool keep);
    // The next player's block among the waiting datagrams, the others read
    // and dropped, at most kMaxDatagramsPerPoll of them a poll: its length,
    // or 0.
    static constexpr int kMaxDatagramsPerPoll = 256;
    int readDatagrams(uint8_t* destination, size_t space);
    void takeProbe(const TJoinProbe& probe, const TSocketAddress& from);
    void advance(TJoining& join, double now);
    void readRequest(TJoining& join);
    void readProbeCount(TJoining& join);
    TNetPlayer* findPlayer(const CCommChannel* channel);
    TNetPlayer* findPlayer(const TSocketAddress& udpAddress);
    void heardFrom(TNetPlayer& player);
    void heardFromEverybody();
    // What the players did not take at once goes on to them; a player who
    // takes nothing within the peers' time limit leaves.
    void sendQueuedBytes();
    bool hasPartialBlocks() const;
    // Writes through the player's buffers: the frame never waits for him.
    int writeTo(CClientSocket* channel, const void* bytes, size_t count);
    // Answers the player's waiting requests within his allowance.
    void answerWaitingRequests(int userId);
    void answerWaitingRequests();
    // Connections that failed while reading or sending; their players leave
    // at the next poll, outside the reading and sending loops.
    void dropBrokenChannels();

    std::unique_ptr<CServerUDPSocket> udpSocket;
    std::unique_ptr<CServerSocket> listener;
    VCommChannels channels;
    std::vector<std::unique_ptr<TJoining>> joining;
    std::map<int, TFileRequests> fileRequests;
    std::map<const CCommChannel*, CConnectionBuffers> buffers;
    struct TStatusTurn {
        double answeredAt = 0.0;
        bool warned = false;
    };
    std::map<int, TStatusTurn> statusTurns;
    std::map<int, int> refusedBlocks;
    std::vector<const CCommChannel*> brokenChannels;
    std::vector<uint8_t> compression;
    int port = 0;
    int nextUserId = 1;
    // Datagrams read since the poll began.
    int datagramsThisPoll = 0;
    int strayProbes = 0;
    int actingUser = -1;
    bool connected = false;
    std::string userName;
};
