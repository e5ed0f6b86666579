/*
 * Joins a server and then carries the game's blocks to and from it, over TCP for the stream
 * channel and UDP for the datagram channel. The constructor runs the handshake in a fixed order,
 * and each step reads its answer through readAnswer, which takes bytes held back earlier before it
 * turns to the socket. Afterwards sendBuffer and receive do the traffic, sharing streamBuffers for
 * blocks in parts and streamBroken for a failure met while sending. That flag is reported once by
 * receive, which then closes the TCP socket.
 */
#include "net/NetClient.h"

#include <algorithm>
#include <cstring>

#include "engine/IOManager/InputActions.h"
#include "engine/IOManager/NetInput.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/army/UnitInstance.h"
#include "net/ClientLevelSync.h"
#include "net/DataFileSync.h"
#include "net/DownloadPolicy.h"
#include "net/JoinRequest.h"
#include "net/WireBytes.h"

namespace {

constexpr uint8_t kPlayerInputMessage = 0x30;
constexpr uint8_t kGameStatusRequestMessage = 0x45;
constexpr uint8_t kKeepAliveMessage = 0x4C;
constexpr uint8_t kLinkCheckMessage = 0x62;
// The one answer to checkLink that means the server plays; any other word reads as not yet.
constexpr int32_t kServerPlays = 99;
// A wait polls in slices this long, re-reading the game clock between them.
constexpr int kWaitSliceMicroseconds = 10000;

} // namespace

CNetClient::CNetClient(const std::string& host, int port, bool spectator, const std::string& userName,
                       const WaitHook& whileWaiting)
    : whileWaiting(whileWaiting)
{
    // A failed join does not throw: the object stays, with isValid false, the error text set and
    // both sockets gone, so methods that use a socket test the pointer or rely on a caller that
    // did.
    connected = join(host, port, spectator, userName);
    if (!connected) {
        tcp.reset();
        udp.reset();
    }
}

CNetClient::~CNetClient() = default;

// Gives back false so that a failing step can record its error and leave in one statement.
bool CNetClient::fail(const char* error)
{
    errorText = error;
    return false;
}

// The socket is looked at before the clock, so data already there is found even with a limit of
// zero. With a hook the socket is only polled and the hook runs between polls; without one the
// socket itself waits in slices of 10 ms, which keeps the loop from spinning.
bool CNetClient::waitFor(const CCommSocket& socket, double seconds)
{
    const double deadline = getTimeSeconds() + seconds;
    for (;;) {
        sendQueued();
        if (socket.canRead(whileWaiting ? 0 : kWaitSliceMicroseconds))
            return true;
        if (getTimeSeconds() >= deadline)
            return false;
        if (whileWaiting)
            whileWaiting();
    }
}

// Held bytes are older than anything in the socket, so they come first: with 100 held and 172
// asked for, only 72 are read from the socket. A timeout gives the count taken so far, which
// callers must compare with size; those held bytes are used up and not put back.
int CNetClient::readAnswer(void* buffer, size_t size, double seconds)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t held = takeHeldBytes(out, size);
    if (held == size)
        return int(size);
    if (!tcp || !waitFor(*tcp, seconds))
        return int(held);
    const int got = tcp->read(out + held, size - held);
    return got < 0 ? -1 : int(held) + got;
}

bool CNetClient::CAnswerStream::read(uint8_t* bytes, size_t count)
{
    // All or nothing for the caller: a short answer counts as a failure, as does an error.
    return client.readAnswer(bytes, count, kAnswerTimeLimit) == int(count);
}

