/*
 * Keeps the player list of a network game and turns messages into framed blocks, gathering
 * received bytes for reading on the way back. Outgoing messages collect in one buffer per channel,
 * stream and datagram: beginMessage opens one on the selected channel and the write methods extend
 * it. The bytes leave through sendPending and the virtual sendBuffer, either when update finds a
 * flush due or when a buffer runs full. pollNetwork fills the shared incoming buffer, which also
 * takes looped-back output. Changes to the player list pass through markPlayersChanged, whose
 * stamp lets observers notice them.
 */
#include "net/NetSession.h"

#include <algorithm>
#include <cstring>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/app/RenderContext.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "net/DataFileSync.h"
#include "net/WireBytes.h"

namespace {

// Blobs being put together hold at most this many bytes in all, whoever
// sends them: no blob the game sends comes near it.
constexpr size_t kMaxAssembledBytes = 32 * 1024 * 1024;

} // namespace

// The pointer leads into the players vector, so it holds only until a player is added or removed
// or the list is replaced. An unknown id gives null.
TNetPlayer* CNetSession::getPlayer(int userId)
{
    auto found = std::find_if(players.begin(), players.end(),
                              [userId](const TNetPlayer& player) { return player.userId == userId; });
    return found == players.end() ? nullptr : &*found;
}

// A record with a known id is overwritten whole instead of added again, which keeps ids unique
// here.
void CNetSession::addPlayer(const TNetPlayer& player)
{
    if (TNetPlayer* known = getPlayer(player.userId))
        *known = player;
    else
        players.push_back(player);
    markPlayersChanged();
}

void CNetSession::setPlayers(std::vector<TNetPlayer> list)
{
    players = std::move(list);
    markPlayersChanged();
}

// Works out again what depends on the list: the local and host flags, the player count in
// serverInfo and the change stamp. Code that edits a record directly has to call this afterwards,
// or takePlayersChange reports nothing.
void CNetSession::markPlayersChanged()
{
    for (TNetPlayer& player : players) {
        player.local = player.userId == ownUserId;
        if (isClient())
            player.channel = nullptr;
        // Only a server derives the host flag, from its own id. A client leaves it as the record
        // has it.
        if (isServer())
            player.host = player.local;
    }
    serverInfo.playerCount = int32_t(players.size());
    ++playersChangeStamp;
}

void CNetSession::writePlayerList()
{
    writeInt(int32_t(players.size()));
    uint8_t record[TNetPlayer::kRecordSize];
    for (const TNetPlayer& player : players) {
        player.write(record);
        write(record, sizeof record);
    }
}

// Answers how many bytes the list took, or 0 when it cannot be read, in which case the present
// players stay untouched. A count of 0 is valid: it empties the list and answers 4.
size_t CNetSession::readPlayerList(const uint8_t* bytes, size_t size)
{
    if (size < 4)
        return 0;
    const int32_t count = getWireInt(bytes);
    // Dividing the space left, instead of multiplying the count, keeps a huge count from
    // overflowing the check. It also has to come before the loop, which reads the records
    // unchecked.
    if (count < 0 || (size - 4) / TNetPlayer::kRecordSize < size_t(count))
        return 0;
    std::vector<TNetPlayer> list;
    for (int32_t i = 0; i < count; ++i)
        list.push_back(TNetPlayer::read(bytes + 4 + size_t(i) * TNetPlayer::kRecordSize));
    setPlayers(std::move(list));
    return 4 + size_t(count) * TNetPlayer::kRecordSize;
}

void CNetSession::removePlayer(int userId)
{
    const auto removed = std::remove_if(players.begin(), players.end(),
                                        [userId](const TNetPlayer& player) { return player.userId == userId; });
    // An unknown id leaves the stamp alone, so observers see no change.
    if (removed == players.end())
        return;
    players.erase(removed, players.end());
    // A blob he left halfway is nobody's any more.
    blobs.erase(userId);
    markPlayersChanged();
}

void CNetSession::assignUnit(int userId, int unitId)
{
    if (TNetPlayer* player = getPlayer(userId)) {
        player->unitId = unitId;
        markPlayersChanged();
    }
}

