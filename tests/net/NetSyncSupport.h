#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/DataFileSync.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

// The client's end of an in-memory link: what the server end writes on the
// player's stream is read here in order; reading past it is a broken link.
class CMemoryAnswerStream : public INetAnswerStream {
public:
    bool read(uint8_t* bytes, size_t count) override
    {
        if (pending.size() < count)
            return false;
        for (size_t i = 0; i < count; ++i) {
            bytes[i] = pending.front();
            pending.pop_front();
        }
        return true;
    }
    void append(const std::vector<uint8_t>& bytes) { pending.insert(pending.end(), bytes.begin(), bytes.end()); }
    size_t size() const { return pending.size(); }

private:
    std::deque<uint8_t> pending;
};

inline int32_t intAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

// Reads the file request (message 97) whose fields start at `at`; the
// position after it.
inline size_t readFileRequest(const std::vector<uint8_t>& stream, size_t at, TFileRequest& request, std::string& name)
{
    request = TFileRequest{intAt(stream, at), intAt(stream, at + 4), intAt(stream, at + 8), intAt(stream, at + 12)};
    const size_t length = size_t(intAt(stream, at + 16));
    name.assign(stream.begin() + long(at) + 20, stream.begin() + long(at + 20 + length));
    return at + 20 + length;
}

// A server's session: what it writes on the stream of the one client the
// test joins reaches that client's end of the link (`link`), unless it is
// silent.
class CServerEnd : public CNetSession {
public:
    explicit CServerEnd(int clientId) : clientId(clientId) {}
    bool isServer() const override { return true; }
    void sendToPlayer(int userId, const std::vector<uint8_t>& bytes) override
    {
        if (!silent && userId == clientId)
            link.append(bytes);
    }
    CMemoryAnswerStream link;
    bool silent = false;

private:
    int clientId;
};

// Makes `folder` the working folder while it lives: two machines of one test
// each have their own game folder.
class CWorkingFolder {
public:
    explicit CWorkingFolder(const std::string& folder)
    {
        char buffer[4096];
        previous = getcwd(buffer, sizeof buffer) ? buffer : ".";
        entered = chdir(folder.c_str()) == 0;
    }
    ~CWorkingFolder()
    {
        if (entered && chdir(previous.c_str()) != 0)
            std::abort();
    }
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

    bool isEntered() const { return entered; }

private:
    std::string previous;
    bool entered = false;
};
