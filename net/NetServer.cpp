/*
 * Runs the hosting side of a game: it listens on one port number for streams and datagrams, admits
 * players through a stepwise handshake and moves blocks between them and the game.
 * acceptConnection does a poll's upkeep: it resets the budgets, sends queued bytes, removes broken
 * connections and advances the joins. receive gathers the players' blocks, and sendBuffer spreads
 * the game's own. Connections found broken while sending or receiving are only noted in
 * brokenChannels and removed later, so that no loop over the players or channels loses an entry
 * under it.
 */
#include "net/NetServer.h"

#include <algorithm>
#include <random>

#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/Game.h"
#include "net/ConnectionBuffers.h"
#include "net/DataFileSync.h"
#include "net/LanQuery.h"
#include "net/NetManager.h"
#include "net/WireBytes.h"

namespace {

constexpr uint8_t kPlayerListMessage = 0x41;
constexpr uint8_t kPlayerLeavesMessage = 0x42;
constexpr uint8_t kResynchroniseMessage = 0x4B;
constexpr uint8_t kGamePausedMessage = 0x90;
constexpr uint8_t kGameResumedMessage = 0x91;
// Datagrams read while a level loads, when nothing else reads them.
constexpr size_t kDatagramScratchSize = 8192;

std::string describe(const TSocketAddress& address)
{
    return addressToString(address) + ":" + std::to_string(address.port);
}

int compressThreshold()
{
    const CGame* game = CGame::instance();
    return game ? game->getOptions().compressThresholdData : TGameOptions().compressThresholdData;
}

} // namespace

// A connection on its way through the handshake.
struct CNetServer::TJoining {
    enum EStep { REQUEST, PROBE, PROBE_COUNT };

    // Null once the join was dropped or the player admitted, and acceptConnection erases such
    // entries. Check it after any call that may end the join.
    std::unique_ptr<CClientSocket> connection;
    EStep step = REQUEST;
    // Set anew on entering each step, so a slow first step takes nothing from the next one's time.
    double deadline = 0.0;
    // What has come of the request or of the count so far.
    std::vector<uint8_t> received;
    TJoinRequest request;
    int32_t token = 0;
    TSocketAddress udpAddress;
    // What the connection did not take at once; it goes on with the player's
    // buffers once he is admitted.
    CConnectionBuffers sent;

    // Closes the connection after the logged reason; the join is over.
    void drop() { connection.reset(); }
    // Writes without waiting for the peer; false when the connection failed.
    bool send(const void* bytes, size_t count) { return sent.write(connection->getSocket(), bytes, count) >= 0; }
    // Takes what waits of `size` bytes; false when the connection closed.
    bool collect(size_t size)
    {
        uint8_t bytes[TJoinRequest::kSize];
        // `size` may not exceed the local buffer. Only the missing bytes are read: with 3 of 4
        // received, wanted is 1, so anything the peer sent beyond stays in the socket for the next
        // step.
        const size_t wanted = size - received.size();
        const int got = connection->readAvailable(bytes, wanted);
        if (got < 0)
            return false;
        received.insert(received.end(), bytes, bytes + got);
        return true;
    }
};

// A player's file requests not answered yet, and what he was answered in
// this poll.
struct CNetServer::TFileRequests {
    struct TRequest {
        int32_t header[4];
        std::string path;
    };
    std::deque<TRequest> waiting;
    int32_t answeredBytes = 0;
    bool warned = false;
};

CNetServer::CNetServer(int port, const TServerInfo& info, const std::string& userName, const std::string& bindAddress)
    : compression(kCompressionSize), port(port), userName(userName)
{
    serverInfo = info;
    // With port 0 the system picks the datagram port, and the same number may
    // already be taken for streams (by any connection's own end): pick again.
    const int attempts = port == 0 ? kPortPicks : 1;
    // `port` here is the parameter, which hides the member that openSockets writes. It stays 0
    // through the loop: if the system gives 50000 for datagrams and the stream bind fails, the
    // next attempt asks for 0 again and not for 50000.
    for (int attempt = 0; attempt < attempts && !connected; ++attempt)
        connected = openSockets(port, bindAddress);
    if (!connected) {
        // A port another program holds is the player's to free: he is told so.
        const bool inUse = (udpSocket && udpSocket->isAddressInUse()) || (listener && listener->isAddressInUse());
        // Reset only after the sockets were asked for the reason. A null udpSocket then makes
        // canReceive answer false and acceptConnection stop after its upkeep.
        udpSocket.reset();
        listener.reset();
        errorText = inUse ? CNetManager::kPortInUse : CNetManager::kCannotStartServer;
    }
    // The server's own player takes the first id and has no channel, which keeps him out of the
    // loops that send to all.
    ownUserId = addPlayer(userName, TSocketAddress(), nullptr);
    markPlayersChanged();
}

