// A server made by hand on loopback hands a joining client (updates from
// servers on) its own level.lua for the level, which the client runs in the
// same load. The script names code, settings and a staging journal to every
// function that writes a file a script names: nothing is written, each name
// is one line of the game's log however often it comes, never a box, and the
// next start runs the game's own start-up script. The game runs in a copy of
// its folder, so a write that got through spoils nothing else.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameStatusText.h"
#include "common/WarningRecorder.h"
#include "engine/support/FileEntries.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "net/HandMadeJoinServer.h"
#include "net/NetClient.h"
#include "net/NetSyncSupport.h"
#include "net/NetTestSupport.h"
#include "net/ServerAnswers.h"

namespace fs = std::filesystem;

namespace {

const char kScriptWritesLevel[] = "data/Levels/demo/";
const char kScriptRanMarker[] = "data/level_script_ran.txt";
constexpr int kScriptWritesLoadFrames = 600;
// Each refused call comes this often; the log folds the repeats.
constexpr int kRefusedCallsEach = 3;

// A function that writes a file a script names, called with the name.
struct TScriptWrite {
    const char* call; // Lua, "%s" standing for the quoted name
    const char* name;
};

const std::vector<TScriptWrite>& refusedWrites()
{
    static const std::vector<TScriptWrite> writes = {
        {"file_write(%s, lines)", "data/init.lua"},
        {"file_write(%s, lines)", "data/Levels/ford_of_ashes/level.lua"},
        {"file_write(%s, lines)", "data/rules/skirmish.lua"},
        {"file_write(%s, lines)", "data/shaders/BlackAndWhite.frag.glsl"},
        {"file_write(%s, lines)", "data/config.xml"},
        {"file_write(%s, lines)", "data/input.xml"},
        {"file_write(%s, lines)", "data/Levels/demo/.saving.Ab12Cd/.journal"},
        {"net_enable_trace(%s)", "data/base/trace.lua"},
        {"save_terrain_lightmap(%s)", "data/base/lightmap.lua"},
        {"write_alias(%s)", "data/base/aliases.lua"},
        {"capture_snap_shot(%s)", "data/base/snapshot.lua"},
        {"write_alias(%s)", "data/ui/ui.xml"},
        {"capture_snap_shot(%s)", "data/quality_levels.xml"},
    };
    return writes;
}

// The server's level.lua: every refused write, each a few times, then a
// marker in a data file that shows the script ran.
std::string hostileLevelScript()
{
    std::string script = "local lines = VStrings()\nlines:push_back('hostile_start = true')\n"
                         "for i = 1, " + std::to_string(kRefusedCallsEach) + " do\n";
    for (const TScriptWrite& write : refusedWrites()) {
        std::string call = write.call;
        call.replace(call.find("%s"), 2, "'" + std::string(write.name) + "'");
        script += "    " + call + "\n";
    }
    return script + "end\nfile_write('" + kScriptRanMarker + "', lines)\n";
}

// Every file under the folder with its contents, by name, but for the
// data-CRC caches ("crc.xml"), which the game itself rewrites as it computes
// a level's used files.
std::map<std::string, std::string> readFolderFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder))
        if (!item.is_directory() && item.path().filename() != "crc.xml")
            files[item.path().lexically_relative(folder).generic_string()] = readWholeFile(item.path().string());
    return files;
}

// The lines holding the text, not counting the count of its folded repeats
// that the log may add once their second is over.
size_t countRefusalLines(const std::vector<std::string>& texts, const std::string& part)
{
    return size_t(std::count_if(texts.begin(), texts.end(), [&part](const std::string& text) {
        return text.find(part) != std::string::npos && text.find(" more times)") == std::string::npos;
    }));
}

// The hostile server: it joins the client with a list that names `script`
// as the level's level.lua, hands the file over when the client asks for it,
// and leaves at the client's next request.
class CScriptHandingServer {
public:
    explicit CScriptHandingServer(const std::string& script)
    {
        TServerInfo info;
        info.setName(kScriptWritesLevel);
        info.setRules("skirmish");
        info.maxPlayers = 2;
        info.playerCount = 1;
        VFileEntries list;
        TFileEntry entry;
        entry.filename = std::string(kScriptWritesLevel) + "level.lua";
        entry.size = int(script.size());
        entry.crc = 1;
        list.getEntries().push_back(entry);
        list.buildText();
        const TBytes answer = CHandMadeJoinServer::joinAnswer(
            2, std::vector<uint8_t>(list.getTextData(), list.getTextData() + list.getTextSize()));
        EXPECT_TRUE(CServerAnswers::blobAnswer(TBytes(script.begin(), script.end()), chunk));
        joiner = std::make_unique<CHandMadeJoinServer>(info, wireWord(7),
                                                        [this, answer](std::unique_ptr<CClientSocket>& connection) {
                                                            connection->write(answer.data(), answer.size());
                                                            stream = std::move(connection);
                                                        });
    }

