#include "net/NetClient.h"

#include <algorithm>
#include <cstring>

#include "engine/IOManager/InputActions.h"
#include "engine/IOManager/NetInput.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/army/UnitInstance.h"
#include "net/DataFileSync.h"
#include "net/JoinRequest.h"
#include "net/WireBytes.h"

namespace {

constexpr uint8_t kPlayerInputMessage = 0x30;
constexpr uint8_t kGameStatusRequestMessage = 0x45;
constexpr uint8_t kKeepAliveMessage = 0x4C;
constexpr uint8_t kLinkCheckMessage = 0x62;
constexpr int32_t kServerPlays = 99;
// A wait polls in slices this long, re-reading the game clock between them.
constexpr int kWaitSliceMicroseconds = 10000;

} // namespace

CNetClient::CNetClient(const std::string& host, int port, bool spectator, const std::string& userName,
                       const WaitHook& whileWaiting)
    : whileWaiting(whileWaiting)
{
    connected = join(host, port, spectator, userName);
    if (!connected) {
        tcp.reset();
        udp.reset();
    }
}

CNetClient::~CNetClient() = default;

bool CNetClient::fail(const char* error)
{
    errorText = error;
    return false;
}

bool CNetClient::waitFor(const CCommSocket& socket, double seconds) const
{
    const double deadline = getTimeSeconds() + seconds;
    for (;;) {
        if (socket.canRead(whileWaiting ? 0 : kWaitSliceMicroseconds))
            return true;
        if (getTimeSeconds() >= deadline)
            return false;
        if (whileWaiting)
            whileWaiting();
    }
}

int CNetClient::readAnswer(void* buffer, size_t size)
{
    return waitFor(*tcp, kAnswerTimeLimit) ? tcp->read(buffer, size) : 0;
}

bool CNetClient::CAnswerStream::read(uint8_t* bytes, size_t count)
{
    return client.tcp && client.waitFor(*client.tcp, kAnswerTimeLimit) && client.tcp->read(bytes, count) == int(count);
}