bool CNetServer::openSockets(int wantedPort, const std::string& bindAddress)
{
    udpSocket = std::make_unique<CServerUDPSocket>();
    listener = std::make_unique<CServerSocket>();
    udpSocket->setBindAddress(bindAddress);
    listener->setBindAddress(bindAddress);
    if (!udpSocket->bindPort(wantedPort))
        return false;
    // The datagram port is bound first, as it settles the number when the system chooses; the
    // listener must then take that same number, or the whole attempt fails.
    port = wantedPort == 0 ? udpSocket->getLocalPort() : wantedPort;
    return listener->bindPort(port);
}

// Starts as connected with no sockets, for a session without remote peers; acceptConnection and
// canReceive both test udpSocket for null.
CNetServer::CNetServer(const TServerInfo& info, const std::string& userName)
    : compression(kCompressionSize), connected(true), userName(userName)
{
    serverInfo = info;
    ownUserId = addPlayer(userName, TSocketAddress(), nullptr);
    markPlayersChanged();
}

CNetServer::~CNetServer() = default;

void CNetServer::installDirector(CUnitInstance* unit, int directorKind)
{
    installServerDirector(unit, directorKind);
}

int CNetServer::addPlayer(const std::string& name, const TSocketAddress& udpAddress, CClientSocket* channel)
{
    TNetPlayer player;
    player.userId = nextUserId++;
    player.tagId = player.userId;
    // Leaves room for the NUL in the wire record: "AlphaBravoCharlie" is kept as
    // "AlphaBravoCharl", 15 characters.
    player.name = name.substr(0, TNetPlayer::kNameSize - 1);
    player.joinTime = float(getTimeSeconds());
    // The peers' time limit runs from the join, whatever he does next.
    player.lastHeardTime = player.joinTime;
    // A new player starts as LOADING, and the loops that send to all skip him until he is PLAYING;
    // sendToPlayer still reaches him.
    player.state = TNetPlayer::LOADING;
    player.channel = channel;
    player.udpAddress = udpAddress;
    players.push_back(player);
    markPlayersChanged();
    logUserInfo("Player %s has connected", player.name.c_str());
    return player.userId;
}

void CNetServer::onPlayerJoined(int userId)
{
    CNetSession::onPlayerJoined(userId);
    TNetPlayer* player = getPlayer(userId);
    if (!player)
        return;
    player->lastHeardTime = float(getTimeSeconds());
    broadcastPlayerList();
}

void CNetServer::forceReload(int userId)
{
    TNetPlayer* player = getPlayer(userId);
    if (!player || userId == ownUserId)
        return;
    // Every machine hears the order; only the named one loads again.
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kResynchroniseMessage);
    writeInt(userId);
    flush();
    selectChannel(previous);
    // This must follow the flush: sendTCPToAll skips players who are not PLAYING, so setting it
    // earlier would keep the order from the very player it names.
    player->state = TNetPlayer::LOADING;
    broadcastPlayerList();
}

void CNetServer::sendPauseMessage(uint8_t kind, int32_t value)
{
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kind);
    writeInt(value);
    selectChannel(previous);
}

void CNetServer::gamePaused()
{
    sendPauseMessage(kGamePausedMessage, 0);
}

void CNetServer::gameResumed()
{
    sendPauseMessage(kGameResumedMessage, 1);
    // Silence during the pause does not count against a player: checkTimeouts measures from here.
    heardFromEverybody();
}

void CNetServer::assignUnit(int userId, int unitId)
{
    if (!getPlayer(userId))
        return;
    CNetSession::assignUnit(userId, unitId);
    broadcastPlayerList();
}

void CNetServer::setPlayerSide(int userId, int side)
{
    const TNetPlayer* player = getPlayer(userId);
    // Being on that side already is not enough to skip: with side 1 and domination point 3, a call
    // for side 1 still goes through, and only a dpValue of -1 makes it a no-op.
    if (!player || (player->side == side && player->dpValue == -1))
        return;
    CNetSession::setPlayerSide(userId, side);
    broadcastPlayerList();
}