// The steps follow the server's order of answers on one TCP stream: information record, token,
// user id, file list. Leaving out or swapping a read would make the next one take the wrong bytes.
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
    int got = readAnswer(info, sizeof info, kAnswerTimeLimit);
    if (got != int(sizeof info) || !TServerInfo::read(info, sizeof info, serverInfo)) {
        logNetwork("Invalid answer from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    // A refusal comes as an ordinary record whose count has reached the maximum, such as 4 of 4,
    // and its name field is logged as the reason.
    if (serverInfo.playerCount >= serverInfo.maxPlayers) {
        logNetwork("Server rejected connection request: %s",
                   printableName(serverInfo.getName().c_str(), TServerInfo::kNameSize).c_str());
        return fail("ID_NET_SERVER_IS_FULL");
    }
    uint8_t word[4];
    got = readAnswer(word, sizeof word, kAnswerTimeLimit);
    if (got != int(sizeof word)) {
        logNetwork("Invalid answer (2) from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    const int count = countTokenDatagrams(getWireInt(word));
    logNetwork("Received %d valid udp messages from server", count);
    // One datagram is enough, as UDP may lose some; none at all means that the game's datagrams
    // would not arrive either.
    if (count == 0) {
        logNetwork("Can't stablish a UDP connection with server");
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    // The same four bytes serve twice: they carry the count out and then receive the user id.
    putWireInt(word, uint32_t(count));
    got = tcp->write(word, sizeof word) == int(sizeof word) ? readAnswer(word, sizeof word, kAnswerTimeLimit) : -1;
    if (got != int(sizeof word)) {
        logNetwork("Invalid answer (3) from server to connection request (%d)", got);
        return fail("ID_NET_INVALID_ANSWER_FROM_SERVER");
    }
    ownUserId = getWireInt(word);
    // The count is the server's word: a negative one, say -1 with a maximum of 4, becomes 0
    // instead of a huge size.
    players.assign(size_t(std::clamp(serverInfo.playerCount, 0, serverInfo.maxPlayers)), TNetPlayer());
    std::vector<uint8_t> fileList;
    got = readJoinFileList(fileList);
    if (got < 0)
        logNetwork("Invalid answer (3) from server to connection request (%d)", got);
    if (got < 0 || !takeJoinFileList(fileList))
        return fail(kServerFilesRefused);
    markPlayersChanged();
    return true;
}

// Sends the probe to the address and port of the TCP peer and counts the replies, three at most.
// Each wait has its own limit of kTokenTimeLimit, so silence ends the count that long after the
// last arrival.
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
        // Larger than the 4 bytes expected, so that a longer datagram is not cut to 4 and counted.
        uint8_t datagram[8];
        if (udp->read(datagram, sizeof datagram) == 4)
            ++count;
    }
    // Game datagrams go to the server, whoever sent the last one.
    udp->setDestination(server);
    return count;
}

// Reads a length word, then a blob of that many bytes, and unpacks it into text. The result counts
// wire bytes including the word, so a 100-byte blob gives 104.
int CNetClient::readJoinFileList(std::vector<uint8_t>& text)
{
    uint8_t word[4];
    if (!answers.read(word, sizeof word))
        return -1;
    const int32_t length = getWireInt(word);
    // Checked before the buffer is made, since the length comes from the server and decides the
    // allocation.
    if (!CCommChannel::acceptsBlobLength(length))
        return -1;
    VBytes blob(length);
    if (!answers.read(blob.data(), blob.size()))
        return -1;
    // A list's size is known before it is inflated: a few bytes of a server
    // must not cost this machine the time of a huge one.
    const uint32_t content = uint32_t(getWireInt(blob.data() + 4));
    // Compared unsigned, so a size with its top bit set is refused as too large instead of passing
    // as negative.
    if (content > uint32_t(CDataFileServer::kMaxListTextSize)) {
        logNetwork("CCommChannel::readBlob: blob of %u bytes unpacked refused", content);
        return -1;
    }
    std::string failure;
    if (blob.uncompress(&failure) < 0) {
        logNetwork("CCommChannel::readBlob: the server's file list refused: %s", failure.c_str());
        return -1;
    }
    text.assign(blob.begin(), blob.end());
    return length + int(sizeof word);
}

bool CNetClient::takeJoinFileList(const std::vector<uint8_t>& text)
{
    // The list and the level folder are the server's word: what is wrong
    // with them is a line of the network log, never a box.
    const CNetworkReportScope reports;
    // A level folder this machine may not make and fill (a staging folder,
    // no level's) is refused before anything of it is made.
    const std::string& levelFolder = serverInfo.getName();
    const CDownloadPolicy policy(levelFolder);
    const std::string& folderRefusal = policy.findLevelFolderRefusal();
    if (!folderRefusal.empty()) {
        logNetwork("The server's level folder '%s' %s: join refused",
                   printableName(levelFolder.c_str(), levelFolder.size() + 1).c_str(), folderRefusal.c_str());
        return false;
    }
    // The list's reader leaves out, with a warning, the names that lead
    // outside the game folder; a server that sends one is refused all the same.
    VFileEntries list;
    if (!CDataFileServer::readList(text, list, "CNetClient")) {
        logNetwork("The server's file list is too large or names files outside the game folder: join refused");
        return false;
    }
    // The server hands out only its level folder's files; a name elsewhere
    // would have this machine overwrite its own data or configuration, and
    // one that no server may write would only be refused later.
    for (const TFileEntry& entry : list.getEntries()) {
        // One entry that fails either test refuses the whole join; entries are not skipped one by
        // one.
        if (!CDataFileServer::isLevelFileOf(entry.filename, levelFolder)) {
            logNetwork("The server's file list names '%s', no file of its level folder '%s': join refused",
                       entry.filename.c_str(), levelFolder.c_str());
            return false;
        }
        const std::string refusal = policy.findRefusal(entry.filename);
        if (!refusal.empty()) {
            logNetwork("The server's file list names '%s', which %s: join refused", entry.filename.c_str(),
                       refusal.c_str());
            return false;
        }
    }
    // Reached only when every entry has passed, so serverFiles never holds part of a refused list.
    // checkDataFiles later compares the local files with it.
    serverFiles.getEntries() = list.getEntries();
    return true;
}

// The kind asked for is ignored, and a null unit is accepted and left alone.
void CNetClient::installDirector(CUnitInstance* unit, int)
{
    if (unit)
        unit->installDirector(CUnitDirector::NET_DETAILED);
}

void CNetClient::secondTick()
{
    // The keep-alive belongs on the stream; the channel selected before is put back so that the
    // caller's next messages go where they were meant to.
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kKeepAliveMessage);
    writeInt(ownUserId);
    selectChannel(previous);
}

void CNetClient::keepLinkWhileBlocked()
{
    if (!tcp || !tcp->isValid() || streamBroken)
        return;
    // A block built by hand: 4 bytes of total length, 1 of message kind and 4 of user id make 9.
    // It goes straight to sendBuffer, without passing through beginMessage.
    uint8_t block[9];
    putWireInt(block, sizeof block);
    block[4] = kKeepAliveMessage;
    putWireInt(block + 5, uint32_t(ownUserId));
    const int previous = selectChannel(kStreamChannel);
    sendBuffer(block, sizeof block);
    selectChannel(previous);
    uint8_t bytes[4096];
    // Emptying the socket lets the server go on sending. The limit is tested before each read, so
    // the last read may pass it by up to 4095 bytes. A failed read sets no flag here.
    while (heldBytes.size() < CConnectionBuffers::kMaxQueuedBytes) {
        const int got = tcp->readAvailable(bytes, sizeof bytes);
        if (got <= 0)
            return;
        heldBytes.insert(heldBytes.end(), bytes, bytes + got);
    }
}

size_t CNetClient::takeHeldBytes(uint8_t* out, size_t count)
{
    const size_t taken = std::min(count, heldBytes.size());
    std::copy_n(heldBytes.begin(), taken, out);
    heldBytes.erase(heldBytes.begin(), heldBytes.begin() + std::ptrdiff_t(taken));
    return taken;
}

// Answers from the held bytes or from the socket, never from both in one call, so the count may be
// short while more is waiting. The held bytes must run out first, or the stream would be read out
// of order.
int CNetClient::readStream(void* bytes, size_t count)
{
    const size_t held = takeHeldBytes(static_cast<uint8_t*>(bytes), count);
    return held > 0 ? int(held) : tcp->readAvailable(bytes, count);
}

void CNetClient::gamePaused()
{
    const TNetPlayer* player = getPlayer(ownUserId);
    // Without a unit there are no controls to release on the server.
    if (!player || player->unitId == -1)
        return;
    TNetInput released;
    // Default-made actions stand for nothing pressed.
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
    // Only files that differ are fetched. With none, the check passes even while updates are off.
    const VFileEntries changed = CDataFileDownload::findChangedLevelFiles(serverFiles, serverInfo.getName());
    if (changed.getEntries().empty())
        return true;
    if (!updatesAllowed)
        logNetwork("The level's files differ from the server's and updating them from servers is off");
    if (updatesAllowed && CDataFileDownload(*this, answers).download(changed))
        return true;
    return fail(CClientLevelSync::getErrorText(CClientLevelSync::DATA_NOT_UPDATED));
}

// The same folder test that takeJoinFileList applies to the server's list, here for names that
// come from this side.
bool CNetClient::isServedFile(const std::string& path) const
{
    if (CDataFileServer::isLevelFileOf(path, serverInfo.getName()))
        return true;
    logWarning("CNetClient: '%s' is no file of the level folder '%s': not asked of the server", path.c_str(),
               serverInfo.getName().c_str());
    return false;
}

int CNetClient::getFileSize(const std::string& path)
{
    const int local = CNetSession::getFileSize(path);
    // A local file settles the size, so the server is asked only when there is none, updates are
    // allowed and the name belongs to the level folder.
    if (local >= 0 || !updatesAllowed || !isServedFile(path))
        return local;
    int size = -1;
    return CDataFileDownload(*this, answers).requestFileSize(path, size) ? size : -1;
}

bool CNetClient::downloadMissingFiles(const VFileEntries& files)
{
    VFileEntries missing;
    for (const TFileEntry& entry : files.getEntries()) {
        // A single name outside the level folder fails the call before anything is fetched, even
        // if that file exists here.
        if (!isServedFile(entry.filename))
            return false;
        // Only presence counts: a file that exists but differs is left as it is, since comparing
        // is the work of checkDataFiles.
        if (!fileExists(entry.filename))
            missing.getEntries().push_back(entry);
    }
    if (missing.getEntries().empty())
        return true;
    if (!updatesAllowed) {
        logNetwork("CNetClient: '%s' is missing and updating data from servers is off: not fetched",
                   missing.getEntries().front().filename.c_str());
        return fail(CClientLevelSync::getErrorText(CClientLevelSync::DATA_NOT_UPDATED));
    }
    return CDataFileDownload(*this, answers).download(missing);
}

std::string CNetClient::getPlayerAddress(int userId) const
{
    return userId == kServerSender && tcp ? addressToString(tcp->getPeerAddress()) : std::string();
}

int CNetClient::checkLink(float timeout)
{
    selectChannel(kStreamChannel);
    beginMessage(kLinkCheckMessage);
    writeInt(ownUserId);
    // The question must leave now, because the wait below would otherwise run out before it was
    // sent.
    flush();
    // The datagram channel stays selected on return, whatever the caller had selected.
    selectChannel(kDatagramChannel);
    uint8_t answer[4];
    if (readAnswer(answer, sizeof answer, double(timeout)) != int(sizeof answer))
        return -1;
    return getWireInt(answer) == kServerPlays ? 1 : 0;
}

void CNetClient::sendQueued()
{
    // The flag is tested before the buffers are touched, so a stream that failed once is not
    // written to again.
    if (tcp && tcp->isValid() && !streamBroken && !streamBuffers.sendQueued(tcp->getSocket()))
        streamBroken = true;
}

// A client has no connections to accept; the call serves as a regular chance to send what is
// queued.
void CNetClient::acceptConnection(bool)
{
    sendQueued();
}

void CNetClient::sendBuffer(uint8_t* block, size_t length)
{
    // Stays -1 when the selected channel has no usable socket, so nothing is counted as sent.
    int sent = -1;
    if (getChannel() == kDatagramChannel && udp)
        sent = udp->write(block, length);
    else if (getChannel() == kStreamChannel && tcp && tcp->isValid() && !streamBroken)
        sent = streamBuffers.write(tcp->getSocket(), block, length);
    // Only a stream failure marks the connection as broken; a datagram that fails to go out is
    // simply lost. The block is traced in either case.
    if (sent == int(length))
        countSent(1, int(length));
    else if (getChannel() == kStreamChannel && tcp && tcp->isValid())
        streamBroken = true;
    traceBlock(block, length, CSessionTrace::SENT);
}

// A broken stream counts as waiting so that receive gets to report it, and a partial block so that
// its time limit is checked even when no bytes arrive. After receive closes the socket the first
// test fails, so the loss is not reported again.
bool CNetClient::streamWaits() const
{
    return tcp && tcp->isValid() &&
           (streamBroken || streamBuffers.hasPartialBlock() || !heldBytes.empty() || tcp->canRead());
}

bool CNetClient::canReceive()
{
    return (udp && udp->canRead()) || streamWaits();
}

// Takes at most one datagram and then one stream block per call, placed one after the other in
// destination. Gives the bytes written, or 0 when nothing whole has arrived.
int CNetClient::receive(uint8_t* destination, size_t space)
{
    size_t total = 0;
    if (udp && udp->canRead()) {
        const int length = udp->readBlock(destination, std::min(space, getLargestBlock()));
        const TSocketAddress& from = udp->getPeerAddress();
        // Datagrams of anybody but the server are dropped.
        const TSocketAddress& server = tcp->getPeerAddress();
        // A block starts with a 4-byte length, so anything shorter is no block. A dropped datagram
        // leaves total at 0, and its bytes are overwritten by the stream block.
        if (length >= 4 && from.address == server.address && from.port == server.port) {
            markBlock(destination, kServerSender, length);
            total = size_t(length);
        }
        // Reading made the datagram's sender the socket's peer; later sends must go to the server
        // again.
        udp->setDestination(server);
    }
    // A block begun is looked at again, so that one never finished is
    // dropped on time.
    if (streamWaits() && space - total >= getLargestBlock()) {
        std::string refusal;
        const int length = streamBroken ? -1
                                        : streamBuffers.takeBlock(
                                              [this](void* bytes, size_t count) { return readStream(bytes, count); },
                                              destination + total, getLargestBlock(), refusal);
        if (!refusal.empty())
            refuseUnreadableBlock(kServerSender, "the server", refusal);
        // A block refused whole is dropped; the blocks after it are read as ever.
        if (length < 0 && length != CConnectionBuffers::kRefusedBlock) {
            // Read once as the lost connection; the socket is not read again.
            logNetwork("Connection to the server lost");
            // The loss is a single byte without markBlock, placed behind a datagram of the same
            // call, if any. The space test above leaves room for it.
            destination[total++] = kConnectionLostMessage;
            tcp->close();
        } else if (length > 0) {
            markBlock(destination + total, kServerSender, length);
            total += size_t(length);
        }
    }
    if (total > 0) {
        traceBlock(destination, total, CSessionTrace::RECEIVED);
        // A datagram and a stream block taken in the same call count as one receipt of their
        // summed bytes.
        countReceived(1, int(total));
    }
    return int(total);
}
