// Two copies of the game, each the real program in a game folder of its own
// as two players have them, on their own harness clocks. One hosts the demo
// from the title screen; the other joins it from the server list, plays,
// leaves to the title and joins again by address once the battle is under
// way. The first join comes in the battle's first seconds, and the two play
// on together past its opening volley. The host then leaves, plays the campaign's first chapter and hosts
// the demo again, and the other, back at the Join screen, joins a third
// time. No copy shows a box on the way: each writes every box it would show
// to the velmora.log of its folder, which stays empty. Neither folder's
// shipped data changes; only saved games, the configuration, logs and the
// checksum caches (crc.xml) are the game's to write.
//
// The copies talk over a socket pair, text lines: the host's port, the
// joining copy's "playing" and "left", the host's "join again". Each waits
// for the other's line, polled once a frame.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrontEndDriver.h"
#include "PeerProcess.h"
#include "common/SourceDir.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "net/NetManager.h"
#include "net/NetServer.h"
#include "net/NetSession.h"
#include "support/test_file_support.h"
#include "ui/Listbox.h"

// Named: the test programs are built in unity files, beside the other
// two-copy tests' names.
namespace joining_again {

namespace fs = std::filesystem;

constexpr char kPeerVariable[] = "VELMORA_JOINING_AGAIN_PEER";
constexpr char kHostCase[] = "JoiningAgainPeer.HostsTheDemoTwiceWithTheCampaignBetween";
constexpr char kGuestCase[] = "JoiningAgainPeer.JoinsLeavesAndJoinsAgain";
// A copy that loads a level or waits for the other runs at most this many
// frames; the other answers within a few hundred.
constexpr int kMaxWaitFrames = 6000;
// Frames a copy plays before it moves on.
constexpr int kPlayFrames = 60;
// From the twelfth second the demo's lines advance: past this the battle is
// under way.
constexpr float kBattleUnderWaySeconds = 20.0f;
// The first join comes as soon as the host is ready: until the other copy
// plays, the host's clock creeps, so that however long the join takes him,
// he comes into the battle's first seconds, before the boulder lands...
constexpr double kCreepingFrameStep = 1.0 / 6000.0;
constexpr float kBoulderLandsSeconds = 5.0f;
// ...and both copies play on together past the volley, whose fallen fill
// the rings of dust as the boulder's burst comes.
constexpr float kPastTheVolleySeconds = 12.0f;
// The host runs the battle on to that second in longer frames.
constexpr double kFastFrameStep = 0.1;
constexpr double kFrameStep = 1.0 / 60.0;

// A game folder of its own: the test program (linked, or copied where no
// link can be made) and the shipped data. The program makes its own folder
// the working folder and finds the data there.
struct TGameFolder {
    explicit TGameFolder(const fs::path& folder) : path(folder)
    {
        fs::create_directories(path);
        const fs::path self = fs::read_symlink("/proc/self/exe");
        program = path / self.filename();
        std::error_code error;
        fs::create_hard_link(self, program, error);
        if (error)
            fs::copy_file(self, program);
        fs::copy(sourceDir() + "/data", path / "data", fs::copy_options::recursive);
    }

    // What a player's game writes of its own: saved games, the
    // configuration, and the checksum caches of the folders it registers.
    static bool isPlayersOwn(const std::string& relative)
    {
        const bool shipped = fs::exists(fs::path(sourceDir()) / relative);
        return relative.rfind("data/SavedGames/", 0) == 0 || relative == "data/config.xml" ||
               (!shipped && fs::path(relative).filename() == "crc.xml");
    }

    // The shipped data files the game changed, added or took away.
    std::vector<std::string> changedShippedFiles() const
    {
        std::vector<std::string> changed;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path / "data")) {
            const std::string relative = fs::relative(entry.path(), path).generic_string();
            if (!entry.is_regular_file() || isPlayersOwn(relative))
                continue;
            const fs::path shipped = fs::path(sourceDir()) / relative;
            if (!fs::exists(shipped) || readFileText(shipped) != readFileText(entry.path()))
                changed.push_back(relative);
        }
        const fs::path shippedData = fs::path(sourceDir()) / "data";
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shippedData)) {
            const std::string relative = "data/" + fs::relative(entry.path(), shippedData).generic_string();
            if (entry.is_regular_file() && !fs::exists(path / relative))
                changed.push_back(relative + " (gone)");
        }
        return changed;
    }

    // Every box the copy would have shown: its log's entries but the notes,
    // which the game writes there without a box.
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> shown;
        std::istringstream log(readFileText(path / "velmora.log"));
        const std::string note = "[" + std::string(kLogOnlyCaption) + "] ";
        for (std::string line; std::getline(log, line);)
            if (line.rfind('[', 0) == 0 && line.rfind(note, 0) != 0)
                shown.push_back(line);
        return shown;
    }

    fs::path path;
    fs::path program;
};

