/*
 * Plays both machines of a level data sync in one process and checks which files reach the
 * client's disk. The client's flush() hands its stream output straight to the server's file code,
 * whose answers go to `server.link`, where the client reads them. File names are relative to a
 * game folder, so each side's code has to run with its own folder as the working folder. Other
 * tests call the server's answers, the list reader and the download policy directly, without a
 * link. What they hold to is that a refused or failed transfer leaves the client's files as they
 * were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "NetSyncSupport.h"
#include "NetTestSupport.h"
#include "common/WarningRecorder.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "net/ClientLevelSync.h"
#include "net/DataFileSync.h"
#include "net/DownloadPolicy.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

namespace {

// Ends in a slash because file names are appended to it directly.
const char kDataFileSyncLevel[] = "data/Levels/arena/";
const int kChunkSize = 8192;

// Bytes that differ at every position a chunk could start.
std::string patterned(size_t size, char seed)
{
    std::string text(size, ' ');
    // The period of 61 does not divide the chunk size: offsets 0, 8192 and 16384 fall on steps 0,
    // 18 and 36 of the pattern. A chunk written at another chunk's place therefore changes the
    // text.
    for (size_t i = 0; i < size; ++i)
        text[i] = char(seed + i % 61);
    return text;
}

// A client joined as user 2. Its stream output goes to the server end,
// which handles the requests in the server's own game folder.
class CClientEnd : public CNetSession {
public:
    CClientEnd(CServerEnd& server, const VFileEntries& served, const std::string& serverFolder)
        : server(server), served(served), serverFolder(serverFolder)
    {
        // The same user id as the fixture's `server{2}` and the one list answers are sent to; the
        // expected requests carry it too.
        setOwnUserId(2);
        setBufferSizes(8192, 1400, kChunkSize);
        serverInfo.setName(kDataFileSyncLevel);
    }
    bool isClient() const override { return true; }
    INetAnswerStream* getServerStream() override { return &server.link; }

    // Plays the server's turn before it returns: the requests are handled here and their answers
    // already lie in the link when the client goes on to read. That is why no second thread is
    // needed.
    void flush() override
    {
        // Copied before the base flush, so the messages are at hand whatever that does with the
        // buffers.
        const std::vector<uint8_t> stream = getOutput(kStreamChannel);
        CNetSession::flush();
        CWorkingFolder there(serverFolder);
        // One flush may carry several messages; handle() returns where the next one starts, and
        // the stream's end for a kind it does not know, which ends the loop.
        for (size_t at = 0; at < stream.size();)
            at = handle(stream, at);
    }

    // What the client asked for, in order, with the name at the same index in `requestedNames`.
    // Lists sent for comparison are not recorded here.
    std::vector<TFileRequest> requests;
    std::vector<std::string> requestedNames;

private:
    size_t handle(const std::vector<uint8_t>& stream, size_t at)
    {
        const uint8_t kind = stream[at++];
        if (kind == CDataFileServer::kFileRequestMessage) {
            TFileRequest request;
            std::string name;
            at = readFileRequest(stream, at, request, name);
            requests.push_back(request);
            requestedNames.push_back(name);
            CDataFileServer(served, kDataFileSyncLevel).answer(server, request, name);
            return at;
        }
        if (kind == CDataFileServer::kFileListMessage) {
            // Past the kind byte come 16 bytes of header, with the whole blob's size at offset 4
            // and this piece's size at offset 8, and then the piece itself. A piece of 100 bytes
            // thus moves `at` on by 116.
            const int32_t total = intAt(stream, at + 4), chunk = intAt(stream, at + 8);
            blob.insert(blob.end(), stream.begin() + long(at) + 16, stream.begin() + long(at) + 16 + chunk);
            // The list may come in several pieces, and it can be unpacked only once the last is
            // in. Until then nothing is answered.
            if (int32_t(blob.size()) == total) {
                EXPECT_GE(blob.uncompress(), 0);
                CServerAnswers::sendBlob(server, 2, CDataFileServer::listDifferences(served, blob));
                // Emptied so that a second list in the same session does not grow onto the first.
                blob.clear();
            }
            return at + 16 + size_t(chunk);
        }
        ADD_FAILURE() << "unexpected message kind " << int(kind);
        return stream.size();
    }

    CServerEnd& server;
    // A reference to the fixture's list, not a copy: a test that removes an entry from
    // `serverUsed` after SetUp() changes what this server hands out.
    const VFileEntries& served;
    std::string serverFolder;
    // The pieces of a list received so far; kept between calls because the pieces are separate
    // messages.
    VBytes blob;
};

// Two game folders, the server's and the client's, with the same level but
// for a changed level.xml; the server also used a rules file the client
// lacks.
class DataFileSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        serverLevel = patterned(20000, 'a');
        root.write(std::string("server/") + kDataFileSyncLevel + "level.xml", serverLevel);
        root.write(std::string("server/") + kDataFileSyncLevel + "logic.lua", "-- logic");
        root.write("server/data/rules/duel.lua", "-- rules");
        // This file and other.lua exist on the server's disk, so that when they are refused it is
        // for their extension or for not being used, and not because they are missing.
        root.write(std::string("server/") + kDataFileSyncLevel + "notes.txt", "not handed out");
        root.write("server/data/rules/other.lua", "-- not used");
        root.write(std::string("client/") + kDataFileSyncLevel + "level.xml", "<level old='yes'/>");
        root.write(std::string("client/") + kDataFileSyncLevel + "logic.lua", "-- logic");
        // The rules file is named from the level folder, two levels up; listFiles() turns it into
        // "data/rules/duel.lua". The client's list leaves it out, which makes it a file nobody on
        // that side asked for.
        serverUsed = listFiles(serverFolder(), {"level.xml", "logic.lua", "../../rules/duel.lua"});
        clientUsed = listFiles(clientFolder(), {"level.xml", "logic.lua"});
        client = std::make_unique<CClientEnd>(server, serverUsed, serverFolder());
    }

    // Absolute: the two machines' folders are entered from each other.
    std::string serverFolder() const { return std::filesystem::absolute(root.path + "server").string(); }
    std::string clientFolder() const { return std::filesystem::absolute(root.path + "client").string(); }
    std::string clientFile(const std::string& name) const { return readWholeFile(clientFolder() + "/" + name); }

    static VFileEntries listFiles(const std::string& folder, const std::vector<std::string>& names)
    {
        // Has to last until the checksums are computed: the list keeps names relative to the game
        // folder, and they must lead to this machine's files.
        CWorkingFolder there(folder);
        VFileEntries list;
        // Normalised because names are compared as text: "data/Levels/arena/../../rules/duel.lua"
        // would not equal "data/rules/duel.lua".
        for (const std::string& name : names)
            list.addFile(std::filesystem::path(std::string(kDataFileSyncLevel) + name).lexically_normal().string());
        list.sortAndComputeCrcs();
        return list;
    }

    // Runs on the client machine.
    CClientLevelSync::EDataCheck checkFromClient(bool updateAllowed)
    {
        // While the check runs, each flush() enters the server's folder inside this one, so the
        // client's folder has to be in force again when flush() returns.
        CWorkingFolder here(clientFolder());
        return CClientLevelSync(*client, server.link).checkDataFiles(clientUsed, updateAllowed);
    }

    CScratchFolder root{"netsync"};
    std::string serverLevel;
    VFileEntries serverUsed;
    VFileEntries clientUsed;
    CServerEnd server{2};
    // Holds references to `server` and `serverUsed`. Declared last, it is destroyed before them.
    std::unique_ptr<CClientEnd> client;
};

// The rules file the server used is no file the client's list named, and
// a script the game runs outside the level besides: it is refused, with a
// line of the network log, and the level file that differs still comes.
TEST_F(DataFileSyncTest, AChangedFileIsFetchedInChunksAndAnUnaskedOneIsRefused)
{
    CWarningRecorder warnings;
    CNetworkLogRecorder log;
    // One refused file is enough for DATA_NOT_UPDATED, even though level.xml is fetched and
    // written, as checked below. The next test takes the rules file away and gets DATA_UPDATED.
    EXPECT_EQ(checkFromClient(true), CClientLevelSync::DATA_NOT_UPDATED);
    // The refusal belongs in the network log; a warning on top of it fails the test.
    for (const std::string& text : warnings.warnings())
        ADD_FAILURE() << text;
    EXPECT_EQ(log.count("the server named 'data/rules/duel.lua'"), 1) << log.all();

    EXPECT_TRUE(clientFile(std::string(kDataFileSyncLevel) + "level.xml") == serverLevel);
    EXPECT_FALSE(std::filesystem::exists(clientFolder() + "/data/rules/duel.lua"));
    EXPECT_EQ(clientFile(std::string(kDataFileSyncLevel) + "logic.lua"), "-- logic");
    // The sizes came with the list: only data requests, in the list's order:
    // 20000 bytes as 8192 + 8192 + 3616, and none for the rules file.
    struct TAsked {
        std::string name;
        // User id, offset, length and mode, in that order; mode 0 asks for data.
        std::vector<int> head;
    };
    const std::string level = std::string(kDataFileSyncLevel) + "level.xml";
    const std::vector<TAsked> expected = {{level, {2, 0, 8192, 0}},
                                          {level, {2, 8192, 8192, 0}},
                                          {level, {2, 16384, 3616, 0}}};
    ASSERT_EQ(client->requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TFileRequest& request = client->requests[i];
        EXPECT_EQ(std::vector<int>({request.userId, request.offset, request.length, request.mode}), expected[i].head)
            << i;
        EXPECT_EQ(client->requestedNames[i], expected[i].name) << i;
    }
    // Bytes left in the link would be taken for the start of the next answer.
    EXPECT_EQ(server.link.size(), 0u) << "every answer read";
}

TEST_F(DataFileSyncTest, EveryDifferingFileComingIsAnUpdate)
{
    auto& entries = serverUsed.getEntries();
    entries.erase(std::remove(entries.begin(), entries.end(), std::string("data/rules/duel.lua")), entries.end());
    // Makes sure the name matched exactly one of the three entries; otherwise the result below
    // would say nothing about the rules file.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(checkFromClient(true), CClientLevelSync::DATA_UPDATED);
    EXPECT_TRUE(clientFile(std::string(kDataFileSyncLevel) + "level.xml") == serverLevel);
}

// A list that gives a file no bytes does not empty the file on its say: the
// server is asked for the size, and the file comes whole.
TEST_F(DataFileSyncTest, AListedSizeOfNothingIsAskedOfTheServer)
{
    VFileEntries lying;
    TFileEntry entry;
    entry.filename = std::string(kDataFileSyncLevel) + "level.xml";
    entry.size = 0;
    entry.crc = 7;
    lying.getEntries().push_back(entry);
    {
        CWorkingFolder here(clientFolder());
        EXPECT_TRUE(CDataFileDownload(*client, server.link).download(lying));
    }
    EXPECT_TRUE(clientFile(entry.filename) == serverLevel);
    ASSERT_FALSE(client->requests.empty());
    // The first request must ask for the size. Trusting the listed 0 would leave nothing to fetch
    // and level.xml empty.
    EXPECT_EQ(client->requests[0].mode, TFileRequest::SIZE);
}

TEST_F(DataFileSyncTest, IdenticalDataFetchNothing)
{
    // Making the files equal is not enough: the client's list from SetUp() was computed from the
    // old level.xml and has no rules file.
    clientUsed = serverUsed;
    root.write(std::string("client/") + kDataFileSyncLevel + "level.xml", serverLevel);
    root.write("client/data/rules/duel.lua", "-- rules");
    EXPECT_EQ(checkFromClient(true), CClientLevelSync::DATA_EQUAL);
    EXPECT_TRUE(client->requests.empty());
    EXPECT_EQ(CClientLevelSync::getErrorText(CClientLevelSync::DATA_EQUAL), nullptr);
}

TEST_F(DataFileSyncTest, DifferingDataAreLeftAloneWhenUpdatesAreOff)
{
    EXPECT_EQ(checkFromClient(false), CClientLevelSync::DATA_NOT_UPDATED);
    EXPECT_EQ(clientFile(std::string(kDataFileSyncLevel) + "level.xml"), "<level old='yes'/>");
    // Shows that no file was asked for. The result code is the same as after a refused file, so it
    // cannot tell the two apart.
    EXPECT_TRUE(client->requests.empty());
    EXPECT_STREQ(CClientLevelSync::getErrorText(CClientLevelSync::DATA_NOT_UPDATED),
                 "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER");
    EXPECT_STREQ(CClientLevelSync::getErrorText(CClientLevelSync::DATA_UPDATED), "ID_NET_DATA_UPDATED_FROM_SERVER");
}

struct TRequestCase {
    const char* what;
    const char* name;
    TFileRequest request;
    int32_t sizeAnswer; // the int32 answer; 0 for a blob answer
    // Part of the warning that must come; null means that no warning at all may be given.
    const char* warning;
};

TEST_F(DataFileSyncTest, TheServerAnswersOnlyForTheFilesItHandsOut)
{
    // The request's numbers are user id, offset, length and mode, with mode 1 for a size and 0 for
    // data. "-- rules" is 8 bytes long, and 5 bytes from offset 3 of "-- logic" are "logic".
    // Refusals answer the int32 -1 in either mode. A level file that is merely missing also gets
    // -1, but without a warning, since its name is one the server may hand out.
    const std::vector<TRequestCase> cases = {
        {"a level file's size", "data/Levels/arena/level.xml", {2, 0, 0, 1}, 20000, nullptr},
        {"the same in other letter case", "DATA/levels/ARENA/Level.XML", {2, 0, 0, 1}, 20000, nullptr},
        {"a used file outside the level", "data/rules/duel.lua", {2, 0, 0, 1}, 8, nullptr},
        {"a level file's bytes", "data/Levels/arena/logic.lua", {2, 3, 5, 0}, 0, nullptr},
        {"another extension", "data/Levels/arena/notes.txt", {2, 0, 0, 1}, -1, "no data file"},
        {"an unused rules file", "data/rules/other.lua", {2, 0, 100, 0}, -1, "no data file"},
        {"a sub-folder", "data/Levels/arena/sub/level.xml", {2, 0, 0, 1}, -1, "no data file"},
        {"a way out", "data/Levels/arena/../../../../../../etc/passwd.xml", {2, 0, 100, 0}, -1, "no data file"},
        {"an absolute path", "/etc/passwd", {2, 0, 100, 0}, -1, "no data file"},
        {"a missing level file", "data/Levels/arena/gone.xml", {2, 0, 0, 1}, -1, nullptr},
        {"an unknown mode", "data/Levels/arena/level.xml", {2, 0, 10, 7}, -1, "refused"},
        {"a negative offset", "data/Levels/arena/level.xml", {2, -5, 10, 0}, -1, "refused"},
        {"no bytes", "data/Levels/arena/level.xml", {2, 0, 0, 0}, -1, "refused"},
        {"too many bytes", "data/Levels/arena/level.xml", {2, 0, CDataFileServer::kMaxChunkSize + 1, 0}, -1,
         "refused"},
    };
    // The server looks its files up by relative name, so the sizes and bytes below are right only
    // inside its game folder.
    CWorkingFolder there(serverFolder());
    const CDataFileServer files(serverUsed, kDataFileSyncLevel);
    for (const TRequestCase& c : cases) {
        // A recorder for each case, so that one case's warning cannot satisfy or spoil the next.
        CWarningRecorder warnings;
        const std::vector<uint8_t> answer = files.answer(c.request, c.name);
        if (c.sizeAnswer != 0) {
            EXPECT_EQ(answer, CServerAnswers::intAnswer(c.sizeAnswer)) << c.what;
        } else {
            // The answer goes through the same blob reader a client uses, so its framing is
            // checked along with the 5 bytes.
            CMemoryAnswerStream stream;
            stream.append(answer);
            VBytes chunk;
            ASSERT_TRUE(CServerAnswers::readBlob(stream, chunk)) << c.what;
            EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "logic") << c.what;
        }
        if (c.warning)
            EXPECT_TRUE(warnings.any(c.warning)) << c.what;
        else
            EXPECT_TRUE(warnings.warnings().empty()) << c.what;
    }
}

struct TFailedDownloadCase {
    const char* what;
    const char* name;
    // -1 stands for a list that gives no size, which makes the client ask the server first.
    int listedSize;
    bool serverSilent;
};

TEST_F(DataFileSyncTest, AFailedDownloadChangesNoFileAndFails)
{
    // With 30000 listed and 20000 on the server, the first chunks arrive and a later one cannot be
    // filled, so a download that wrote as it went would leave a damaged level.xml. The names
    // outside the data folder and the size one above the limit must fail even though the server is
    // not silent.
    const std::vector<TFailedDownloadCase> cases = {
        {"the server lacks the file", "data/Levels/arena/gone.xml", -1, false},
        {"the server's file is shorter than listed", "data/Levels/arena/level.xml", 30000, false},
        {"the link breaks", "data/Levels/arena/level.xml", 20000, true},
        {"a name outside the data folder", "netsync_evil.xml", 5, false},
        {"a name leading out", "data/../../netsync_evil.xml", 5, false},
        {"a size no file has", "data/Levels/arena/level.xml", CDataFileDownload::kMaxFileSize + 1, false},
    };
    for (const TFailedDownloadCase& c : cases) {
        // Set in both directions, because the server is shared by the cases and would otherwise
        // stay silent after the broken link.
        server.silent = c.serverSilent;
        VFileEntries list;
        TFileEntry entry;
        entry.filename = c.name;
        entry.size = c.listedSize;
        list.getEntries().push_back(entry);
        CWarningRecorder warnings;
        {
            CWorkingFolder here(clientFolder());
            EXPECT_FALSE(CDataFileDownload(*client, server.link).download(list)) << c.what;
        }
        EXPECT_FALSE(warnings.warnings().empty()) << c.what;
        EXPECT_EQ(clientFile(std::string(kDataFileSyncLevel) + "level.xml"), "<level old='yes'/>") << c.what;
        EXPECT_FALSE(std::filesystem::exists(clientFolder() + "/data/Levels/arena/gone.xml")) << c.what;
        // Seen from the client's folder, "data/../../netsync_evil.xml" is this path, one step
        // above it. The next check covers the folder the test itself runs in.
        EXPECT_FALSE(std::filesystem::exists(root.path + "netsync_evil.xml")) << c.what;
        EXPECT_FALSE(std::filesystem::exists("netsync_evil.xml")) << c.what;
        // A failed download may leave answers unread. The link is shared, so they are drained
        // before the next case can mistake them for its own.
        while (server.link.size() > 0) {
            uint8_t byte;
            server.link.read(&byte, 1);
        }
    }
}

TEST_F(DataFileSyncTest, AFileSizeIsAskedForWhenTheListHasNone)
{
    CWorkingFolder here(clientFolder());
    int size = 0;
    EXPECT_TRUE(CDataFileDownload(*client, server.link).requestFileSize("data/rules/duel.lua", size));
    // The client has no such file, so the 8 can only be the server's answer.
    EXPECT_EQ(size, 8);
    ASSERT_EQ(client->requests.size(), 1u);
    EXPECT_EQ(client->requests[0].mode, TFileRequest::SIZE);
    server.silent = true;
    EXPECT_FALSE(CDataFileDownload(*client, server.link).requestFileSize("data/rules/duel.lua", size));
}

// A server's level folder that no server may fill is not made, nor
// scanned: every file of the server's list counts as lacking, and the
// download refuses each.
TEST_F(DataFileSyncTest, NoFolderIsMadeForALevelFolderNoServerMayFill)
{
    CWorkingFolder here(clientFolder());
    // Three ways to name a folder that may not be filled: a staging folder inside the level, a
    // level folder ending in ".saving", and one starting with a dot.
    for (const std::string& folder : {std::string(kDataFileSyncLevel) + ".saving.Ab12Cd/",
                                     std::string("data/Levels/arena.saving/"), std::string("data/Levels/.arena/")}) {
        SCOPED_TRACE(folder);
        VFileEntries serverList;
        serverList.addFile(folder + "level.xml");
        CNetworkLogRecorder log;
        const VFileEntries changed = CDataFileDownload::findChangedLevelFiles(serverList, folder);
        // The file counts as changed because nothing is scanned to compare it with. Creating the
        // folder just to scan it is what the next check rules out.
        EXPECT_EQ(changed.getEntries().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_EQ(log.count("the level folder '" + folder + "', which is a staging folder or hidden, is not made"), 1)
            << log.all();
    }
}

TEST_F(DataFileSyncTest, TheJoinListNamesTheLevelFilesThatDiffer)
{
    VFileEntries serverList(VFileEntries::kScanFiles);
    // The extensions have to be known before the scan, which picks files by them. Without that
    // choice notes.txt, which the client lacks, would show up as a second difference.
    CDataFileServer::addLevelFileExtensions(serverList);
    {
        CWorkingFolder there(serverFolder());
        serverList.scanFolder(kDataFileSyncLevel, true);
    }
    CWorkingFolder here(clientFolder());
    const VFileEntries changed = CDataFileDownload::findChangedLevelFiles(serverList, kDataFileSyncLevel);
    ASSERT_EQ(changed.getEntries().size(), 1u);
    EXPECT_EQ(changed.getEntries()[0].filename, std::string(kDataFileSyncLevel) + "level.xml");
    // The size is the server's, not that of the client's short old file, so the download knows how
    // much to fetch.
    EXPECT_EQ(changed.getEntries()[0].size, 20000);
}

} // namespace

// A list's bound counts its entries, whatever else its text holds: a list
// of one entry more than a game may have is refused, as is one of almost
// twice as many in fewer bytes than a list may take; one at the bound is
// taken also among many other elements.
TEST(DataFileList, TheBoundCountsEntries)
{
    // Entries as short as a list may write them.
    auto listText = [](size_t entries, size_t otherElements) {
        // The announced count always matches the entries written, so a refusal cannot come from a
        // mismatch between the two.
        std::string text = "<game_files nfiles=\"" + std::to_string(entries) + "\">\n";
        for (size_t i = 0; i < entries; ++i)
            text += "<file_entry filename=\"f" + std::to_string(i) + ".lua\"/>\n";
        for (size_t i = 0; i < otherElements; ++i)
            text += "<note/>\n";
        text += "</game_files>\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    // Taken from the server's own limit, so the cases stay right at the edge if that limit
    // changes.
    const size_t bound = CDataFileServer::kMaxListEntries;
    const struct {
        const char* what;
        size_t entries;
        size_t otherElements;
        bool taken;
    } cases[] = {
        {"as many entries as a game may have", bound, 0, true},
        {"as many among other elements", bound, bound + 100, true},
        {"one entry more", bound + 1, 0, false},
        {"almost twice as many", 2 * bound - 100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> text = listText(c.entries, c.otherElements);
        // Keeps every case within the limit on bytes, so that a refusal can be put down to the
        // number of entries alone.
        ASSERT_LE(text.size(), size_t(CDataFileServer::kMaxListTextSize));
        CWarningRecorder warnings;
        VFileEntries list;
        EXPECT_EQ(CDataFileServer::readList(text, list, "Test"), c.taken);
        EXPECT_EQ(list.getEntries().size(), c.taken ? c.entries : 0u);
        EXPECT_EQ(warnings.any(std::to_string(c.entries) + " entries is larger than any game's"), !c.taken);
        // What a server answers such a list: the differences, or nothing.
        EXPECT_EQ(CDataFileServer::listDifferences(VFileEntries(), text).empty(), !c.taken);
    }
}

// What no server may write, whatever list names it, and what it may: the
// level's own files, its own scripts among them, and plain data elsewhere.
TEST(DownloadPolicy, ServersWriteNoCodeOrSettingsOutsideTheLevel)
{
    const CDownloadPolicy policy("data/Levels/arena/");
    // Letter case, backslashes and "//./" must not change the verdict, while a ".." is refused
    // outright, even where it leads to another level. The staging rule outweighs the level's right
    // to its own files, as ".saving.x1y2z3/level.xml" inside the level shows. It looks at folders
    // ending in ".saving" but not at files: "arena.saving/snapshot.jpg" is refused and
    // "grass.saving" may come.
    const struct {
        const char* name;
        const char* refusal; // part of it; null when the file may come
    } cases[] = {
        {"data/Levels/arena/level.xml", nullptr},
        {"data/Levels/arena/level.lua", nullptr},
        {"DATA/levels/Arena/terrain/height.raw", nullptr},
        {"data/textures/grass.tga", nullptr},
        {"data/geometry/characters/militia/walk.caf", nullptr},
        {"data/init.lua", "code the game runs"},
        {"data/rules/skirmish.lua", "code the game runs"},
        {"data/ui/ui.xml", "code the game runs"},
        {"data/shaders/terrain.glsl", "code the game runs"},
        {"data/Levels/other/level.lua", "code the game runs"},
        {"data/Levels/arena/../other/level.lua", "no file of the game folder"},
        {"data/Levels/arena/.saving.x1y2z3/.journal", "staging folder"},
        {"data/Levels/arena/.saving.x1y2z3/level.xml", "staging folder"},
        {"data\\Levels\\arena\\.saving.q\\level.xml", "staging folder"},
        {"data/textures/.grass.tga.tmp", "staging folder"},
        {"data/config.xml", "settings"},
        {"data//./config.xml", "settings"},
        {"data/Levels/arena/", "no file of the game folder"},
        {"/etc/passwd", "no file of the game folder"},
        {"data/Levels/arena.saving/snapshot.jpg", "staging folder"},
        {"DATA/Levels/Arena.SAVING/terrain/height.raw", "staging folder"},
        {"data/textures/grass.saving", nullptr},
    };
    for (const auto& c : cases) {
        // An empty text means the file may be written, so allowed names are compared with "" and
        // refused ones searched for their reason.
        const std::string refusal = policy.findRefusal(c.name);
        if (c.refusal)
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.name << ": " << refusal;
        else
            EXPECT_EQ(refusal, "") << c.name;
    }
    // A level folder the server made up is no level's: nothing counts as
    // its own scripts.
    for (const char* folder : {"data/Levels/", "data/rules/", "data/Levels/../rules/", "data/Levels/.saving.a/", ""})
        EXPECT_NE(CDownloadPolicy(folder).findRefusal(std::string(folder) + "x.lua"), "") << folder;
}

// The level folder a server names is made on this machine only when it is
// a level's own: inside "data/Levels", neither a staging folder nor hidden.
TEST(DownloadPolicy, ALevelFolderNoServerMayFillIsRefused)
{
    // A missing final slash and backslashes are accepted. "data/Levels/" itself holds levels but
    // is none, and "data/Levels/../rules/" is refused for its "..", not for the folder it would
    // lead to.
    const struct {
        const char* folder;
        const char* refusal; // part of it; null when the folder may be made
    } cases[] = {
        {"data/Levels/arena/", nullptr},
        {"data\\Levels\\arena", nullptr},
        {"data/Levels/arena/.saving.Ab12Cd/", "staging folder"},
        {"data/Levels/arena.saving/", "staging folder"},
        {"data/Levels/.arena/", "staging folder"},
        {"data/Levels/", "no level's folder"},
        {"data/rules/", "no level's folder"},
        {"data/Levels/../rules/", "no folder of the game folder"},
        {"../arena/", "no folder of the game folder"},
        {"/etc/", "no folder of the game folder"},
        {"", "no folder of the game folder"},
    };
    for (const auto& c : cases) {
        const std::string refusal = CDownloadPolicy(c.folder).findLevelFolderRefusal();
        if (c.refusal)
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.folder << ": " << refusal;
        else
            EXPECT_EQ(refusal, "") << c.folder;
    }
}

// However many names a server's answer gives for one reason, they are one
// line of the network log: the first name, and their count.
TEST(DownloadPolicy, RefusedNamesAreOneNetworkLineForEachReasonWithTheirCount)
{
    VFileEntries answer;
    for (int i = 0; i < 300; ++i)
        answer.addFile("data/scripts/s" + std::to_string(i) + ".lua");
    answer.addFile("data/config.xml");
    answer.addFile("DATA/Config.xml");
    answer.addFile("data/Levels/arena/level.xml");
    answer.addFile("data/textures/unasked.tga");
    // Everything but the last name was asked for. The texture would be allowed by its name, so it
    // can be refused only for not being asked.
    VFileEntries asked = answer;
    asked.getEntries().pop_back();
    CNetworkLogRecorder log;
    int refused = 0;
    const VFileEntries selected =
        CDownloadPolicy("data/Levels/arena/").selectRequested(answer, asked, "the server 127.0.0.1", refused);
    ASSERT_EQ(selected.getEntries().size(), 1u);
    EXPECT_EQ(selected.getEntries()[0].filename, "data/Levels/arena/level.xml");
    // 300 scripts, 2 spellings of the settings file and 1 unasked texture; with the one file
    // selected that makes the 304 names of the answer.
    EXPECT_EQ(refused, 303);
    // The lines follow the order in which the reasons first come up in the answer. Each quotes the
    // first name as it was spelled, and a reason met once has no count at its end.
    const std::vector<std::string> expected = {
        "CDownloadPolicy: the server 127.0.0.1 named 'data/scripts/s0.lua', which is code the game runs outside "
        "the level's own: not written; such names refused in all: 300",
        "CDownloadPolicy: the server 127.0.0.1 named 'data/config.xml', which holds the settings or the key "
        "profiles: not written; such names refused in all: 2",
        "CDownloadPolicy: the server 127.0.0.1 named 'data/textures/unasked.tga', which is no file this machine's "
        "level used: not written",
    };
    EXPECT_EQ(log.lines, expected);
}
