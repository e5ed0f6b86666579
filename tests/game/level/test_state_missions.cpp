// What every game state does with the missions and the level description:
// the changed missions go to the clients each second, a client takes the
// server's document and clocks, and joining players are announced outside a
// campaign.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/support/Bytes.h"
#include "engine/support/Log.h"
#include "game/GameFixture.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/states/GameState.h"
#include "net/LevelDescription.h"
#include "net/NetManager.h"
#include "net/NetSession.h"

namespace {

// The smallest concrete state: update and render do nothing, so what the tests see a state do
// comes from CGameState itself.
class PlainState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "playing"; }
};

// Reads four bytes with the lowest first, so C4 09 00 00 gives 0x09C4 = 2500. The lookup through
// at() throws when the buffer ends early, which fails the test instead of reading past the end.
int32_t readInt(const std::vector<uint8_t>& bytes, size_t at)
{
    // Gathered unsigned because the last byte is shifted into the top bit; the cast then turns FF
    // FF FF FF into -1, the user id of a blob meant for everyone.
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= uint32_t(bytes.at(at + i)) << (8 * i);
    return int32_t(bits);
}

// The header before each piece of a blob, in the order it is sent: one byte and four ints, 17
// bytes. The total is the length of the whole blob, the size that of this piece alone, and the
// offset is where the piece starts in the blob.
struct TChunk {
    uint8_t kind;
    int32_t userId, total, size, offset;
};

// Splits blob messages; every byte must belong to a chunk.
std::vector<TChunk> readChunks(const std::vector<uint8_t>& bytes, size_t from, std::vector<uint8_t>& blob)
{
    std::vector<TChunk> chunks;
    // There is no step in the loop head: the body moves past the header and then past the payload,
    // so the next round starts at the next header.
    for (size_t at = from; at < bytes.size();) {
        TChunk chunk{bytes[at], readInt(bytes, at + 1), readInt(bytes, at + 5), readInt(bytes, at + 9),
                     readInt(bytes, at + 13)};
        at += 17;
        EXPECT_LE(at + size_t(chunk.size), bytes.size());
        // Payloads are joined in the order they arrive, without using the offset, so a blob equal
        // to the one sent also shows that the pieces follow each other without gaps.
        blob.insert(blob.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size_t(chunk.size)));
        at += size_t(chunk.size);
        chunks.push_back(chunk);
    }
    return chunks;
}

TEST(BlobSending, ChunksOfAtMost1024BytesThenNothingForAnEmptyBlock)
{
    CNetSession session;
    // Looped back, what the session sends lands in its own incoming buffer, where the test can
    // read the raw bytes.
    session.loopBack(true);
    session.selectChannel(CNetSession::kDatagramChannel);
    std::vector<uint8_t> bytes(2500);
    // The pattern repeats every 256 bytes, so the first two chunks of 1024 hold the same bytes and
    // only their offsets tell them apart.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    session.sendBlob(0x46, 3, bytes);
    EXPECT_EQ(session.getChannel(), CNetSession::kDatagramChannel) << "the caller's channel comes back";
    std::vector<uint8_t> blob;
    const std::vector<TChunk> chunks = readChunks(session.getIncoming(), 0, blob);
    ASSERT_EQ(chunks.size(), 3u);
    // 2500 bytes split into 1024 + 1024 + 452, each offset being the sum of the sizes before it.
    const int32_t sizes[] = {1024, 1024, 452}, offsets[] = {0, 1024, 2048};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chunks[i].kind, 0x46);
        EXPECT_EQ(chunks[i].userId, 3);
        EXPECT_EQ(chunks[i].total, 2500);
        EXPECT_EQ(chunks[i].size, sizes[i]);
        EXPECT_EQ(chunks[i].offset, offsets[i]);
    }
    EXPECT_EQ(blob, bytes);

    session.getIncoming().clear();
    session.sendBlob(0x46, 3, {});
    EXPECT_TRUE(session.getIncoming().empty());
}

class StateMissionsTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // The clock reads the member on each call, so a test moves the missions' time just by
        // assigning to it.
        game->getMissionManager()->setClock([this] { return now; });
    }
    void readMissions(const std::string& text)
    {
        std::istringstream stream(text);
        game->getMissionManager()->readFromStream(stream);
    }

    // The game time the missions read.
    float now = 0.0f;
    PlainState state;
};

