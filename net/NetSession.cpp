#include "net/NetSession.h"

#include <algorithm>
#include <cstring>

#include "engine/Engine/Engine.h"
#include "engine/Engine/UsedFileRegistry.h"
#include "engine/app/RenderContext.h"
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/army/UnitInstance.h"
#include "net/DataFileSync.h"

TNetPlayer* CNetSession::getPlayer(int userId)
{
    auto found = std::find_if(players.begin(), players.end(),
                              [userId](const TNetPlayer& player) { return player.userId == userId; });
    return found == players.end() ? nullptr : &*found;
}

void CNetSession::addPlayer(const TNetPlayer& player)
{
    if (TNetPlayer* known = getPlayer(player.userId))
        *known = player;
    else
        players.push_back(player);
    markPlayersChanged();
}

void CNetSession::removePlayer(int userId)
{
    players.erase(std::remove_if(players.begin(), players.end(),
                                 [userId](const TNetPlayer& player) { return player.userId == userId; }),
                  players.end());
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
    return resolved.empty() ? -1 : ::getFileSize(resolved);
}

bool CNetSession::downloadMissingFiles(const VFileEntries&)
{
    return true;
}

void CNetSession::answerFileRequest(const int32_t header[4], const std::string& path)
{
    const CEngine* engine = CEngine::instance();
    const CUsedFileRegistry* usedFiles = engine ? engine->getUsedFiles() : nullptr;
    if (!isServer() || !usedFiles)
        return;
    TFileRequest request;
    request.userId = header[0];
    request.offset = header[1];
    request.length = header[2];
    request.mode = header[3];
    CDataFileServer(usedFiles->getFiles(), serverInfo.getName()).answer(*this, request, path);
}

void CNetSession::sendScript(const std::string& code, int targetUserId)
{
    const int previous = selectChannel(kStreamChannel);
    beginMessage(kScriptMessage);
    writeInt(targetUserId);
    writeString(code);
    selectChannel(previous);
}

int CNetSession::selectChannel(int newChannel)
{
    const int previous = channel;
    channel = newChannel == kDatagramChannel ? kDatagramChannel : kStreamChannel;
    return previous;
}

void CNetSession::beginMessage(uint8_t kind)
{
    ++trafficTotals.messagesSent;
    ++trafficThisSecond.messagesSent;
    write(&kind, 1);
}

void CNetSession::write(const void* bytes, size_t size)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    std::vector<uint8_t>& buffer = output[channel];
    buffer.insert(buffer.end(), data, data + size);
    if (loopingBack)
        incoming.insert(incoming.end(), data, data + size);
    bytesWritten += int(size);
    trafficTotals.bytesSent += int32_t(size);
    trafficThisSecond.bytesSent += int32_t(size);
}

void CNetSession::countReceived(int messages, int bytes)
{
    trafficTotals.messagesReceived += messages;
    trafficTotals.bytesReceived += bytes;
    trafficThisSecond.messagesReceived += messages;
    trafficThisSecond.bytesReceived += bytes;
}

void CNetSession::countError()
{
    ++trafficTotals.errors;
    ++trafficThisSecond.errors;
}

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

void CNetSession::writeFloat(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeInt(bits);
}

void CNetSession::writeString(const std::string& text)
{
    writeInt(int32_t(text.size()));
    write(text.data(), text.size());
}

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
    selectChannel(previous);
}

bool CNetSession::appendBlobChunk(const TBlobChunkHeader& header, const uint8_t* bytes, std::vector<uint8_t>& blob)
{
    if (isClient() && header.userId != ownUserId && header.userId != -1)
        return false;
    if (header.offset == 0) {
        blobBuffer.clear();
        blobTotalSize = header.totalSize;
    }
    // The sizes come from a peer: the blob grows by what arrives, never by
    // what it claims.
    if (header.chunkSize < 0 || blobTotalSize <= 0 || header.chunkSize > blobTotalSize - int32_t(blobBuffer.size())) {
        logWarning("Network blob chunk of %d bytes does not fit its blob of %d: blob dropped", header.chunkSize,
                   blobTotalSize);
        blobBuffer.clear();
        blobTotalSize = 0;
        return false;
    }
    blobBuffer.insert(blobBuffer.end(), bytes, bytes + header.chunkSize);
    if (int32_t(blobBuffer.size()) != blobTotalSize)
        return false;
    blob.swap(blobBuffer);
    blobBuffer.clear();
    blobTotalSize = 0;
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

void CNetSession::loopBackOutput()
{
    std::vector<uint8_t>& stream = output[kStreamChannel];
    incoming.insert(incoming.end(), stream.begin(), stream.end());
    stream.clear();
}

void CNetSession::flush()
{
    // What a session without peers sends goes nowhere, but a trace keeps it
    // as the blocks a server would send: length word, then the messages.
    for (std::vector<uint8_t>& buffer : output) {
        if (trace.isOpen() && !buffer.empty()) {
            std::vector<uint8_t> block(4);
            const uint32_t length = uint32_t(buffer.size() + 4);
            for (int i = 0; i < 4; ++i)
                block[size_t(i)] = uint8_t(length >> (8 * i));
            block.insert(block.end(), buffer.begin(), buffer.end());
            traceBlock(block.data(), block.size(), CSessionTrace::SENT);
        }
        buffer.clear();
    }
    flushRequested = false;
}

void CNetSession::traceBlock(const uint8_t* bytes, size_t length, CSessionTrace::EDirection direction)
{
    const CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    trace.record(context ? context->gameTime : 0.0f, direction, bytes, length);
}

void CNetSession::receiveIncoming()
{
    const size_t room = size_t(5 * std::max(tcpBufferSize, udpBufferSize));
    const size_t used = incoming.size();
    if (used >= room)
        return;
    incoming.resize(room);
    incoming.resize(used + receive(incoming.data() + used, room - used));
}

void CNetSession::updateTrafficFigures()
{
    bytesSentPerSecond = bytesWritten;
    bytesWritten = 0;
    trafficLastSecond = trafficThisSecond;
    trafficThisSecond = TTraffic();
}

CLocalSession::CLocalSession() = default;
