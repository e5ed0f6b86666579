#pragma once
#include <string>
#include <vector>

#include "net/NetSession.h"

// A local game's session that keeps the scripts it sends to the other
// machines; as a client's session, it stands for a network client.
class CScriptRecordingSession : public CLocalSession {
public:
    explicit CScriptRecordingSession(bool client = false) : client(client) {}
    bool isClient() const override { return client; }
    void sendScript(const std::string& code, int target) override { sent.push_back(std::to_string(target) + " " + code); }

    std::vector<std::string> sent;

private:
    bool client;
};