// One copy's game and its link to the other.
class CJoiningCopy : protected CFrontEndDriver {
public:
    explicit CJoiningCopy(int linkFd) : link(std::make_unique<CPeerLink>(linkFd)) {}
    ~CJoiningCopy()
    {
        if (started)
            harness.close();
    }
    CJoiningCopy(const CJoiningCopy&) = delete;
    CJoiningCopy& operator=(const CJoiningCopy&) = delete;

    void host();
    void join();

private:
    void startAtTitle()
    {
        ASSERT_TRUE(started = harness.startAtTitle());
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 60)) << "top state " << topName();
    }

    // Runs frames until the other copy sends its next line, which must be
    // `expected` (a prefix of it, for lines that carry a value).
    void expectLine(const std::string& expected, std::string& line)
    {
        ASSERT_TRUE(runUntil([this, &line] { return link->poll(line) || link->isClosed(); }, kMaxWaitFrames) &&
                    !link->isClosed())
            << "the other copy said nothing; waiting for " << expected;
        ASSERT_EQ(line.rfind(expected, 0), 0u) << line;
    }

    void expectLine(const std::string& expected)
    {
        std::string line;
        expectLine(expected, line);
    }

    void playAWhile()
    {
        harness.pushKey(SDL_SCANCODE_W, true);
        harness.runFrames(kPlayFrames);
        harness.pushKey(SDL_SCANCODE_W, false);
        harness.runFrames(2);
    }

    void leaveToTitle()
    {
        press(SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(screenName(), "game_options") << "top state " << topName();
        click("leave");
        click("leave_yes");
        ASSERT_TRUE(runUntil([] { return screenName() == "title"; }, 120)) << "top state " << topName();
    }

    // From the title's host menu; the other copy learns the port.
    void hostTheDemo()
    {
        click("multiplayer");
        click("host");
        ASSERT_EQ(screenName(), "host_game");
        click("host");
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
        EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/demo/");
        auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(link->send("port " + std::to_string(server->getPort())));
    }

    void playTheCampaign()
    {
        click("campaign");
        ASSERT_TRUE(runUntil([] { return topName() == "WaitEventState"; }, kMaxLoadFrames)) << "top state " << topName();
        EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/ford_of_ashes/");
        press(SDL_SCANCODE_SPACE);
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName();
        harness.runFrames(kPlayFrames);
    }

    // The host's server, at the port it told, is the one the join screen
    // looks for on the loopback address.
    void lookForTheHost()
    {
        std::string line;
        ASSERT_NO_FATAL_FAILURE(expectLine("port ", line));
        CNetManager& manager = *CGame::instance()->getNetManager();
        manager.lanBroadcastAddress = "127.0.0.1";
        manager.setPort(std::atoi(line.c_str() + 5));
    }

    void joinFromTheList()
    {
        ASSERT_EQ(screenName(), "join_game");
        ASSERT_TRUE(runUntil([] { return rowTexts("server_list").size() == 2; }, 600)) << "the host is listed";
        auto* list = dynamic_cast<UI::CListbox*>(UI::getCurrentScreen()->get_control("server_list"));
        ASSERT_NE(list, nullptr);
        click(*list->getChildren()[0]);
        ASSERT_NO_FATAL_FAILURE(joinChosenServer());
    }

    void joinByAddress()
    {
        ASSERT_EQ(screenName(), "join_game");
        UI::getCurrentScreen()->get_control("server_address")->send_msg("127.0.0.1");
        ASSERT_NO_FATAL_FAILURE(joinChosenServer());
    }

    void joinChosenServer()
    {
        click("join");
        ASSERT_TRUE(runUntilPlaying()) << "top state " << topName() << "; "
                                       << CGame::instance()->getNetManager()->getLastError();
        ASSERT_TRUE(CGame::instance()->getSession()->isClient());
        joinedAt = CEngine::instance()->getRenderContext()->gameTime;
        playAWhile();
        ASSERT_TRUE(link->send("playing"));
    }

    std::unique_ptr<CPeerLink> link;
    bool started = false;
    // The game time at which this copy last came into the battle.
    float joinedAt = 0.0f;
};

void CJoiningCopy::host()
{
    ASSERT_NO_FATAL_FAILURE(startAtTitle());
    ASSERT_NO_FATAL_FAILURE(hostTheDemo());
    harness.setFrameStep(kCreepingFrameStep);
    ASSERT_NO_FATAL_FAILURE(expectLine("playing"));
    harness.setFrameStep(kFrameStep);
    ASSERT_TRUE(runUntil(
        [] { return CEngine::instance()->getRenderContext()->gameTime >= kPastTheVolleySeconds; }, kMaxWaitFrames));
    ASSERT_TRUE(link->send("past the volley"));
    ASSERT_NO_FATAL_FAILURE(expectLine("left"));
    // The battle goes on until the other copy joins it again.
    harness.setFrameStep(kFastFrameStep);
    ASSERT_TRUE(runUntil(
        [] { return CEngine::instance()->getRenderContext()->gameTime >= kBattleUnderWaySeconds; }, kMaxWaitFrames));
    harness.setFrameStep(kFrameStep);
    ASSERT_TRUE(link->send("join again"));
    ASSERT_NO_FATAL_FAILURE(expectLine("playing"));

    ASSERT_NO_FATAL_FAILURE(leaveToTitle());
    ASSERT_NO_FATAL_FAILURE(playTheCampaign());
    ASSERT_NO_FATAL_FAILURE(leaveToTitle());
    ASSERT_NO_FATAL_FAILURE(hostTheDemo());
    ASSERT_NO_FATAL_FAILURE(expectLine("playing"));
    // The other copy leaves and closes the link.
    std::string line;
    runUntil([this, &line] { return link->poll(line) || link->isClosed(); }, kMaxWaitFrames);
    EXPECT_TRUE(link->isClosed()) << "unexpected line from the other copy: " << line;
}

