#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "net/ServerInfo.h"

// The system's form of a socket address and back.
sockaddr_in toSockaddr(const TSocketAddress& address);
TSocketAddress fromSockaddr(const sockaddr_in& address);
// Logs the failed operation with the system's reason.
void reportSocketFailure(const char* operation);

// The object layer over the sockets that carries the game's network traffic:
// TCP channels (one per player on a server, one to the server on a client),
// the listening socket, UDP sockets for game datagrams and LAN discovery.
//
// Every socket is non-blocking. Callers ask whether data waits (canRead) and
// then read; a read or write that has begun may wait for the rest of its
// bytes, but only until its time limit has passed on the game clock
// (getTimeSeconds), so a peer that stops halfway cannot hold the main thread.
// Failures are logged through logNetwork with the operation's name and come
// back as -1 or false; nothing is thrown.
class CCommSocket {
public:
    // How long a started read or write may wait for its remaining bytes.
    static constexpr double kDefaultTimeLimit = 2.0;

    virtual ~CCommSocket();
    CCommSocket(const CCommSocket&) = delete;
    CCommSocket& operator=(const CCommSocket&) = delete;

    // Shuts the socket down both ways and closes it; closeSocket's result, 0
    // when there was nothing to close.
    virtual int close();
    // The bytes read (count, a datagram's length) or -1.
    virtual int read(void* buffer, size_t count) = 0;
    // The bytes written or -1.
    virtual int write(const void* bytes, size_t count) = 0;
    // A byte array as an int32 length and a "COMP" blob; only stream
    // channels carry them (the others answer 0).
    virtual int writeBlob(const std::vector<uint8_t>& bytes);
    virtual int readBlob(std::vector<uint8_t>& bytes);
    // One block of the message stream into `buffer`, never more than
    // `space` bytes; its length or -1.
    virtual int readBlock(uint8_t* buffer, size_t space) = 0;
    // Binds (and on a listening socket listens on) the port; 0 asks the
    // system for a free one (getLocalPort reads it back).
    virtual bool bindPort(int port);
    // Connects (TCP) or sets the destination (UDP) to a dotted address.
    virtual bool connectTo(const std::string& host, int port);

    int getSocket() const { return handle; }
    bool isValid() const { return handle >= 0; }
    // The last bind was refused because another socket holds the address:
    // a port the player can free.
    bool isAddressInUse() const { return addressInUse; }
    int getLocalPort() const;
    // Whether something can be read within `microseconds` (0: do not wait).
    bool canRead(int microseconds = 0) const;
    // TCP: the other end; UDP: where writes go, replaced by the sender of
    // every datagram read.
    const TSocketAddress& getPeerAddress() const { return peer; }
    void setPeerAddress(const TSocketAddress& address) { peer = address; }
    // Local addresses to bind to instead of every one; tests keep to loopback.
    void setBindAddress(const std::string& dotted) { bindAddress = dotted; }
    void setTimeLimit(double seconds) { timeLimit = seconds; }

    int getBytesRead() const { return bytesRead; }
    int getReads() const { return reads; }
    int getBytesWritten() const { return bytesWritten; }
    int getWrites() const { return writes; }

protected:
    // "TCP" or "UDP" (any letter case); anything else makes no socket.
    explicit CCommSocket(const std::string& protocol);
    // Takes over an open handle (an accepted connection).
    explicit CCommSocket(int acceptedHandle);

    bool bindTo(int port, const char* failure);
    // Waits for the socket to become readable (or writable) until the
    // deadline on the game clock; false when it passed.
    bool waitUntil(bool forWriting, double deadline) const;
    void countRead(int bytes);
    void countWrite(int bytes);

    int handle = -1;
    TSocketAddress peer;
    std::string bindAddress;
    double timeLimit = kDefaultTimeLimit;

private:
    bool addressInUse = false;
    int bytesRead = 0;
    int reads = 0;
    int bytesWritten = 0;
    int writes = 0;
};