TEST_F(StateMissionsTest, ASecondSendsTheChangedMissionsOnceAsACompressedBlobForEveryone)
{
    CMissionManager& missions = *game->getMissionManager();
    readMissions("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\"/></missions>");
    // The time is set before the mission is activated, because its clock counts from the moment of
    // activation: the run of one second expected at 6.0 depends on this start at 5.0.
    now = 5.0f;
    missions.getMission("hold_the_ford")->set_active(true);
    CNetSession& session = *game->getSession();
    session.loopBack(true);

    state.onSecondElapsed(5.0f);
    const std::vector<uint8_t>& sent = session.getIncoming();
    ASSERT_GE(sent.size(), 5u);
    EXPECT_EQ(sent[0], 0x44) << "the game time comes first";
    VBytes blob;
    // The blob starts at byte 5, after the time message of one kind byte and a four-byte value.
    const std::vector<TChunk> chunks = readChunks(sent, 5, blob);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].kind, 0x48);
    EXPECT_EQ(chunks[0].userId, -1);
    ASSERT_TRUE(blob.isCompressed());
    // Uncompresses in place and gives a positive result on success; only then do the bytes read as
    // XML text.
    ASSERT_GT(blob.uncompress(), 0);
    const std::string text(blob.begin(), blob.end());
    EXPECT_NE(text.find("<missions"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"hold_the_ford\""), std::string::npos) << text;
    EXPECT_NE(text.find("activated=\"1\""), std::string::npos) << text;

    // Nothing changed since: the next second carries the time and then the
    // mission's clock that counts on it (kind, name, one second run), but no
    // document.
    session.getIncoming().clear();
    now = 6.0f;
    state.onSecondElapsed(6.0f);
    const std::vector<uint8_t>& next = session.getIncoming();
    // Kind byte, name length, the 13 letters of the name and the seconds: 1 + 4 + 13 + 4 = 22
    // bytes. With the 5 bytes of the time message before it the buffer holds 27, which leaves no
    // room for a document.
    const size_t clockSize = 1 + 4 + std::string("hold_the_ford").size() + 4;
    ASSERT_EQ(next.size(), clockSize + 5);
    EXPECT_EQ(next[0], 0x44);
    EXPECT_EQ(next[5], 0x49);
    // The seconds are the last four bytes of the clock message, here at 5 + 22 - 4 = 23.
    EXPECT_EQ(readInt(next, 5 + clockSize - 4), 1);
}

TEST_F(StateMissionsTest, AClientTakesTheServersDocumentAndClock)
{
    readMissions("<missions><timeout name=\"old\"/></missions>");
    now = 10.0f;
    state.onMissionsStatus("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\" "
                           "remaining_time=\"60\" activated=\"1\"/></missions>");
    CMissionManager& missions = *game->getMissionManager();
    EXPECT_FALSE(missions.hasMission("old")) << "the document replaces every mission";
    ASSERT_TRUE(missions.hasMission("hold_the_ford"));
    // Taken only after the document was read, since reading it replaces the missions; the clock
    // values below change this mission in place.
    CMission& mission = *missions.getMission("hold_the_ford");
    EXPECT_EQ(mission.get_remaining_time(), 60);

    state.onMissionValue("hold_the_ford", 12);
    EXPECT_EQ(mission.get_remaining_time(), 48) << "12 of the 60 seconds have run on the server";
    state.onMissionValue("hold_the_ford", 0);
    EXPECT_EQ(mission.get_remaining_time(), 60) << "the clock may also go back";

    CWarningRecorder warnings;
    state.onMissionValue("burn_the_bridge", 3);
    EXPECT_TRUE(warnings.any("burn_the_bridge"));
    EXPECT_FALSE(missions.hasMission("burn_the_bridge")) << "an unknown name adds no mission";

    // The clock as it arrives from the server, then a clock cut short whose
    // name claims more bytes than came.
    CNetSession& session = *game->getSession();
    session.loopBack(true);
    session.beginMessage(0x49);
    session.writeString("hold_the_ford");
    session.writeInt(20);
    session.beginMessage(0x49);
    // Written by hand in place of writeString: a length of 1000 followed by just four letters.
    session.writeInt(1000);
    session.write("hold", 4);
    session.loopBack(false);
    // Both messages wait in one buffer, but only the complete one is counted. Its 20 seconds leave
    // 60 - 20 = 40.
    EXPECT_EQ(state.processNetworkMessages(0), 1);
    EXPECT_EQ(mission.get_remaining_time(), 40);
    EXPECT_TRUE(warnings.any("cut short"));
    EXPECT_TRUE(session.getIncoming().empty()) << "the broken rest is dropped";
}