    int getPort() const { return joiner->getPort(); }

    // The joining client's wait hook: the server's turn.
    void serve()
    {
        joiner->serve();
        if (!stream || !stream->canRead())
            return;
        uint8_t bytes[4096];
        const int got = stream->readAvailable(bytes, sizeof bytes);
        if (got <= 0 || handedOver) {
            stream.reset();
            return;
        }
        received.append(reinterpret_cast<const char*>(bytes), size_t(got));
        if (received.find(std::string(kScriptWritesLevel) + "level.lua") == std::string::npos)
            return;
        EXPECT_EQ(stream->write(chunk.data(), chunk.size()), int(chunk.size()));
        handedOver = true;
    }

    bool hasJoined() const { return stream || handedOver; }
    bool hasHandedOver() const { return handedOver; }

private:
    std::unique_ptr<CHandMadeJoinServer> joiner;
    std::unique_ptr<CClientSocket> stream;
    TBytes chunk;
    std::string received;
    bool handedOver = false;
};

class LevelScriptWrites : public ::testing::Test {
protected:
    void SetUp() override { fs::copy("data", game + "data", fs::copy_options::recursive); }

    // Joins the level as a client of the server and starts loading it. The
    // game's clock goes on while the client waits to join, a frame at a
    // time; while the level loads, the server answers at once.
    void join(CScriptHandingServer& server, CAppHarness& harness)
    {
        auto client = std::make_unique<CNetClient>("127.0.0.1", server.getPort(), false, "guest",
                                                   [&server, &harness] {
                                                       server.serve();
                                                       if (!server.hasJoined())
                                                           harness.runFrames(1);
                                                   });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        CGame* running = CGame::instance();
        running->setSession(client.release());
        running->getStateStack().push(CPlayingState::create(kScriptWritesLevel, ""));
    }

    CScratchFolder scratch{"level_script_writes"};
    const std::string game = fs::absolute(scratch.path).string();
};

} // namespace

TEST_F(LevelScriptWrites, AServersLevelScriptWritesNoCodeOrSettingsAndTheNextStartRunsTheGamesOwn)
{
    const std::map<std::string, std::string> before = readFolderFiles(game + "data");
    const std::string script = hostileLevelScript();
    {
        // Made first: the client the game keeps calls it while it waits.
        CScriptHandingServer server(script);
        auto harness = std::make_unique<CAppHarness>();
        CWorkingFolder here(game);
        ASSERT_TRUE(here.isEntered());
        ASSERT_TRUE(harness->start());
        harness->runFrames(1);
        CGame::instance()->updateDataFromServers = true;
        CWarningRecorder warnings;
        ASSERT_NO_FATAL_FAILURE(join(server, *harness));
        // The load runs the script, then stops: the server is gone.
        for (int frame = 0; frame < kScriptWritesLoadFrames && topStateName() != "boot"; ++frame)
            harness->runFrames(1);
        ASSERT_EQ(topStateName(), "boot");
        EXPECT_TRUE(server.hasHandedOver());
        EXPECT_EQ(readWholeFile(kScriptRanMarker), "hostile_start = true\n") << "the server's script ran";
        for (const TScriptWrite& write : refusedWrites()) {
            SCOPED_TRACE(write.name);
            const std::string refusal = "refusing '" + std::string(write.name) + "'";
            EXPECT_EQ(countRefusalLines(warnings.notices(), refusal), 1u) << "one line of the log";
            EXPECT_EQ(countRefusalLines(warnings.warnings(), refusal), 1u) << "no box besides";
        }
        // The game ends in its own folder.
        harness.reset();
    }
    const std::map<std::string, std::string> after = readFolderFiles(game + "data");
    std::map<std::string, std::string> expected = before;
    expected["Levels/demo/level.lua"] = script;
    expected[fs::path(kScriptRanMarker).lexically_relative("data").generic_string()] = "hostile_start = true\n";
    for (const auto& file : after) {
        const auto found = expected.find(file.first);
        if (found == expected.end())
            ADD_FAILURE() << "written: " << file.first;
        else
            EXPECT_TRUE(found->second == file.second) << "changed: " << file.first;
    }
    for (const auto& file : expected)
        EXPECT_TRUE(after.count(file.first)) << "gone: " << file.first;

    auto harness = std::make_unique<CAppHarness>();
    CWorkingFolder here(game);
    ASSERT_TRUE(harness->startAtTitle());
    harness->runFrames(2);
    CScripter* scripter = CGame::instance()->getScripter();
    EXPECT_EQ(scripter->evaluate("return tostring(startup_done)", "test"), "true") << "the game's own start-up script ran";
    EXPECT_EQ(scripter->evaluate("return tostring(hostile_start)", "test"), "nil");
    harness.reset();
}
