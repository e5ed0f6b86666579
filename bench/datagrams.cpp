// A burst of datagrams at a hosting game's port: the demo level served for
// two players on 127.0.0.1 (a port the system picks), a client joined as the
// tests join it, and then 800 datagrams of 0 to 9,000 bytes of random bytes
// sent at once: 500 from strangers' ports (50 sockets, 10 each) and 300 from
// the joined player's own datagram socket (of its largest datagram at most).
// The host's frames then run on while the client reads what it is sent.
// Figures, in milliseconds of the host's main thread's processor time (the
// frame's wall time on a loaded machine mostly measures the others): the
// longest frame, the first frame after the burst and the mean frame over the
// frames after it, against the same frames without a burst (size 0), and
// the frames until nothing waits for the host to read.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "game/states/StartServerState.h"
#include "harness/AppHarness.h"
#include "net/CommUDPChannel.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

constexpr const char* kDemoFolder = "data/Levels/demo/";
constexpr double kFrame = 1.0 / 30.0;
constexpr int kStrangerSockets = 50;
constexpr int kDatagramsPerStranger = 10;
constexpr int kPlayerDatagrams = 300;
constexpr int kLargestDatagram = 9000;
// The frames measured after the burst.
constexpr int kMeasuredFrames = 120;

CAppHarness& harness()
{
    static CAppHarness running;
    return running;
}

bool isPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return 1e3 * double(now.tv_sec) + 1e-6 * double(now.tv_nsec);
}

// A server that tells whether anything waits for it to read.
class CBurstServer : public CNetServer {
public:
    using CNetServer::CNetServer;
    bool somethingWaits() { return canReceive(); }
};

// The demo level served for two players, with its client; without a
// server when the level does not play or the client could not join.
struct TServedDemo {
    CBurstServer* server = nullptr;
    std::unique_ptr<CNetClient> client;
};

TServedDemo& servedDemo()
{
    static TServedDemo demo;
    static bool started = false;
    if (started)
        return demo;
    started = true;
    if (!harness().start())
        return demo;
    harness().setFrameStep(kFrame);
    constexpr int kMaxLoadFrames = 600;
    CGame* game = CGame::instance();
    game->runScript("reload_core_lib()");
    auto* server =
        new CBurstServer(0, CStartServerState::makeServerInfo(kDemoFolder, 2, "skirmish"), "host", "127.0.0.1");
    game->requestLevelChange([game, server] {
        game->setSession(server);
        game->getStateStack().push(CPlayingState::create(kDemoFolder, ""));
    });
    for (int frame = 0; frame < kMaxLoadFrames && !isPlaying(); ++frame)
        harness().runFrames(1);
    if (!isPlaying() || !server->isValid())
        return demo;
    auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                               [] { harness().runFrames(1); });
    std::string status;
    if (!client->isValid() || !CGameStatusTransfer::request(*client, *client->getServerStream(), status))
        return demo;
    demo.server = server;
    demo.client = std::move(client);
    return demo;
}

void drainClient(CNetClient& client)
{
    for (int round = 0; round < 64; ++round) {
        client.pollNetwork(false);
        if (client.getIncoming().empty())
            break;
        client.getIncoming().clear();
        CNetSession::TReceivedBlock block;
        while (client.takeReceivedBlock(block)) {
        }
    }
}

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint8_t& value : bytes)
        value = uint8_t(byte(random));
    return bytes;
}

void sendBurst(TServedDemo& demo, std::mt19937& random)
{
    const int port = demo.server->getPort();
    std::uniform_int_distribution<size_t> strangerSize(0, kLargestDatagram);
    std::vector<std::unique_ptr<CUDPClientSocket>> strangers;
    for (int i = 0; i < kStrangerSockets; ++i) {
        strangers.push_back(std::make_unique<CUDPClientSocket>());
        strangers.back()->connectTo("127.0.0.1", port);
    }
    // The player's datagrams are his session's own blocks: a length word and
    // random bytes read as messages.
    CNetClient& client = *demo.client;
    const size_t playerLargest = size_t(client.getUdpBufferSize()) - 4;
    std::uniform_int_distribution<size_t> playerSize(1, playerLargest);
    const int previous = client.selectChannel(CNetSession::kDatagramChannel);
    int strangerSent = 0;
    int playerSent = 0;
    // Interleaved, as the burst came.
    while (strangerSent < kStrangerSockets * kDatagramsPerStranger || playerSent < kPlayerDatagrams) {
        if (strangerSent < kStrangerSockets * kDatagramsPerStranger) {
            const std::vector<uint8_t> bytes = randomBytes(random, strangerSize(random));
            strangers[size_t(strangerSent % kStrangerSockets)]->write(bytes.data(), bytes.size());
            ++strangerSent;
        }
        if (playerSent < kPlayerDatagrams && strangerSent % 5 != 0) {
            const std::vector<uint8_t> bytes = randomBytes(random, playerSize(random));
            client.beginMessage(bytes[0]);
            client.write(bytes.data() + 1, bytes.size() - 1);
            client.flush();
            ++playerSent;
        }
    }
    client.selectChannel(previous);
}

// arg: the datagrams of the burst (0: none, the frames alone).
void datagramBurst(benchmark::State& state)
{
    TServedDemo& demo = servedDemo();
    if (!demo.server) {
        state.SkipWithError("the demo level does not play served, or the client could not join");
        return;
    }
    std::mt19937 random(7);
    double longest = 0.0;
    double first = 0.0;
    double total = 0.0;
    int frames = 0;
    int framesToEmpty = -1;
    for (auto _ : state) {
        if (state.range(0) > 0)
            sendBurst(demo, random);
        for (int frame = 0; frame < kMeasuredFrames && isPlaying(); ++frame) {
            const double before = threadMilliseconds();
            harness().runFrames(1);
            const double milliseconds = threadMilliseconds() - before;
            longest = std::max(longest, milliseconds);
            if (frame == 0)
                first = std::max(first, milliseconds);
            total += milliseconds;
            ++frames;
            drainClient(*demo.client);
            if (framesToEmpty < 0 && !demo.server->somethingWaits())
                framesToEmpty = frame + 1;
        }
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["first_frame_ms"] = first;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0.0;
    state.counters["frames_until_nothing_waits"] = framesToEmpty;
    const TNetPlayer* guest = demo.server->getPlayer(demo.client->getOwnUserId());
    state.counters["client_kept"] = guest && guest->channel != nullptr;
}

} // namespace

BENCHMARK(datagramBurst)->ArgName("datagrams")->Arg(0)->Arg(800)->Unit(benchmark::kMillisecond)->Iterations(3);