void CJoiningCopy::join()
{
    ASSERT_NO_FATAL_FAILURE(startAtTitle());
    ASSERT_NO_FATAL_FAILURE(lookForTheHost());
    click("multiplayer");
    click("join");
    ASSERT_NO_FATAL_FAILURE(joinFromTheList());
    EXPECT_LT(joinedAt, kBoulderLandsSeconds) << "he joined in the battle's first seconds";
    ASSERT_TRUE(runUntil(
        [] { return CEngine::instance()->getRenderContext()->gameTime >= kPastTheVolleySeconds; }, kMaxWaitFrames));
    ASSERT_NO_FATAL_FAILURE(expectLine("past the volley"));
    ASSERT_NO_FATAL_FAILURE(leaveToTitle());
    ASSERT_TRUE(link->send("left"));

    ASSERT_NO_FATAL_FAILURE(expectLine("join again"));
    click("multiplayer");
    click("join");
    ASSERT_NO_FATAL_FAILURE(joinByAddress());
    // He came into the battle as it stands on the host, leading a raider.
    EXPECT_GE(CEngine::instance()->getRenderContext()->gameTime, kBattleUnderWaySeconds);
    const CUnitInstance* led = CGame::instance()->getPlayerUnit();
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->getSquadron()->get_name().rfind("raider_", 0), 0u) << led->getSquadron()->get_name();

    // The host leaves: this copy is back at the Join screen.
    ASSERT_TRUE(runUntil([] { return screenName() == "join_game"; }, kMaxWaitFrames))
        << "top state " << topName() << " screen " << screenName();
    ASSERT_NO_FATAL_FAILURE(lookForTheHost());
    ASSERT_NO_FATAL_FAILURE(joinFromTheList());
    ASSERT_NO_FATAL_FAILURE(leaveToTitle());
    link.reset();
}

// Starts a copy of this program in the folder, for one peer case, with its
// end of the socket pair; the other end stays out of it.
std::unique_ptr<CPeerProcess> startCopy(const TGameFolder& folder, const char* peerCase, int ownEnd, int otherEnd)
{
    ::fcntl(otherEnd, F_SETFD, FD_CLOEXEC);
    ::fcntl(ownEnd, F_SETFD, 0);
    return std::make_unique<CPeerProcess>(ownEnd, peerCase, kPeerVariable, folder.program.string());
}

TEST(JoiningAgain, APlayerJoinsLeavesAndJoinsAgainWithoutABoxOrAChangedFile)
{
    const fs::path root = fs::absolute("joining_again_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const TGameFolder hostFolder(root / "host");
    const TGameFolder guestFolder(root / "guest");
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::unique_ptr<CPeerProcess> host = startCopy(hostFolder, kHostCase, ends[0], ends[1]);
    std::unique_ptr<CPeerProcess> guest = startCopy(guestFolder, kGuestCase, ends[1], ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_TRUE(host->isStarted() && guest->isStarted());
    EXPECT_EQ(guest->waitForExit(), 0) << "the joining copy's checks (its output is above)";
    EXPECT_EQ(host->waitForExit(), 0) << "the hosting copy's checks (its output is above)";

    for (const TGameFolder* folder : {&hostFolder, &guestFolder}) {
        SCOPED_TRACE(folder->path.filename().string());
        EXPECT_EQ(folder->boxes(), std::vector<std::string>()) << readFileText(folder->path / "velmora.log");
        EXPECT_EQ(folder->changedShippedFiles(), std::vector<std::string>());
    }
    if (!::testing::Test::HasFailure())
        fs::remove_all(root);
}

// The copies, started by the case above.
TEST(JoiningAgainPeer, HostsTheDemoTwiceWithTheCampaignBetween)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the hosting copy of JoiningAgain, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CJoiningCopy(std::atoi(peerFd)).host();
}

TEST(JoiningAgainPeer, JoinsLeavesAndJoinsAgain)
{
    const char* peerFd = std::getenv(kPeerVariable);
    if (!peerFd)
        GTEST_SKIP() << "the joining copy of JoiningAgain, started by it";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CJoiningCopy(std::atoi(peerFd)).join();
}

} // namespace joining_again