// A joining machine reads a mission partway through its limit; the server's
// clock of it counts from the limit's start.
TEST_F(StateMissionsTest, AMissionReadPartwayTakesTheServersClockOfItsWholeLimit)
{
    now = 10.0f;
    state.onMissionsStatus("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\" "
                           "remaining_time=\"50\" activated=\"1\"/></missions>");
    CMission& mission = *game->getMissionManager()->getMission("hold_the_ford");
    EXPECT_EQ(mission.get_remaining_time(), 50);
    // The server's value replaces the 10 seconds already run and is not added to them: 60 - 11 =
    // 49, where counting from the remaining 50 would give 39.
    state.onMissionValue("hold_the_ford", 11);
    EXPECT_EQ(mission.get_remaining_time(), 49) << "11 of the 60 seconds have run on the server";
}

// Seconds beyond any mission's would overflow the clock's arithmetic.
TEST_F(StateMissionsTest, ClocksAndLimitsBeyondAnyMissionAreRefused)
{
    now = 10.0f;
    CWarningRecorder warnings;
    // The time already run is the limit less the remaining time, 60 - 2147483647 = -2147483587,
    // and that is the number the warning names.
    state.onMissionsStatus("<missions><timeout name=\"hold_the_ford\" time_to_complete=\"60\" "
                           "remaining_time=\"2147483647\" activated=\"1\"/></missions>");
    CMission& mission = *game->getMissionManager()->getMission("hold_the_ford");
    EXPECT_EQ(mission.get_remaining_time(), 60) << "the mission's own limit instead";
    EXPECT_EQ(warnings.all().size(), 1u);
    // Read as the whole limit with that much already run.
    EXPECT_TRUE(warnings.any("CMission: mission 'hold_the_ford' refuses a clock of -2147483587 s"));
    // The lowest int is written as a difference because 2147483648 alone does not fit an int. The
    // last value shows that a clock is refused well before the limits of the type.
    for (const int clock : {-2147483647 - 1, 2147483647, -1000001}) {
        // Cleared for each value, so that the count of one below belongs to this clock alone.
        warnings.clear();
        state.onMissionValue("hold_the_ford", clock);
        EXPECT_EQ(mission.get_remaining_time(), 60) << clock;
        EXPECT_EQ(warnings.all().size(), 1u) << clock;
        EXPECT_TRUE(warnings.any("refuses a clock of " + std::to_string(clock) + " s")) << clock;
    }
}