void CNetSession::setPlayerSide(int userId, int side)
{
    TNetPlayer* player = isServer() ? getPlayer(userId) : nullptr;
    if (!player)
        return;
    player->side = side;
    // A new side resets the point to -1, so a point meant to last must be set after the side.
    player->dpValue = -1;
    markPlayersChanged();
}

void CNetSession::setPlayerDominationPoint(int userId, int point)
{
    if (TNetPlayer* player = isServer() ? getPlayer(userId) : nullptr) {
        player->dpValue = point;
        markPlayersChanged();
    }
}

void CNetSession::installDirector(CUnitInstance* unit, int directorKind)
{
    if (unit)
        unit->installDirector(directorKind);
}

// A unit that a player holds stays under a human director whatever kind is asked for, PANIC
// excepted. One already under a human director is left as it is rather than given a new one.
void CNetSession::installServerDirector(CUnitInstance* unit, int directorKind)
{
    if (!unit)
        return;
    if (directorKind == CUnitDirector::PANIC || !findPlayerByUnit(unit->get_net_id()))
        unit->installDirector(directorKind);
    else if (unit->getDirectorType() != kHumanDirector)
        unit->installDirector(kHumanDirector);
}

// Each observer keeps its own stamp, so one taking the change does not hide it from another.
// Several changes between two calls are reported as one.
bool CNetSession::takePlayersChange(int& stamp) const
{
    if (stamp == playersChangeStamp)
        return false;
    stamp = playersChangeStamp;
    return true;
}

const TNetPlayer* CNetSession::findPlayerByUnit(int unitId) const
{
    auto found = std::find_if(players.begin(), players.end(),
                              [unitId](const TNetPlayer& player) { return player.unitId == unitId; });
    return found == players.end() ? nullptr : &*found;
}

void CNetSession::onPlayerJoined(int userId)
{
    if (TNetPlayer* player = getPlayer(userId)) {
        player->state = TNetPlayer::PLAYING;
        markPlayersChanged();
    }
}

int CNetSession::getFileSize(const std::string& path)
{
    // Names reach here from data files and peers.
    const std::string resolved = resolveGameFile(path, "CNetSession");
    // The leading :: picks the free function; without it the call would find this method again and
    // recurse. A name that does not resolve gives -1.
    return resolved.empty() ? -1 : ::getFileSize(resolved);
}

bool CNetSession::downloadMissingFiles(const VFileEntries&)
{
    return true;
}

void CNetSession::answerFileRequest(const int32_t header[4], const std::string& path)
{
    if (!isServer())
        return;
    // Without the registry of the files the game used (no engine) the level
    // folder's own files are still served, and every request answered.
    const CEngine* engine = CEngine::instance();
    const CUsedFileRegistry* usedFiles = engine ? engine->getUsedFiles() : nullptr;
    // Must live until the answer below returns, as it stands in for the registry's list.
    const VFileEntries noFiles;
    TFileRequest request;
    request.userId = header[0];
    request.offset = header[1];
    request.length = header[2];
    request.mode = header[3];
    CDataFileServer(usedFiles ? usedFiles->getFiles() : noFiles, serverInfo.getName()).answer(*this, request, path);
}

void CNetSession::sendScript(const std::string& code, int targetUserId)
{
    // Cut into two blocks, no receiver would read it.
    if (code.size() > kMaxScriptBytes) {
        logNetwork("CNetSession: Lua text of %zu bytes not sent: a block carries at most %zu", code.size(),
                   kMaxScriptBytes);
        return;
    }
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kScriptMessage);
    writeInt(targetUserId);
    writeString(code);
    selectChannel(previous);
}

// Any value but kDatagramChannel selects the stream. The answer is the channel selected before,
// for the caller to put back.
int CNetSession::selectChannel(int newChannel)
{
    const int previous = channel;
    channel = newChannel == kDatagramChannel ? kDatagramChannel : kStreamChannel;
    return previous;
}

// Everything before messageStart is complete and may be sent, while everything after it belongs to
// the open message and can still be taken back. Both starts are noted before the kind byte is
// written, so a drop removes that byte too, and a new message ends the dropping of the last one.
void CNetSession::beginMessage(uint8_t kind)
{
    droppingMessage = false;
    messageStart[channel] = output[channel].size();
    loopedBackStart = incoming.size();
    write(&kind, 1);
}

