#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/FileEntries.h"
#include "net/CommSocket.h"
#include "net/CommUDPChannel.h"
#include "net/ConnectionBuffers.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

// The session of a machine that joins a game hosted by a server
// (NetServer.h). Its constructor runs the whole join handshake
// (JoinRequest.h); afterwards it sends its blocks to the server over TCP and
// UDP, reads the server's blocks and tells the server once a second that it
// is there. A lost connection to the server reads as one message of kind
// 0x43 at the end of the incoming data.
//
// Once joined, the frame never waits for the server: a block that arrives in
// parts, and what the server does not take at once, wait in the
// connection's buffers for the next frame; a block left incomplete or bytes
// left untaken past the peers' time limit (getPeerTimeLimit) count as the
// lost connection.
//
// Every wait of the handshake is bounded on the game clock: a server that
// says nothing fails the join after kAnswerTimeLimit seconds (the token
// datagrams after kTokenTimeLimit) instead of holding the main thread.
class CNetClient : public CNetSession {
public:
    static constexpr double kAnswerTimeLimit = 5.0;
    static constexpr double kTokenTimeLimit = 2.0;
    static constexpr uint8_t kConnectionLostMessage = 0x43;
    // The error text of a join whose data-file list did not come whole, or
    // names what this machine may not take (or whose level folder does).
    static constexpr const char* kServerFilesRefused = "ID_NET_CANNOT_TAKE_FILES_FROM_SERVER";

    // Called while the handshake waits for the server; the server of a test
    // in the same process answers from it.
    using WaitHook = std::function<void()>;

    CNetClient(const std::string& host, int port, bool spectator, const std::string& userName,
               const WaitHook& whileWaiting = WaitHook());
    ~CNetClient() override;

    bool isValid() const override { return connected; }
    bool isClient() const override { return true; }
    bool hasRemotePeers() const override { return true; }
    // Clients only show what the server decides: every unit gets the network
    // director.
    void installDirector(CUnitInstance* unit, int directorKind) override;
    // The keep-alive, with the next send.
    void secondTick() override;
    // The keep-alive at once, as a block of its own; what the server sends
    // meanwhile waits here (up to CConnectionBuffers::kMaxQueuedBytes) for
    // the frames after the box, so that his sends never stall on this machine.
    void keepLinkWhileBlocked() override;
    // A paused game leaves the player's unit standing on the server; once
    // resumed it asks for the whole status, which went on without it.
    void gamePaused() override;
    void gameResumed() override;
    // Asks the server whether it plays the level: 1 yes, 0 not yet, -1 no
    // answer within `timeout` seconds.
    int checkLink(float timeout) override;
    // The server's answers outside the message stream (while the level
    // loads), each read bounded like the handshake's.
    INetAnswerStream* getServerStream() override { return &answers; }
    // The data files the server listed in the handshake.
    const VFileEntries& getServerFiles() const { return serverFiles; }
    // Fetches what differs only while updates from servers are allowed
    // (l_update_data_from_servers, given by the level loading); otherwise a
    // difference fails the check. Either failure leaves the error text.
    bool checkDataFiles() override;
    void allowUpdates(bool allowed) { updatesAllowed = allowed; }
    // A level file this machine lacks is asked of the server: its size, or
    // the file itself. Only the files of the level folder joined, of the
    // kinds a level hands out, are asked for; any other name is refused
    // with a warning (no size, nothing fetched). With updates from servers
    // off nothing is asked for: the size is the local one, and a missing
    // file fails the download with the error text that says so.
    int getFileSize(const std::string& path) override;
    bool downloadMissingFiles(const VFileEntries& files) override;
    // The server's address (user kServerSender), for the lines that name it.
    std::string getPlayerAddress(int userId) const override;

protected:
    void sendBuffer(uint8_t* block, size_t length) override;
    // What the server did not take at once goes on to it.
    void acceptConnection(bool readDatagramFirst) override;
    bool canReceive() override;
    int receive(uint8_t* destination, size_t space) override;
    // Takes in the server's data-file list (the text of a VFileEntries) at
    // the end of the handshake; false refuses the join.
    virtual bool takeJoinFileList(const std::vector<uint8_t>& text);

private:
    bool join(const std::string& host, int port, bool spectator, const std::string& userName);
    bool fail(const char* error);
    // Waits until the socket can be read or the game clock passes the limit;
    // what waits to be sent to the server goes on meanwhile.
    bool waitFor(const CCommSocket& socket, double seconds);
    void sendQueued();
    // The server's message stream, without waiting: what was held while a
    // box was up, then the socket.
    int readStream(void* bytes, size_t count);
    // Whether the stream has something for receive: bytes, a block begun,
    // or its failure to report.
    bool streamWaits() const;
    // An answer of the server outside the message stream: the bytes read
    // (size when whole), 0 or -1. What was held while a box was up comes
    // first.
    int readAnswer(void* buffer, size_t size, double seconds);
    size_t takeHeldBytes(uint8_t* out, size_t count);
    int countTokenDatagrams(int32_t token);
    // The blob of the join list (its content no larger than a list may be):
    // its bytes on the wire, or -1.
    int readJoinFileList(std::vector<uint8_t>& text);
    bool isServedFile(const std::string& path) const;

    class CAnswerStream : public INetAnswerStream {
    public:
        explicit CAnswerStream(CNetClient& client) : client(client) {}
        bool read(uint8_t* bytes, size_t count) override;

    private:
        CNetClient& client;
    };

    std::unique_ptr<CClientSocket> tcp;
    CConnectionBuffers streamBuffers{getPeerTimeLimit()};
    // The stream failed while sending: the next receive reports it lost.
    bool streamBroken = false;
    CAnswerStream answers{*this};
    // What the server sent while a box held the frame.
    std::deque<uint8_t> heldBytes;
    std::unique_ptr<CUDPClientSocket> udp;
    VFileEntries serverFiles;
    WaitHook whileWaiting;
    bool connected = false;
    bool updatesAllowed = true;
};