void CNetServer::setPlayerDominationPoint(int userId, int point)
{
    const TNetPlayer* player = getPlayer(userId);
    if (!player || player->dpValue == point)
        return;
    CNetSession::setPlayerDominationPoint(userId, point);
    broadcastPlayerList();
}

void CNetServer::broadcastPlayerList()
{
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kPlayerListMessage);
    writePlayerList();
    flush();
    markPlayersChanged();
    selectChannel(previous);
}

void CNetServer::sendToPlayer(int userId, const std::vector<uint8_t>& bytes)
{
    TNetPlayer* player = getPlayer(userId);
    if (player && player->channel && writeTo(player->channel, bytes.data(), bytes.size()) < 0)
        brokenChannels.push_back(player->channel);
}

void CNetServer::answerFileRequest(const int32_t header[4], const std::string& path)
{
    // header[0] is the id of the asking player. A request is queued even when it can be answered
    // at once, so that his requests are served in the order they came.
    TFileRequests& requests = fileRequests[header[0]];
    if (requests.waiting.size() >= kMaxWaitingFileRequests) {
        if (!requests.warned)
            logWarning("CNetServer: player %d asks for more than %u files at once: requests dropped", header[0],
                       unsigned(kMaxWaitingFileRequests));
        requests.warned = true;
        return;
    }
    requests.waiting.push_back({{header[0], header[1], header[2], header[3]}, path});
    answerWaitingRequests(header[0]);
}

void CNetServer::answerWaitingRequests(int userId)
{
    TFileRequests& requests = fileRequests[userId];
    // The first request of a poll is always answered; a size costs as much
    // as a small chunk.
    constexpr int32_t kLeastCost = 1024;
    while (!requests.waiting.empty() && requests.answeredBytes < kFileAnswerBytesPerPoll) {
        const TFileRequests::TRequest request = requests.waiting.front();
        requests.waiting.pop_front();
        // A request is charged by its header[2], held between 1024 and the poll's budget: 200 or a
        // negative number costs 1024, and a huge one uses up the budget of one poll and no more.
        requests.answeredBytes += std::clamp(request.header[2], kLeastCost, kFileAnswerBytesPerPoll);
        CNetSession::answerFileRequest(request.header, request.path);
    }
}

void CNetServer::answerWaitingRequests()
{
    // A fresh budget lets the requests left over from the last poll go on. Entries of players no
    // longer in the list are erased here, and erase gives the next iterator, so the loop advances
    // by itself only in the other case.
    for (auto entry = fileRequests.begin(); entry != fileRequests.end();) {
        entry->second.answeredBytes = 0;
        if (!getPlayer(entry->first)) {
            entry = fileRequests.erase(entry);
            continue;
        }
        answerWaitingRequests(entry->first);
        ++entry;
    }
}

bool CNetServer::takeStatusTurn(int userId)
{
    const double now = getTimeSeconds();
    TStatusTurn& turn = statusTurns[userId];
    // A refused request leaves answeredAt alone, so someone who asks without pause still gets an
    // answer each period: with a period of 2, answered at 10.0, he is refused at 11.5 and answered
    // at 12.0. A time of 0 means not answered yet.
    if (turn.answeredAt > 0.0 && now - turn.answeredAt < kStatusAnswerPeriod) {
        if (!turn.warned)
            logWarning("CNetServer: player %d asks for the game status again within %.0f second: not answered",
                       userId, kStatusAnswerPeriod);
        turn.warned = true;
        return false;
    }
    turn.answeredAt = now;
    return true;
}

void CNetServer::refuseBlockOf(int userId)
{
    TNetPlayer* player = getPlayer(userId);
    // Compared for equality, so the log line and the entry in brokenChannels made here come once,
    // at the very block that reaches the limit; further ones count past it. removePlayerChannel
    // erases the count.
    if (!player || !player->channel || ++refusedBlocks[userId] != kMaxRefusedBlocks)
        return;
    logNetwork("Player %s sent %d blocks that were refused: connection closed", player->name.c_str(),
               kMaxRefusedBlocks);
    brokenChannels.push_back(player->channel);
}

std::string CNetServer::getPlayerAddress(int userId) const
{
    for (const TNetPlayer& player : players)
        if (player.userId == userId && player.channel)
            return addressToString(player.channel->getPeerAddress());
    return std::string();
}