size_t CNetSession::getCapacity(int which) const
{
    // The length word goes in front of the messages when a block is sent.
    const int size = which == kDatagramChannel ? udpBufferSize : tcpBufferSize;
    return size_t(std::max(size - 4, 0));
}

// Compares with the space left so that a huge size cannot overflow a sum. With a capacity of 996
// and 900 bytes held, used is 901 and at most 95 more fit.
bool CNetSession::fits(size_t size) const
{
    // One byte of every buffer stays free.
    const size_t used = output[channel].size() + 1;
    const size_t capacity = getCapacity(channel);
    return used <= capacity && size <= capacity - used;
}

// Makes room by sending the finished messages, then tries again. With a capacity of 996, 900 bytes
// held and the open message starting at 880, a write of 100 sends the first 880, keeps 20 and then
// fits.
void CNetSession::write(const void* bytes, size_t size)
{
    if (droppingMessage)
        return;
    if (!fits(size))
        flushCompleteMessages();
    std::vector<uint8_t>& buffer = output[channel];
    if (!fits(size)) {
        logNetwork("El buffer que se esta intentando enviar es demasiado grande");
        // The message is dropped whole, so that what is sent stays readable.
        buffer.resize(messageStart[channel]);
        // The looped-back copy is cut at the same message, so this machine does not read half of
        // what the others never get. The min keeps resize from growing a buffer that has become
        // shorter since.
        if (loopingBack)
            incoming.resize(std::min(incoming.size(), loopedBackStart));
        droppingMessage = true;
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    buffer.insert(buffer.end(), data, data + size);
    if (loopingBack)
        incoming.insert(incoming.end(), data, data + size);
    bytesWritten += int(size);
}

void CNetSession::flushCompleteMessages()
{
    std::vector<uint8_t>& buffer = output[channel];
    const size_t complete = messageStart[channel];
    // The open message is the first in the buffer, so there is nothing that could be sent without
    // splitting it.
    if (complete == 0)
        return;
    sendPending(channel, complete);
    buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(complete));
    // The open message has moved to the front, and its start must follow or a later drop would cut
    // in the wrong place.
    messageStart[channel] = 0;
}

// Sends the first `length` bytes of a channel's buffer as one block but leaves them there: the
// caller removes them.
void CNetSession::sendPending(int which, size_t length)
{
    const std::vector<uint8_t>& buffer = output[which];
    sendScratch.resize(4 + length);
    // The length word counts its own four bytes and goes lowest byte first: 10 bytes of messages
    // give 14, sent as 14, 0, 0, 0.
    const uint32_t word = uint32_t(4 + length);
    for (int i = 0; i < 4; ++i)
        sendScratch[size_t(i)] = uint8_t(word >> (8 * i));
    std::copy(buffer.begin(), buffer.begin() + std::ptrdiff_t(length), sendScratch.begin() + 4);
    // sendBuffer is not told the channel, so the selected one has to match the block during the
    // call.
    const int previous = selectChannel(which);
    sendBuffer(sendScratch.data(), sendScratch.size());
    if (previous != which)
        selectChannel(previous);
}

void CNetSession::countUnhandledMessage()
{
    ++unhandledMessages;
    ++trafficTotals.errors;
    ++trafficThisSecond.errors;
}

void CNetSession::countReceived(int messages, int bytes)
{
    trafficTotals.messagesReceived += messages;
    trafficTotals.bytesReceived += bytes;
    trafficThisSecond.messagesReceived += messages;
    trafficThisSecond.bytesReceived += bytes;
}

void CNetSession::countSent(int messages, int bytes)
{
    trafficTotals.messagesSent += messages;
    trafficTotals.bytesSent += bytes;
    trafficThisSecond.messagesSent += messages;
    trafficThisSecond.bytesSent += bytes;
}

// Puts the lowest byte first whatever the machine's own order: 258 goes out as 2, 1, 0, 0. The
// unsigned copy keeps the shifts well defined for negative values.
void CNetSession::writeInt(int32_t value)
{
    const uint32_t bits = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    write(bytes, sizeof bytes);
}

