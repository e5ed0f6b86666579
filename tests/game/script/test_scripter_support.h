#pragma once
#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

// A scripter with a recorder of what it reports.
class ScripterTest : public ::testing::Test {
protected:
    // Runs the chunk and expects it to succeed.
    void run(const std::string& code)
    {
        const size_t before = warnings.all().size();
        EXPECT_TRUE(scripter.runString(code, "test")) << code;
        EXPECT_EQ(warnings.all().size(), before) << (warnings.all().empty() ? "" : warnings.all().back());
    }
    std::string eval(const std::string& expression) { return scripter.evaluate("return " + expression, "test"); }
    std::string lastWarning() const { return warnings.all().empty() ? std::string() : warnings.all().back(); }

    CWarningRecorder warnings;
    CScripter scripter;
};

// A network session that records the acting user the scripts ran for.
class CRecordingSession : public CNetSession {
public:
    CRecordingSession(bool server, int32_t ownId) : server(server), ownId(ownId) {}
    bool isServer() const override { return server; }
    int32_t getOwnUserId() const override { return acting != -1 ? acting : ownId; }
    void setActingUser(int32_t user) override
    {
        acting = user;
        actingHistory.push_back(user);
    }
    void clearActingUser() override { acting = -1; }

    bool server;
    int32_t ownId;
    int32_t acting = -1;
    std::vector<int32_t> actingHistory;
};

// The game object for the length of a test, with a session of the test's.
class CGameWithSession {
public:
    explicit CGameWithSession(std::unique_ptr<CRecordingSession> session) : session(session.get())
    {
        CGame::createInstance();
        CGame::instance()->setSession(session.release());
    }
    ~CGameWithSession() { CGame::destroyInstance(); }
    CRecordingSession* session;
};