TNetPlayer* CNetServer::findPlayer(const CCommChannel* channel)
{
    // A null channel would match the first player without one, such as the server's own, so pass
    // only a real connection.
    auto found = std::find_if(players.begin(), players.end(),
                              [channel](const TNetPlayer& player) { return player.channel == channel; });
    return found == players.end() ? nullptr : &*found;
}

TNetPlayer* CNetServer::findPlayer(const TSocketAddress& udpAddress)
{
    // Players without a channel are passed over: the server's own has no datagram address, and one
    // who left must no longer be taken for the sender.
    auto found = std::find_if(players.begin(), players.end(), [&udpAddress](const TNetPlayer& player) {
        return player.channel && player.udpAddress.address == udpAddress.address &&
               player.udpAddress.port == udpAddress.port;
    });
    return found == players.end() ? nullptr : &*found;
}

void CNetServer::heardFrom(TNetPlayer& player)
{
    player.lastHeardTime = float(getTimeSeconds());
}

void CNetServer::heardFromEverybody()
{
    for (TNetPlayer& player : players)
        heardFrom(player);
}

// ---------------------------------------------------------------------------
// Sending

void CNetServer::sendBuffer(uint8_t* block, size_t length)
{
    // The first 4 bytes are the block's header and stay out of the compression. For a 3000-byte
    // block whose 2996 bytes shrink to 996, the new header holds the mark and 1000, and 1000 bytes
    // go out. A negative threshold counts as 0.
    if (getChannel() == kStreamChannel && length > size_t(std::max(compressThreshold(), 0))) {
        const int size = compressToBuffer(block + 4, int(length - 4), compression.data() + 4,
                                          int(compression.size() - 4));
        // What does not compress into the space leaves as it is.
        if (size > 0) {
            putWireInt(compression.data(), CCommChannel::kCompressedMark | uint32_t(4 + size));
            block = compression.data();
            length = 4 + size_t(size);
        }
    }
    if (getChannel() == kStreamChannel)
        sendTCPToAll(block, length);
    else
        sendUDPToAll(block, length);
    traceBlock(block, length, CSessionTrace::SENT);
}

void CNetServer::sendTCPToAll(const uint8_t* block, size_t length)
{
    for (const TNetPlayer& player : players) {
        if (player.state != TNetPlayer::PLAYING || !player.channel)
            continue;
        // A player who does not take his data leaves at the next poll.
        if (writeTo(player.channel, block, length) < 0)
            brokenChannels.push_back(player.channel);
        else
            countSent(1, int(length));
    }
}

void CNetServer::sendUDPToAll(const uint8_t* block, size_t length)
{
    for (const TNetPlayer& player : players) {
        if (player.state != TNetPlayer::PLAYING || !player.channel)
            continue;
        udpSocket->setDestination(player.udpAddress);
        if (udpSocket->write(block, length) == int(length))
            countSent(1, int(length));
    }
}

// ---------------------------------------------------------------------------
// Receiving

bool CNetServer::canReceive()
{
    // Partial blocks count as readable so that receive runs, and can time them out, though no byte
    // came in. As the tests stop at the first true one, receive calls selectToRead itself.
    return udpSocket && (udpSocket->canRead() || channels.selectToRead() || hasPartialBlocks());
}

bool CNetServer::hasPartialBlocks() const
{
    return std::any_of(buffers.begin(), buffers.end(),
                       [](const auto& entry) { return entry.second.hasPartialBlock(); });
}

int CNetServer::writeTo(CClientSocket* channel, const void* bytes, size_t count)
{
    return buffers[channel].write(channel->getSocket(), bytes, count);
}