void CNetSession::writeShort(int16_t value)
{
    const uint16_t bits = uint16_t(value);
    const uint8_t bytes[2] = {uint8_t(bits), uint8_t(bits >> 8)};
    write(bytes, sizeof bytes);
}

// Sends the float's bit pattern, not a rounded number: 1.0 has the bits 0x3F800000 and goes out as
// 00 00 80 3F.
void CNetSession::writeFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeInt(bits);
}

// The length goes first and no terminator follows, so the text may hold zero bytes.
void CNetSession::writeString(const std::string& text)
{
    writeInt(int32_t(text.size()));
    write(text.data(), text.size());
}

// Every chunk is a message of its own, so a full buffer can be sent between chunks. A blob of two
// and a half chunks goes out as three messages, the last one half filled, and an empty blob sends
// nothing.
void CNetSession::sendBlob(uint8_t kind, int userId, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    const int previous = selectChannel(kStreamChannel);
    const size_t total = bytes.size();
    for (size_t offset = 0; offset < total; offset += kBlobChunkSize) {
        const size_t chunk = std::min(total - offset, size_t(kBlobChunkSize));
        beginMessage(kind);
        writeInt(userId);
        writeInt(int32_t(total));
        writeInt(int32_t(chunk));
        writeInt(int32_t(offset));
        write(bytes.data() + offset, chunk);
    }
    flush();
    // Comes after the flush because flush itself changes the selected channel.
    selectChannel(previous);
}

// Answers true only for the chunk that completes the blob, which is then in `blob`. The caller
// must make sure that `bytes` really holds header.chunkSize bytes.
bool CNetSession::appendBlobChunk(int senderUserId, const TBlobChunkHeader& header, const uint8_t* bytes,
                                  std::vector<uint8_t>& blob)
{
    // A client takes only chunks addressed to itself or to -1.
    if (isClient() && header.userId != ownUserId && header.userId != -1)
        return false;
    // There is one assembly per sender, so a sender's blobs must come one after another, not
    // interleaved.
    TBlobAssembly& assembly = blobs[senderUserId];
    // A chunk at offset 0 starts afresh and discards what an unfinished blob had gathered.
    if (header.offset == 0) {
        assembly.bytes.clear();
        assembly.totalSize = header.totalSize;
    }
    // Counts this chunk and what is held for all senders before anything is inserted, so the bound
    // covers their sum and not each blob alone.
    size_t assembled = size_t(std::max(header.chunkSize, 0));
    for (const auto& [sender, held] : blobs)
        assembled += held.bytes.size();
    if (assembled > kMaxAssembledBytes) {
        logWarning("Network blobs being put together would pass %u bytes: the blob of player %d dropped",
                   unsigned(kMaxAssembledBytes), senderUserId);
        blobs.erase(senderUserId);
        return false;
    }
    // The sizes come from a peer: the blob grows by what arrives, never by
    // what it claims.
    const int32_t received = int32_t(assembly.bytes.size());
    // Compares with what is still missing: of a blob of 100 bytes with 60 received, a chunk of 40
    // fits and one of 41 drops the blob. The negative size must be caught here, before it is used
    // to find the end of the chunk.
    if (header.chunkSize < 0 || assembly.totalSize <= 0 || header.chunkSize > assembly.totalSize - received) {
        logWarning("Network blob chunk of %d bytes does not fit its blob of %d: blob dropped", header.chunkSize,
                   assembly.totalSize);
        assembly = TBlobAssembly();
        return false;
    }
    assembly.bytes.insert(assembly.bytes.end(), bytes, bytes + header.chunkSize);
    if (int32_t(assembly.bytes.size()) != assembly.totalSize)
        return false;
    // The swap hands the bytes over without copying; the reset after it clears whatever `blob`
    // held before.
    blob.swap(assembly.bytes);
    assembly = TBlobAssembly();
    return true;
}

bool CNetSession::takeReceivedBlock(TReceivedBlock& block)
{
    if (receivedBlocks.empty())
        return false;
    block = receivedBlocks.front();
    receivedBlocks.pop_front();
    return true;
}