bool CNetClient::join(const std::string& host, int port, bool spectator, const std::string& userName)
{
    tcp = std::make_unique<CClientSocket>();
    if (!tcp->connectTo(host, port)) {
        logNetwork("Can't connect to server %s:%d", host.c_str(), port);
        return fail("ID_NET_CANNOT_CONNECT_TO_SERVER");
    }
    TJoinRequest request;
    request.spectator = spectator ? 1 : 0;
    request.name = userName;
    uint8_t requestBytes[TJoinRequest::kSize];
    request.write(requestBytes);
    if (tcp->write(requestBytes, sizeof requestBytes) != int(sizeof requestBytes)) {
        logNetwork("Can't send request to the server");
        return fail("ID_NET_CANNOT_SEND_DATA_TO_SERVER");
    }
    uint8_t info[TServerInfo::kSize];
    int got = readAnswer(info, sizeof info);
    if (got != int(sizeof info) || !TServerInfo::read(info, sizeof info, serverInfo)) {
        logNetwork("Invalid answer from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    if (serverInfo.playerCount >= serverInfo.maxPlayers) {
        logNetwork("Server rejected connection request: %s",
                   printableName(serverInfo.getName().c_str(), TServerInfo::kNameSize).c_str());
        return fail("ID_NET_SERVER_IS_FULL");
    }
    uint8_t word[4];
    got = readAnswer(word, sizeof word);
    if (got != int(sizeof word)) {
        logNetwork("Invalid answer (2) from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    const int count = countTokenDatagrams(getWireInt(word));
    logNetwork("Received %d valid udp messages from server", count);
    if (count == 0) {
        logNetwork("Can't stablish a UDP connection with server");
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    putWireInt(word, uint32_t(count));
    got = tcp->write(word, sizeof word) == int(sizeof word) ? readAnswer(word, sizeof word) : -1;
    if (got != int(sizeof word)) {
        logNetwork("Invalid answer (3) from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    ownUserId = getWireInt(word);
    players.assign(size_t(std::clamp(serverInfo.playerCount, 0, serverInfo.maxPlayers)), TNetPlayer());
    std::vector<uint8_t> fileList;
    got = waitFor(*tcp, kAnswerTimeLimit) ? tcp->readBlob(fileList) : -1;
    if (got < 0 || !takeJoinFileList(fileList)) {
        logNetwork("Invalid answer (3) from server to connection request (%d)", got);
        return fail("ID_NET_FILES_UPDATED_FROM_SERVER");
    }
    markPlayersChanged();
    return true;
}

int CNetClient::countTokenDatagrams(int32_t token)
{
    udp = std::make_unique<CUDPClientSocket>();
    udp->connectTo(addressToString(tcp->getPeerAddress()), tcp->getPeerAddress().port);
    const TSocketAddress server = udp->getPeerAddress();
    TJoinProbe probe;
    probe.token = token;
    uint8_t bytes[TJoinProbe::kSize];
    probe.write(bytes);
    udp->write(bytes, sizeof bytes);
    int count = 0;
    while (count < 3 && waitFor(*udp, kTokenTimeLimit)) {
        uint8_t datagram[8];
        if (udp->read(datagram, sizeof datagram) == 4)
            ++count;
    }
    // Game datagrams go to the server, whoever sent the last one.
    udp->setDestination(server);
    return count;
}

bool CNetClient::takeJoinFileList(const std::vector<uint8_t>& text)
{
    serverFiles.readFromText(text.data(), int(text.size()));
    return true;
}

void CNetClient::installDirector(CUnitInstance* unit, int)
{
    if (unit)
        unit->installDirector(CUnitDirector::NET_DETAILED);
}

void CNetClient::secondTick()
{
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kKeepAliveMessage);
    writeInt(ownUserId);
    selectChannel(previous);
}

void CNetClient::gamePaused()
{
    const TNetPlayer* player = getPlayer(ownUserId);
    if (!player || player->unitId == -1)
        return;
    TNetInput released;
    released.pack(TInputActions());
    const TNetInput::TBytes bytes = released.toBytes();
    beginMessage(kPlayerInputMessage);
    writeInt(ownUserId);
    write(bytes.data(), bytes.size());
}

void CNetClient::gameResumed()
{
    beginMessage(kGameStatusRequestMessage);
    writeInt(ownUserId);
}

bool CNetClient::checkDataFiles()
{
    const VFileEntries changed = CDataFileDownload::findChangedLevelFiles(serverFiles, serverInfo.getName());
    return CDataFileDownload(*this, answers).download(changed);
}

int CNetClient::checkLink(float timeout)
{
    selectChannel(kStreamChannel);
    beginMessage(kLinkCheckMessage);
    writeInt(ownUserId);
    flush();
    selectChannel(kDatagramChannel);
    uint8_t answer[4];
    if (!tcp || !waitFor(*tcp, double(timeout)) || tcp->read(answer, sizeof answer) != int(sizeof answer))
        return -1;
    return getWireInt(answer) == kServerPlays ? 1 : 0;
}

void CNetClient::sendBuffer(uint8_t* block, size_t length)
{
    CCommSocket* socket = getChannel() == kStreamChannel ? static_cast<CCommSocket*>(tcp.get()) : udp.get();
    if (socket && socket->write(block, length) == int(length))
        countSent(1, int(length));
    traceBlock(block, length, CSessionTrace::SENT);
}

bool CNetClient::canReceive()
{
    return (udp && udp->canRead()) || (tcp && tcp->canRead());
}

int CNetClient::receive(uint8_t* destination, size_t space)
{
    size_t total = 0;
    if (udp && udp->canRead()) {
        const int length = udp->readBlock(destination, std::min(space, getLargestBlock()));
        const TSocketAddress& from = udp->getPeerAddress();
        // Datagrams of anybody but the server are dropped.
        const TSocketAddress& server = tcp->getPeerAddress();
        if (length >= 4 && from.address == server.address && from.port == server.port) {
            markBlock(destination, kServerSender, length);
            total = size_t(length);
        }
        udp->setDestination(server);
    }
    if (tcp && tcp->canRead() && space - total >= getLargestBlock()) {
        const int length = tcp->readBlock(destination + total, getLargestBlock());
        if (length < 0) {
            // Read once as the lost connection; the socket is not read again.
            logNetwork("Connection to the server lost");
            destination[total++] = kConnectionLostMessage;
            tcp->close();
        } else {
            markBlock(destination + total, kServerSender, length);
            total += size_t(length);
        }
    }
    if (total > 0) {
        traceBlock(destination, total, CSessionTrace::RECEIVED);
        countReceived(1, int(total));
    }
    return int(total);
}