TEST_F(StateMissionsTest, TheMissionsBlobArrivesInChunksAndReplacesTheMissions)
{
    std::string document = "<missions>";
    // Forty entries make a document of 2531 bytes, which goes out as 1024 + 1024 + 483.
    for (int i = 0; i < 40; ++i)
        document += "<timeout name=\"watch_" + std::to_string(i) + "\" hint_message=\"Keep the ford watched\"/>";
    document += "</missions>";
    ASSERT_GT(document.size(), 2u * CNetSession::kBlobChunkSize) << "three chunks, sent as they are";
    readMissions("<missions><timeout name=\"old\"/></missions>");
    CNetSession& session = *game->getSession();
    session.loopBack(true);
    session.sendBlob(0x48, -1, VBytes(document));
    session.loopBack(false);
    // Each chunk counts as one message, and the missions are replaced from the joined text.
    EXPECT_EQ(state.processNetworkMessages(0), 3);
    CMissionManager& missions = *game->getMissionManager();
    EXPECT_FALSE(missions.hasMission("old"));
    EXPECT_EQ(missions.getMissionNames().size(), 40u);

    // What a second on the server sends, compressed, reads back alike.
    missions.getMission("watch_7")->set_active(true);
    session.loopBack(true);
    state.onSecondElapsed(3.0f);
    session.loopBack(false);
    // The missions are overwritten after the send and before the receive, so the forty found below
    // can only come from the blob.
    readMissions("<missions><timeout name=\"old\"/></missions>");
    std::vector<uint8_t>& incoming = session.getIncoming();
    ASSERT_EQ(incoming.at(0), 0x44);
    // Cuts off the time message, so that the blob is all that is left to process and the count is
    // 1.
    incoming.erase(incoming.begin(), incoming.begin() + 5);
    EXPECT_EQ(state.processNetworkMessages(0), 1);
    EXPECT_EQ(missions.getMissionNames().size(), 40u);
    EXPECT_TRUE(missions.getMission("watch_7")->is_active());

    // A chunk larger than the blob it claims to belong to is dropped.
    CWarningRecorder warnings;
    session.loopBack(true);
    session.beginMessage(0x48);
    // User -1, a total of 10, a size of 20 and offset 0. All 20 payload bytes do follow, so the
    // message itself is whole and only the mismatch of size and total gets it refused.
    for (int32_t field : {-1, 10, 20, 0})
        session.writeInt(field);
    session.write(document.data(), 20);
    session.loopBack(false);
    EXPECT_EQ(state.processNetworkMessages(0), 1);
    EXPECT_TRUE(warnings.any("does not fit"));
    EXPECT_EQ(missions.getMissionNames().size(), 40u);
}

// The texts are static because the handler is a plain function and is registered here without a
// context pointer. They outlive a test, so a test empties them before it counts.
std::vector<std::string>& userInfos()
{
    static std::vector<std::string> texts;
    return texts;
}

void recordUserInfo(const char* text, void*)
{
    userInfos().push_back(text);
}

TEST_F(StateMissionsTest, TheLevelDescriptionComesFromTheIndexAndDecidesWhetherJoinsAreAnnounced)
{
    DataScratchFolder campaign("test_campaign_level");
    campaign.write("index.xml", "<level_description title=\"Ashen Ford\" campaign=\"Tarnwick\" chapter=\"2\" "
                                "max_players=\"1\"/>");
    DataScratchFolder skirmish("test_skirmish_level");
    TNetPlayer player;
    player.userId = 4;
    player.name = "Aldric";
    game->getSession()->addPlayer(player);
    setUserInfoHandler(&recordUserInfo, nullptr);
    userInfos().clear();

    EXPECT_EQ(game->getLevelChapter(), -1) << "no level yet";
    game->readLevelDescription(campaign.path);
    // The reference is kept across the second read below: the game refills this same description,
    // and the later checks look at it through the same name.
    const CLevelDescription& current = *game->getCurrentLevelDescription();
    EXPECT_EQ(current.title, "Ashen Ford");
    EXPECT_EQ(current.getLevelName(), campaign.path);
    EXPECT_EQ(game->getLevelChapter(), 2);
    EXPECT_EQ(game->getNetManager()->getLevels().size(), 1u) << "the catalogue holds the level alone";
    state.onPlayerJoins(4, false);
    EXPECT_TRUE(userInfos().empty()) << "a campaign announces nobody";
    // The announcement alone is left out in a campaign; the player is still marked as playing.
    EXPECT_TRUE(game->getSession()->getPlayer(4)->playing);

    // A folder without index.xml keeps nothing of the level before.
    game->readLevelDescription(skirmish.path);
    EXPECT_EQ(current.title, "");
    EXPECT_EQ(current.getLevelName(), skirmish.path);
    EXPECT_EQ(game->getLevelChapter(), -1);
    state.onPlayerJoins(4, false);
    // Comparing the whole list also shows that the earlier join in the campaign added nothing to
    // it.
    EXPECT_EQ(userInfos(), std::vector<std::string>{"Player Aldric start to play now"});
    // Unregistered at the end so that messages of later tests do not reach this recorder.
    setUserInfoHandler(nullptr, nullptr);
}

} // namespace