int CNetServer::receive(uint8_t* destination, size_t space)
{
    // At most one player datagram goes in front, then up to one block per channel, packed end to
    // end in `destination`; each part is noted by markBlock so that its sender and length are
    // known.
    size_t total = size_t(readDatagrams(destination, std::min(space, getLargestBlock())));
    channels.selectToRead();
    for (size_t i = 0; i < channels.size(); ++i) {
        CClientSocket* channel = channels[i];
        const bool broken = std::find(brokenChannels.begin(), brokenChannels.end(), channel) != brokenChannels.end();
        // A block begun is looked at again, so that one never finished is
        // dropped on time.
        CConnectionBuffers& received = buffers[channel];
        if (broken || (!channels.isReady(channel) && !received.hasPartialBlock()))
            continue;
        // The rest waits for space.
        if (space - total < getLargestBlock())
            break;
        std::string refusal;
        const int length = received.takeBlock(
            [channel](void* bytes, size_t count) { return channel->readAvailable(bytes, count); }, destination + total,
            getLargestBlock(), refusal);
        TNetPlayer* player = findPlayer(channel);
        if (player && !refusal.empty())
            refuseUnreadableBlock(player->userId, "player " + player->name, refusal);
        // A refused block costs the player that block and not, at this point, the connection. Any
        // other negative length, or a channel with no player, ends the connection.
        if (length == CConnectionBuffers::kRefusedBlock && player)
            continue;
        if (length < 0 || !player) {
            brokenChannels.push_back(channel);
            continue;
        }
        if (length == 0)
            continue;
        markBlock(destination + total, player->userId, length);
        heardFrom(*player);
        countReceived(1, length);
        total += size_t(length);
    }
    if (total > 0)
        traceBlock(destination, total, CSessionTrace::RECEIVED);
    return int(total);
}

int CNetServer::readDatagrams(uint8_t* destination, size_t space)
{
    // What strangers send is read and dropped here, a read each, within the
    // poll's budget: it neither ends the poll, which would leave the
    // players' datagrams behind it a frame each, nor holds the frame.
    while (datagramsThisPoll < kMaxDatagramsPerPoll) {
        ++datagramsThisPoll;
        // 0 stands for a datagram dealt with or dropped, which lets the loop go on. A failed read
        // ends it and is given back as 0, because receive casts the result to size_t.
        const int length = readDatagram(destination, space, true);
        if (length != 0)
            return std::max(length, 0);
    }
    return 0;
}