// Moves the stream output to the unread bytes as if it had arrived, without a length word.
// Datagram output stays where it is.
void CNetSession::loopBackOutput()
{
    std::vector<uint8_t>& stream = output[kStreamChannel];
    incoming.insert(incoming.end(), stream.begin(), stream.end());
    stream.clear();
    // Left at its old value, the start would point past the end of the emptied buffer.
    messageStart[kStreamChannel] = 0;
}

// Sends whole buffers, an open message included, so it belongs between messages and not inside
// one.
void CNetSession::flush()
{
    for (int which : {kStreamChannel, kDatagramChannel}) {
        if (output[which].empty())
            continue;
        sendPending(which, output[which].size());
        channel = which;
        output[which].clear();
        messageStart[which] = 0;
    }
    flushRequested = false;
}

void CNetSession::traceBlock(const uint8_t* bytes, size_t length, CSessionTrace::EDirection direction)
{
    const CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    // Without an engine or a render context the block is recorded at time 0.
    trace.record(context ? context->gameTime : 0.0f, direction, bytes, length);
}

void CNetSession::update()
{
    // Without peers there is nobody to send to; what is written waits, within
    // the buffers' bounds, for whoever flushes.
    if (!hasRemotePeers())
        return;
    if (!rateTimer.isDue() && !flushRequested)
        return;
    rateTimer.restart();
    flush();
}

size_t CNetSession::getLargestBlock() const
{
    return size_t(std::max(tcpBufferSize, udpBufferSize));
}

size_t CNetSession::getIncomingCapacity() const
{
    return 5 * getLargestBlock();
}

// Overwrites the four bytes of the length word with the marker and three zeros, so the messages
// behind it need not move. The block must be at least four bytes long.
void CNetSession::markBlock(uint8_t* block, int senderId, int length, bool datagram)
{
    block[0] = kBlockMarker;
    block[1] = block[2] = block[3] = 0;
    noteReceivedBlock(senderId, length, datagram);
}

void CNetSession::refuseUnreadableBlock(int senderId, const std::string& sender, const std::string& reason)
{
    logNetwork("CNetSession: block from %s refused: %s", sender.c_str(), reason.c_str());
    refuseBlockOf(senderId);
}

double CNetSession::getPeerTimeLimit()
{
    const CGame* game = CGame::instance();
    // Without a game the default options give the limit.
    return double(game ? game->getOptions().netTimeoutIntegrity : TGameOptions().netTimeoutIntegrity);
}

void CNetSession::pollNetwork(bool readDatagramFirst)
{
    // A flood of datagrams must not hold the frame.
    constexpr int kMaxReceivesPerCall = 64;
    acceptConnection(readDatagramFirst);
    const size_t capacity = getIncomingCapacity();
    for (int i = 0; i < kMaxReceivesPerCall && canReceive(); ++i) {
        const size_t unread = incoming.size();
        // Stops while there is still less than one largest block of room, so receive always has
        // space for a whole one. With a largest block of 4000 the capacity is 20000, and reading
        // goes on while at most 16000 bytes are unread.
        if (unread + getLargestBlock() > capacity)
            return;
        // Receive writes straight into the vector, so it is stretched first and then cut back to
        // what came. The cut precedes the check of the result, so a failed receive leaves no
        // filler bytes behind.
        incoming.resize(capacity);
        const int received = receive(incoming.data() + unread, capacity - unread);
        incoming.resize(unread + size_t(std::max(received, 0)));
        if (received <= 0)
            return;
    }
}

// Answers an empty path for a refused name, which the caller has to check for.
std::string CNetSession::rulesFilePath() const
{
    const std::string& rules = serverInfo.getRules();
    // A rules name is a file title: no folder, no drive.
    if (rules.find_first_of("/\\:") == std::string::npos)
        return "data/rules/" + rules + ".lua";
    logWarning("CNetSession: refusing rules name '%s': outside the rules folder", rules.c_str());
    return std::string();
}

// The figures are per second only if this is called once a second. The running counts are copied
// before they are cleared, while trafficTotals goes on growing.
void CNetSession::updateTrafficFigures()
{
    bytesSentPerSecond = bytesWritten;
    bytesWritten = 0;
    trafficLastSecond = trafficThisSecond;
    trafficThisSecond = TTraffic();
}

CLocalSession::CLocalSession() = default;
