// Reading the messages the session received and handing them to the state.
#include <cstring>
#include <string>

#include "engine/support/Bytes.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameState.h"
#include "net/NetSession.h"

namespace {

// A player joined: his 4-byte user id.
constexpr uint8_t kPlayerJoinsMessage = 0x40;
// A chunk of the missions document, a blob.
constexpr uint8_t kMissionsStatusMessage = 0x48;
// A mission's clock: its name (string), the seconds run on its time limit.
constexpr uint8_t kMissionValueMessage = 0x49;

// Little-endian fields from a byte buffer; a read past the end fails and
// leaves the value alone.
class CMessageReader {
public:
    explicit CMessageReader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    bool atEnd() const { return position >= bytes.size(); }
    size_t getPosition() const { return position; }
    bool readByte(uint8_t& value)
    {
        if (atEnd())
            return false;
        value = bytes[position++];
        return true;
    }
    bool readInt(int32_t& value)
    {
        if (bytes.size() - position < 4)
            return false;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(bytes[position + size_t(i)]) << (8 * i);
        position += 4;
        value = int32_t(bits);
        return true;
    }

    // A blob chunk's header and bytes; false, reading nothing, when the chunk
    // claims more than a chunk may hold or more than is left.
    bool readBlobChunk(TBlobChunkHeader& header, const uint8_t*& chunk)
    {
        const size_t start = position;
        if (readInt(header.userId) && readInt(header.totalSize) && readInt(header.chunkSize) && readInt(header.offset)
            && header.chunkSize >= 0 && header.chunkSize <= CNetSession::kBlobChunkSize
            && size_t(header.chunkSize) <= bytes.size() - position) {
            chunk = bytes.data() + position;
            position += size_t(header.chunkSize);
            return true;
        }
        position = start;
        return false;
    }
    // A 32-bit length, then that many characters.
    bool readString(std::string& text)
    {
        int32_t length = 0;
        const size_t start = position;
        if (!readInt(length) || length < 0 || size_t(length) > bytes.size() - position) {
            position = start;
            return false;
        }
        text.assign(bytes.begin() + std::ptrdiff_t(position), bytes.begin() + std::ptrdiff_t(position + size_t(length)));
        position += size_t(length);
        return true;
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

} // namespace

int CGameState::processNetworkMessages(int maxMessages)
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    if (!session)
        return 0;
    if (stopAfterEachMessage())
        maxMessages = 1;
    // The handlers may write (and loop back) new messages: read a copy.
    std::vector<uint8_t> data;
    data.swap(session->getIncoming());
    CMessageReader reader(data);
    int handled = 0;
    while (!reader.atEnd() && (maxMessages == 0 || handled < maxMessages)) {
        uint8_t kind = 0;
        reader.readByte(kind);
        if (kind == kMissionsStatusMessage) {
            TBlobChunkHeader header;
            const uint8_t* chunk = nullptr;
            if (!reader.readBlobChunk(header, chunk)) {
                logWarning("Network message 0x%02X cut short: dropped", kind);
                return handled;
            }
            ++handled;
            VBytes blob;
            if (!session->appendBlobChunk(header, chunk, blob))
                continue;
            if (blob.isCompressed() && blob.uncompress() < 0)
                continue;
            onMissionsStatus(std::string(blob.begin(), blob.end()));
            continue;
        }
        if (kind == kMissionValueMessage) {
            std::string missionName;
            int32_t value = 0;
            if (!reader.readString(missionName) || !reader.readInt(value)) {
                logWarning("Network message 0x%02X cut short: dropped", kind);
                return handled;
            }
            ++handled;
            onMissionValue(missionName, value);
            continue;
        }
        if (kind != kPlayerJoinsMessage) {
            logWarning("Network message of unknown kind 0x%02X: %u bytes dropped", kind,
                       unsigned(data.size() - reader.getPosition() + 1));
            return handled;
        }
        int32_t playerId = 0;
        if (!reader.readInt(playerId)) {
            logWarning("Network message 0x%02X cut short: dropped", kind);
            return handled;
        }
        ++handled;
        if (!session->getPlayer(playerId)) {
            logWarning("Player %d joins but is unknown: message ignored", playerId);
            continue;
        }
        onPlayerJoins(playerId, false);
    }
    // What was left unread waits for the next call, before anything the
    // handlers added meanwhile.
    std::vector<uint8_t>& incoming = session->getIncoming();
    incoming.insert(incoming.begin(), data.begin() + std::ptrdiff_t(reader.getPosition()), data.end());
    return handled;
}