int CNetServer::readDatagram(uint8_t* destination, size_t space, bool keep)
{
    const int length = udpSocket->readBlock(destination, space);
    if (length <= 0)
        return length;
    const TSocketAddress from = udpSocket->getPeerAddress();
    TJoinProbe probe;
    // Queries and probes are recognised before the sender is looked up, as they may come from
    // addresses that belong to no player yet.
    if (isLanQuery(destination, length)) {
        uint8_t answer[TServerInfo::kSize];
        serverInfo.write(answer);
        udpSocket->write(answer, sizeof answer);
    } else if (TJoinProbe::read(destination, size_t(length), probe)) {
        takeProbe(probe, from);
    } else if (TNetPlayer* player = findPlayer(from); keep && player && length >= 4) {
        // Only the players' own datagrams are read; anything else is dropped.
        // A block is noted only when its bytes stay: a note without its bytes
        // would credit every later block with the wrong sender and length.
        // Anybody can send a datagram from a player's address: only his
        // stream says he is still there.
        markBlock(destination, player->userId, length, true);
        countReceived(1, length);
        return length;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Joining and leaving

void CNetServer::acceptConnection(bool readDatagramFirst)
{
    datagramsThisPoll = 0;
    answerWaitingRequests();
    // Sending comes before dropping, so that a connection which fails here is removed in the same
    // poll.
    sendQueuedBytes();
    dropBrokenChannels();
    if (!udpSocket)
        return;
    // This one read keeps LAN queries answered and probes taken while receive is not running; with
    // `keep` false, a player's own datagram is read and thrown away.
    if (readDatagramFirst && udpSocket->canRead()) {
        std::vector<uint8_t> scratch(kDatagramScratchSize);
        readDatagram(scratch.data(), scratch.size(), false);
    }
    if (listener->canRead()) {
        if (std::unique_ptr<CClientSocket> connection = listener->accept()) {
            auto join = std::make_unique<TJoining>();
            join->connection = std::move(connection);
            join->deadline = getTimeSeconds() + kJoinRequestTimeLimit;
            joining.push_back(std::move(join));
        }
    }
    const double now = getTimeSeconds();
    for (auto& join : joining)
        advance(*join, now);
    joining.erase(std::remove_if(joining.begin(), joining.end(),
                                 [](const std::unique_ptr<TJoining>& join) { return !join->connection; }),
                  joining.end());
}

void CNetServer::advance(TJoining& join, double now)
{
    if (!join.connection)
        return;
    const std::string from = describe(join.connection->getPeerAddress());
    // Bytes left over from an earlier step go first, whatever the step, or a slow peer would not
    // get the rest of the record and token.
    if (!join.sent.sendQueued(join.connection->getSocket())) {
        logNetwork("Client TCP connection from %s takes none of the handshake's answers", from.c_str());
        join.drop();
        return;
    }
    switch (join.step) {
    case TJoining::REQUEST:
        readRequest(join);
        // The deadline is tested after reading, so a request that arrives just in time still
        // counts; connection and step are tested again because readRequest may have dropped the
        // join or moved it on.
        if (join.connection && join.step == TJoining::REQUEST && now >= join.deadline) {
            logNetwork("Client TCP connection from %s sent no join request in time", from.c_str());
            join.drop();
        }
        break;
    case TJoining::PROBE:
        if (now >= join.deadline) {
            logNetwork("Player %s timeout sending udp probe to the server", join.request.name.c_str());
            join.drop();
        }
        break;
    case TJoining::PROBE_COUNT:
        readProbeCount(join);
        if (join.connection && join.step == TJoining::PROBE_COUNT && now >= join.deadline) {
            logNetwork("Player %s timeout sending udp success state to the server", join.request.name.c_str());
            join.drop();
        }
        break;
    }
}

void CNetServer::readRequest(TJoining& join)
{
    const std::string from = describe(join.connection->getPeerAddress());
    if (!join.collect(TJoinRequest::kSize)) {
        logNetwork("Client TCP connection from %s closed during the handshake", from.c_str());
        join.drop();
        return;
    }
    if (join.received.size() < TJoinRequest::kSize)
        return;
    TJoinRequest::read(join.received.data(), join.received.size(), join.request);
    // Emptied because readProbeCount collects its 4 bytes in the same vector.
    join.received.clear();
    if (join.request.magic != TJoinRequest::kMagic) {
        logNetwork("Invalid handshake connection from %s", from.c_str());
        join.drop();
        return;
    }
    logNetwork("Client TCP connected from %s requesting as %s. His name is %s", from.c_str(),
               join.request.spectator ? "spectator" : "player", join.request.name.c_str());
    uint8_t info[TServerInfo::kSize];
    // With 8 of 8 places taken, the peer gets a record in the usual layout whose name is the
    // refusal, and the connection closes. No token follows.
    if (serverInfo.playerCount >= serverInfo.maxPlayers) {
        TServerInfo refusal;
        refusal.setName("TOO MANY PLAYERS");
        refusal.maxPlayers = serverInfo.maxPlayers;
        refusal.playerCount = serverInfo.playerCount;
        refusal.write(info);
        join.send(info, sizeof info);
        join.drop();
        return;
    }
    serverInfo.write(info);
    // The mask clears the top bit, so the token is never negative as an int32_t. It ties the
    // probe, which arrives as a datagram, to this stream.
    join.token = int32_t(std::random_device()() & 0x7FFFFFFF);
    uint8_t token[4];
    putWireInt(token, uint32_t(join.token));
    if (!join.send(info, sizeof info) || !join.send(token, sizeof token)) {
        join.drop();
        return;
    }
    join.step = TJoining::PROBE;
    join.deadline = getTimeSeconds() + kProbeTimeLimit;
}

void CNetServer::takeProbe(const TJoinProbe& probe, const TSocketAddress& from)
{
    auto waiting = std::find_if(joining.begin(), joining.end(), [&probe](const std::unique_ptr<TJoining>& join) {
        return join->connection && join->step == TJoining::PROBE && join->token == probe.token;
    });
    if (waiting == joining.end()) {
        // Anybody can send a probe: one that names no player waiting for it
        // is nobody's, and costs no player his join.
        ++strayProbes;
        logNetwork("CNetServer: a join probe whose token no joining player was given dropped");
        return;
    }
    TJoining& join = **waiting;
    join.udpAddress = from;
    uint8_t token[4];
    putWireInt(token, uint32_t(join.token));
    udpSocket->setDestination(from);
    // Sent several times because datagrams can be lost; the peer then reports a count over the
    // stream, and one above 0 is enough for readProbeCount.
    for (int i = 0; i < kTokenDatagrams; ++i)
        udpSocket->write(token, sizeof token);
    join.step = TJoining::PROBE_COUNT;
    join.deadline = getTimeSeconds() + kProbeCountTimeLimit;
}

void CNetServer::readProbeCount(TJoining& join)
{
    if (!join.collect(4)) {
        logNetwork("Player %s closed the connection during the handshake", join.request.name.c_str());
        join.drop();
        return;
    }
    if (join.received.size() < 4)
        return;
    const int32_t count = getWireInt(join.received.data());
    if (count <= 0) {
        logNetwork("Player %s says it can't receive udp messages from this server (%d)", join.request.name.c_str(),
                   count);
        join.drop();
        return;
    }
    // The raw pointer is taken before the move, since it is the key of buffers and the player's
    // channel; `channels` holds the connection from then on.
    CClientSocket* channel = join.connection.get();
    uint8_t id[4];
    // addPlayer gives out nextUserId, so the id sent here matches only as long as nobody is added
    // in between.
    putWireInt(id, uint32_t(nextUserId));
    if (channels.size() >= VCommChannels::kMaxChannels || !join.send(id, sizeof id)) {
        logNetwork("Player %s cannot be admitted", join.request.name.c_str());
        join.drop();
        return;
    }
    addPlayer(join.request.name, join.udpAddress, channel);
    channels.add(std::move(join.connection));
    // The queued handshake bytes move over with the buffers, which keeps the id ahead of the file
    // list on the stream.
    buffers[channel] = std::move(join.sent);
    // A player's machine may stall as long as he may stay silent.
    buffers[channel].setTimeLimit(getPeerTimeLimit());
    // The list goes as a blob, through the player's buffers.
    const std::vector<uint8_t> list = CCommChannel::packBlob(makeJoinFileList());
    if (list.empty() || writeTo(channel, list.data(), list.size()) < 0)
        brokenChannels.push_back(channel);
}

std::vector<uint8_t> CNetServer::makeJoinFileList()
{
    VFileEntries files(VFileEntries::kScanFiles);
    CDataFileServer::addLevelFileExtensions(files);
    const std::string folder = serverInfo.resolveLevelFolder();
    if (!folder.empty())
        files.scanFolder(serverInfo.getName(), true);
    files.buildText();
    const uint8_t* text = files.getTextData();
    return text ? std::vector<uint8_t>(text, text + files.getTextSize()) : std::vector<uint8_t>();
}

void CNetServer::sendQueuedBytes()
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (!buffers[channels[i]].sendQueued(channels[i]->getSocket()))
            brokenChannels.push_back(channels[i]);
}

void CNetServer::dropBrokenChannels()
{
    std::vector<const CCommChannel*> broken;
    // Swapped out, because removePlayerChannel erases from brokenChannels and its messages may add
    // to it. A channel noted twice finds no player the second time.
    broken.swap(brokenChannels);
    for (const CCommChannel* channel : broken) {
        if (const TNetPlayer* player = findPlayer(channel))
            logNetwork("Connection to player %s lost", player->name.c_str());
        removePlayerChannel(channel);
    }
}

void CNetServer::removePlayerChannel(const CCommChannel* channel)
{
    TNetPlayer* player = findPlayer(channel);
    // From here on the pointer is used only as a key and for comparison, as the channel itself may
    // be gone.
    channels.remove(channel);
    buffers.erase(channel);
    brokenChannels.erase(std::remove(brokenChannels.begin(), brokenChannels.end(), channel), brokenChannels.end());
    if (!player)
        return;
    // Detached before the flush, so that nothing more is written to him; the record itself stays,
    // marked EXITING. The id is copied for the messages that follow.
    player->channel = nullptr;
    player->state = TNetPlayer::EXITING;
    const int userId = player->userId;
    statusTurns.erase(userId);
    refusedBlocks.erase(userId);
    flush();
    // Everybody, this machine included, lets the player go.
    const int previous = selectChannel(kStreamChannel);
    loopBack(true);
    beginMessage(kPlayerLeavesMessage);
    writeInt(userId);
    loopBack(false);
    selectChannel(previous);
}

void CNetServer::checkTimeouts()
{
    const double now = getTimeSeconds();
    const double limit = getPeerTimeLimit();
    // Silent channels are gathered first, since removing one sends messages and changes the
    // players' records while the loop would still be running over them.
    std::vector<const CCommChannel*> silent;
    for (const TNetPlayer& player : players) {
        // Whatever his state: a player still loading talks to the host too.
        if (player.userId == ownUserId || !player.channel)
            continue;
        if (now - double(player.lastHeardTime) >= limit) {
            logUserInfo("Too many time without response from player '%s'", player.name.c_str());
            silent.push_back(player.channel);
        }
    }
    for (const CCommChannel* channel : silent)
        removePlayerChannel(channel);
    if (!silent.empty())
        broadcastPlayerList();
}