// A TCP stream socket: the base of the listening socket and of the
// connections (both ends).
class CCommChannel : public CCommSocket {
public:
    // The compressed body of a block is read into this much scratch space,
    // so a compressed block carries at most this many bytes after its word.
    static constexpr size_t kScratchSize = 32768;
    // A length word with this high byte marks a compressed block.
    static constexpr uint32_t kCompressedMark = 0xFF000000u;
    // The largest blob (after compression) a peer may announce.
    static constexpr int32_t kMaxBlobSize = 16 * 1024 * 1024;

    // Exactly `count` bytes, or -1 (closed, failed, or the rest did not come
    // within the time limit).
    int read(void* buffer, size_t count) override;
    // What waits, up to `count` bytes, without waiting: the bytes read (0
    // when none wait), or -1 when the connection closed or failed.
    int readAvailable(void* buffer, size_t count);
    // Every byte; their count, or -1.
    int write(const void* bytes, size_t count) override;
    int writeBlob(const std::vector<uint8_t>& bytes) override;
    // The blob's content into `bytes`; the bytes read (length word included)
    // or -1 for a short read, a length out of bounds or a blob that is not
    // sound.
    int readBlob(std::vector<uint8_t>& bytes) override;
    // A plain block (its length word first) or a compressed one, which is
    // written as the plain block it was made from. -1 when the connection
    // fails or the block, or a compressed body, is larger than the space or
    // the scratch space: the caller drops the connection. A refused block is
    // logged with the peer's address.
    int readBlock(uint8_t* buffer, size_t space) override;
    // A compressed block's body unpacked into `buffer` after a plain length
    // word: the plain block's length, or -1 with the reason in `refusal`
    // when it does not unpack into `space` bytes. Nothing is logged: the
    // caller names the sender.
    static int unpackCompressedBody(const uint8_t* body, int bodySize, uint8_t* buffer, size_t space,
                                    std::string& refusal);
    // The length on the wire of the block whose length word is `word`, for a
    // reader offering `space` bytes; 0, with the reason in `refusal`, when the
    // block is refused.
    static size_t blockWireLength(uint32_t word, size_t space, std::string& refusal);
    // The blob of `bytes` as writeBlob sends it, length word first; empty
    // when the bytes are too large for a blob.
    static std::vector<uint8_t> packBlob(const std::vector<uint8_t>& bytes);
    // Whether a blob's length word is one a peer may send; false, logged,
    // when it is not.
    static bool acceptsBlobLength(int32_t length);

protected:
    explicit CCommChannel(int acceptedHandle) : CCommSocket(acceptedHandle) {}
    CCommChannel() : CCommSocket("TCP") {}

private:
    int readCompressedBody(size_t length, uint8_t* buffer, size_t space, std::string& refusal);

    std::vector<uint8_t> scratch;
};

// One end of a game connection: the socket a client connects with, and each
// connection a server accepts.
class CClientSocket : public CCommChannel {
public:
    CClientSocket() = default;
    // Connects to a dotted IPv4 address within the time limit.
    bool connectTo(const std::string& host, int port) override;

private:
    friend class CServerSocket;
    explicit CClientSocket(int acceptedHandle, const TSocketAddress& from);
};

// A server's listening socket.
class CServerSocket : public CCommChannel {
public:
    CServerSocket() = default;
    // Binds, with the address reusable, and listens (backlog 5).
    bool bindPort(int port) override;
    // The waiting connection, or null when none waits or accepting failed.
    std::unique_ptr<CClientSocket> accept();
};

// The channels a server polls together, owned by it (at most 64).
class VCommChannels {
public:
    static constexpr size_t kMaxChannels = 64;

    // False when the set is full.
    bool add(std::unique_ptr<CClientSocket> channel);
    // Closes and deletes the channel.
    void remove(const CCommChannel* channel);
    bool empty() const { return channels.empty(); }
    size_t size() const { return channels.size(); }
    CClientSocket* operator[](size_t index) const { return channels[index].get(); }

    // Polls every channel without waiting; true when one can be read.
    // isReady then tells which, until the next call.
    bool selectToRead();
    bool isReady(const CCommChannel* channel) const;

private:
    std::vector<std::unique_ptr<CClientSocket>> channels;
    std::vector<const CCommChannel*> ready;
};
