#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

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
