// Reading the messages the session received and handing them to the state.
#include "game/states/GameMessages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/math/WorldBounds.h"
#include "engine/support/Bytes.h"
#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/NetStatus.h"
#include "game/items/ItemStatus.h"
#include "game/script/CodeOrigin.h"
#include "game/states/GameState.h"
#include "game/states/GameStateStack.h"
#include "game/states/MessageReader.h"
#include "game/states/SessionMessages.h"
#include "net/DataFileSync.h"
#include "net/NetSession.h"
#include "net/WireBytes.h"

namespace {

// The kinds of the game messages: one kind byte, then the payload.
enum EMessageKind : uint8_t {
    UNIT_POSITION = 0x10,      // int16 unit, float x, float z
    CHANGE_WEAPON = 0x11,      // int32 unit, string weapon
    UNIT_HIT = 0x12,           // int16 attacker, int16 target, int8 bone volume, 3 floats, float damage
    UNIT_REMOVED = 0x13,       // int16 unit
    UNIT_VITAL_STATE = 0x14,   // int16 unit, float life, float mana, byte died
    UNIT_ENEMY = 0x15,         // int16 unit, int32 enemy (-1 none)
    UNIT_STATUS_LAST = 0x27,   // 0x21..0x27: a unit state record of kind - 0x20 (CNetStatus)
    PLAYER_INPUT = 0x30,       // int32 player, 16-byte input
    ASSIGN_UNIT = 0x31,        // int32 player, int32 unit
    ACTION_FLAG = 0x32,        // int32 player, int16 unit, byte flag
    AIM_ORDER = 0x33,          // int16 unit, int16 target, 3 floats
    CAST_SPELL = 0x34,         // int16 unit, string spell
    REMOVE_TIMED_ACTIONS = 0x35, // byte kind, int32 argument
    PLAYER_JOINS = 0x40,       // int32 player
    PLAYER_LIST = 0x41,        // int32 count, count 80-byte player records
    PLAYER_LEAVES = 0x42,      // int32 player
    CONNECTION_LOST = 0x43,    // nothing
    SERVER_TIME = 0x44,        // float
    STATUS_REQUEST = 0x45,     // int32 player
    STATUS_ANSWER = 0x46,      // blob
    TIME_MARKER = 0x47,        // two int32
    MISSIONS_STATUS = 0x48,    // blob
    MISSION_VALUE = 0x49,      // string mission, int32 value
    PLAYER_JOINS_LATE = 0x4A,  // int32 player
    RESYNCHRONISE = 0x4B,      // int32 player
    KEEP_ALIVE = 0x4C,         // int32 player
    SCRIPT = 0x50,             // int32 target player, string Lua text
    FILE_LIST = 0x60,          // blob
    FILE_REQUEST = 0x61,       // four int32, string path
    SERVER_READY = 0x62,       // int32 player
    ITEM_STATUS = 0x70,        // TItemStatus record
    KILLING_PARTICLES = 0x80,  // int32 kind, int32 system, int32 value, int16 unit
    SERVER_PAUSED = 0x90,      // int32, not used
    SERVER_RESUMED = 0x91,     // int32, not used
    CHAT = 0xA0,               // int32 sender, int32 target, string text
};

// However much waits, one call reads for no longer: a backlog is worked off
// over the next frames, and the session reads no more from the network
// while its incoming window is full.
constexpr double kReadingBudgetSeconds = 0.03;

// Lua from a peer, from this client's server or from a recording (which may
// come from any player) is not the game's own code; a server's own text,
// looped back, is.
ECodeOrigin scriptOrigin(const CNetSession& session, const TMessageSender& sender)
{
    if (sender.peer)
        return ECodeOrigin::CLIENT_MESSAGE;
    return session.isClient() ? ECodeOrigin::SERVER_MESSAGE : ECodeOrigin::GAME;
}

bool isKnownUnit(int unitId, uint8_t kind)
{
    const CArmyManager* army = CArmyManager::current();
    if (army && army->isValidUnitId(unitId))
        return true;
    logWarning("Network message 0x%02X about unknown unit %d ignored", kind, unitId);
    return false;
}

// Values a peer sent that the game cannot use (not numbers, out of range)
// drop the one message they came in.
bool isSane(bool sane, uint8_t kind, int unitId)
{
    if (!sane)
        logWarning("Network message 0x%02X about unit %d carries values out of range: ignored", kind, unitId);
    return sane;
}

bool isFiniteMessagePoint(const TPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool isKnownPlayer(CNetSession& session, int playerId, uint8_t kind)
{
    if (session.getPlayer(playerId))
        return true;
    logWarning("Network message 0x%02X about unknown player %d ignored", kind, playerId);
    return false;
}

// The kinds a client writes: a server takes nothing else from its peers.
bool isClientKind(uint8_t kind)
{
    switch (kind) {
    case PLAYER_INPUT:
    case ASSIGN_UNIT:
    case AIM_ORDER:
    case CAST_SPELL:
    case PLAYER_JOINS:
    case PLAYER_LEAVES:
    case STATUS_REQUEST:
    case KEEP_ALIVE:
    case SCRIPT:
    case FILE_LIST:
    case FILE_REQUEST:
    case SERVER_READY:
    case CHAT:
        return true;
    default:
        return false;
    }
}

// The kinds a client sends as datagrams: his input and his own unit's
// orders. Anybody can send a datagram from a player's address; what his
// stream is there for (leaving, Lua, requests the host answers in bulk) is
// taken from his stream only.
bool isDatagramKind(uint8_t kind)
{
    return kind == PLAYER_INPUT || kind == AIM_ORDER || kind == CAST_SPELL;
}

// A peer may order only the unit he controls.
bool isPeersOwnUnit(CNetSession& session, const TMessageSender& sender, int unitId, uint8_t kind)
{
    if (!sender.peer)
        return true;
    const TNetPlayer* player = session.getPlayer(sender.userId);
    if (player && player->unitId == unitId)
        return true;
    logWarning("Network message 0x%02X from player %d about unit %d he does not control ignored", kind,
               sender.userId, unitId);
    return false;
}

// A peer's list of files unpacks to no more than a list can be: a few
// compressed bytes must not cost the host the time of a huge one.
bool isListSized(const VBytes& blob)
{
    const bool packed = blob.isCompressed() && blob.size() >= size_t(kBlobHeaderSize);
    const uint32_t size = packed ? uint32_t(getWireInt(blob.data() + 4)) : uint32_t(blob.size());
    if (size <= uint32_t(CDataFileServer::kMaxListTextSize))
        return true;
    logWarning("Network file list of %u bytes is larger than any game's: refused", unsigned(size));
    return false;
}

enum class EMarker { READ, CUT_SHORT, FORGED };

// Follows the received blocks through the incoming data: who sent the
// messages being read, and where his block ends. Inside a block the reader
// reads nothing past the block's end.
class CBlockTracker {
public:
    CBlockTracker(CNetSession& session, CMessageReader& reader, size_t dataEnd)
        : session(session), reader(reader), dataEnd(dataEnd)
    {
        leave();
    }

    const TMessageSender& getSender() const { return sender; }
    bool isInBlock() const { return inBlock(); }

    // Past its block's end the data is this machine's own again.
    void update()
    {
        if (inBlock() && reader.getPosition() >= blockEnd)
            leave();
    }

    // The kind byte of a marker was read: a new block begins after the
    // marker, unless the marker lies inside a peer's block, where only the
    // peer can have put it.
    EMarker enter()
    {
        if (inBlock() && sender.peer)
            return EMarker::FORGED;
        if (!reader.skip(kMarkerSize - 1))
            return EMarker::CUT_SHORT;
        const size_t markerEnd = reader.getPosition();
        CNetSession::TReceivedBlock block;
        if (!session.takeReceivedBlock(block)) {
            // A block nobody noted: from nobody this machine knows, unless
            // nobody else can have sent it.
            block.senderUserId = session.hasRemotePeers() ? kUnknownSender : session.getLocalUserId();
            block.length = int32_t(dataEnd - markerEnd) + kMarkerSize;
        }
        setSender(block.senderUserId, block.datagram);
        const size_t body = block.length > kMarkerSize ? size_t(block.length - kMarkerSize) : 0;
        blockEnd = markerEnd + std::min(body, dataEnd - markerEnd);
        reader.setEnd(blockEnd);
        return EMarker::READ;
    }

    // The reading stopped: the rest of the block waits, behind a marker of
    // its own, for the next reading.
    void keepRest(std::vector<uint8_t>& rest)
    {
        const size_t position = reader.getPosition();
        if (!inBlock() || position >= blockEnd)
            return;
        session.returnReceivedBlock({sender.userId, int32_t(blockEnd - position) + kMarkerSize, sender.datagram});
        const uint8_t marker[kMarkerSize] = {CNetSession::kBlockMarker, 0, 0, 0};
        rest.insert(rest.begin(), marker, marker + kMarkerSize);
    }

    // The rest of the block being read is skipped; false when no block is
    // being read.
    bool skipRestOfBlock()
    {
        if (!inBlock())
            return false;
        reader.skip(reader.getRemaining());
        return true;
    }

    // The data is dropped: so are the notes of the blocks in it.
    void dropAll()
    {
        CNetSession::TReceivedBlock block;
        while (session.takeReceivedBlock(block)) {
        }
    }

private:
    static constexpr size_t kNoBlock = size_t(-1);
    static constexpr int32_t kMarkerSize = 4;
    static constexpr int kUnknownSender = std::numeric_limits<int>::min();

    bool inBlock() const { return blockEnd != kNoBlock; }

    void leave()
    {
        blockEnd = kNoBlock;
        reader.setEnd(dataEnd);
        setSender(session.getLocalUserId());
    }

    void setSender(int userId, bool datagram = false)
    {
        sender.userId = userId;
        sender.datagram = datagram;
        sender.peer = session.isServer() && session.hasRemotePeers() && userId != session.getLocalUserId();
    }

    CNetSession& session;
    CMessageReader& reader;
    const size_t dataEnd;
    TMessageSender sender;
    size_t blockEnd = kNoBlock;
};

const char* describeRefusal(CGameState::EMessageRead result)
{
    switch (result) {
    case CGameState::EMessageRead::UNKNOWN_KIND:
        return "is of an unknown kind";
    case CGameState::EMessageRead::CUT_SHORT:
        return "is cut short";
    case CGameState::EMessageRead::FORGED_MARKER:
        return "is a block marker inside a block";
    case CGameState::EMessageRead::NOT_FROM_CLIENT:
        return "is refused: only the server sends it";
    case CGameState::EMessageRead::TOO_LARGE:
        return "is refused: larger than any game's";
    case CGameState::EMessageRead::UNSOUND_BLOB:
        return "is refused: its blob does not uncompress";
    default:
        return "";
    }
}

} // namespace

int CGameState::processNetworkMessages(int maxMessages)
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    if (!session)
        return 0;
    session->pollNetwork(false);
    if (stopAfterEachMessage())
        maxMessages = 1;
    // The handlers may write (and loop back) new messages: read a copy.
    std::vector<uint8_t> data;
    data.swap(session->getIncoming());
    CMessageReader reader(data);
    CBlockTracker blocks(*session, reader, data.size());
    const double deadline = getTimeSeconds() + kReadingBudgetSeconds;
    int handled = 0;
    // A handler that puts another state on top (a pause, a resynchronisation)
    // leaves the messages after its own to that state.
    const CGameStateStack& stack = game->getStateStack();
    const CGameState* topBefore = stack.top();
    while (reader.getPosition() < data.size() && (maxMessages == 0 || handled < maxMessages)
           && stack.top() == topBefore) {
        if (getTimeSeconds() > deadline) {
            logNetwork("Too many time processing network messages %d!!", handled);
            break;
        }
        blocks.update();
        // What another machine sent never stops the game with a box.
        const CNetworkReportScope reports(scriptOrigin(*session, blocks.getSender()) != ECodeOrigin::GAME);
        const size_t messageStart = reader.getPosition();
        uint8_t kind = 0;
        reader.readByte(kind);
        EMessageRead result = EMessageRead::MARKER;
        if (kind == CNetSession::kBlockMarker) {
            const EMarker marker = blocks.enter();
            if (marker != EMarker::READ)
                result = marker == EMarker::FORGED ? EMessageRead::FORGED_MARKER : EMessageRead::CUT_SHORT;
        } else {
            result = readMessage(kind, reader, *session, blocks.getSender());
        }
        if (result == EMessageRead::MARKER)
            continue;
        if (result != EMessageRead::READ && result != EMessageRead::STOP) {
            if (result == EMessageRead::UNKNOWN_KIND) {
                session->countUnhandledMessage();
                onUnhandledMessage(kind);
            }
            // A bad message costs its sender the rest of his block only: the
            // other players' blocks behind it are read as ever.
            const size_t left = blocks.isInBlock() ? reader.getPosition() - messageStart + reader.getRemaining()
                                                   : data.size() - messageStart;
            const TMessageSender& sender = blocks.getSender();
            if (sender.datagram) {
                // Anybody can send it in the player's name: one folded line
                // a second, and nothing held against him.
                logNetwork("Network datagram in the name of player %d refused: its bytes dropped", sender.userId);
            } else {
                logWarning("Network message 0x%02X from player %d %s: the %u bytes left dropped", kind,
                           sender.userId, describeRefusal(result), unsigned(left));
                if (sender.peer)
                    session->refuseBlockOf(sender.userId);
            }
            if (blocks.skipRestOfBlock())
                continue;
            blocks.dropAll();
            return handled;
        }
        ++handled;
        if (result == EMessageRead::STOP)
            break;
    }
    // What was left unread waits for the next call, before anything the
    // handlers added meanwhile.
    std::vector<uint8_t> rest(data.begin() + std::ptrdiff_t(reader.getPosition()), data.end());
    blocks.keepRest(rest);
    std::vector<uint8_t>& incoming = session->getIncoming();
    incoming.insert(incoming.begin(), rest.begin(), rest.end());
    return handled;
}

CGameState::EMessageRead CGameState::readMessage(uint8_t kind, CMessageReader& reader, CNetSession& session,
                                                 const TMessageSender& sender)
{
    if (sender.peer && !isClientKind(kind))
        return EMessageRead::NOT_FROM_CLIENT;
    if (sender.peer && sender.datagram && !isDatagramKind(kind))
        return EMessageRead::NOT_BY_DATAGRAM;
    if (kind >= UNIT_POSITION && kind <= UNIT_STATUS_LAST)
        return readUnitMessage(kind, reader);
    switch (kind) {
    case PLAYER_INPUT: {
        TPlayerInputMessage message;
        uint8_t input[TNetInput::kSize];
        if (!reader.readInt(message.playerId) || !reader.readBytes(input, sizeof input))
            return EMessageRead::CUT_SHORT;
        message.playerId = sender.actingFor(message.playerId);
        message.input.fromBytes(input, sizeof input);
        if (isKnownPlayer(session, message.playerId, kind))
            onPlayerInput(message);
        return EMessageRead::READ;
    }
    case ACTION_FLAG: {
        TActionFlagMessage message;
        int16_t unitId = -1;
        uint8_t flag = 0;
        if (!reader.readInt(message.playerId) || !reader.readShort(unitId) || !reader.readByte(flag))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        message.flag = flag != 0;
        // Meant for one machine: the others read past it.
        if (message.playerId == session.getOwnUserId() && isKnownUnit(unitId, kind))
            onActionFlag(message);
        return EMessageRead::READ;
    }
    case AIM_ORDER: {
        TAimOrderMessage message;
        int16_t unitId = -1, targetId = -1;
        if (!reader.readShort(unitId) || !reader.readShort(targetId) || !reader.readPoint(message.aim))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        message.targetId = targetId;
        if (isKnownUnit(unitId, kind) && isPeersOwnUnit(session, sender, unitId, kind))
            onAimOrder(message);
        return EMessageRead::READ;
    }
    case CAST_SPELL: {
        TCastSpellMessage message;
        int16_t unitId = -1;
        if (!reader.readShort(unitId) || !reader.readString(message.spellName))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        if (isKnownUnit(unitId, kind) && isPeersOwnUnit(session, sender, unitId, kind))
            onCastSpell(message);
        return EMessageRead::READ;
    }
    case REMOVE_TIMED_ACTIONS: {
        TRemoveTimedActionsMessage message;
        uint8_t actionKind = 0;
        if (!reader.readByte(actionKind) || !reader.readInt(message.argument))
            return EMessageRead::CUT_SHORT;
        message.actionKind = actionKind;
        onRemoveTimedActions(message);
        return EMessageRead::READ;
    }
    case CONNECTION_LOST:
        onConnectionLost();
        return EMessageRead::STOP;
    case SERVER_TIME: {
        float serverTime = 0.0f;
        if (!reader.readFloat(serverTime))
            return EMessageRead::CUT_SHORT;
        onServerTime(serverTime);
        return EMessageRead::READ;
    }
    case TIME_MARKER: {
        int32_t first = 0, second = 0;
        if (!reader.readInt(first) || !reader.readInt(second))
            return EMessageRead::CUT_SHORT;
        onMessage71(first, second);
        return EMessageRead::READ;
    }
    case MISSION_VALUE: {
        std::string missionName;
        int32_t value = 0;
        if (!reader.readString(missionName) || !reader.readInt(value))
            return EMessageRead::CUT_SHORT;
        onMissionValue(missionName, value);
        return EMessageRead::READ;
    }
    case ITEM_STATUS: {
        TItemStatus status;
        if (!status.read(reader))
            return EMessageRead::CUT_SHORT;
        // An unknown taking unit reads as none.
        onItemStatus(status);
        return EMessageRead::READ;
    }
    case KILLING_PARTICLES: {
        TKillingParticleMessage message;
        int16_t unitId = -1;
        if (!reader.readInt(message.kind) || !reader.readInt(message.systemId) || !reader.readInt(message.value)
            || !reader.readShort(unitId))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        onKillingParticleSystem(message);
        return EMessageRead::READ;
    }
    case SERVER_PAUSED:
    case SERVER_RESUMED: {
        int32_t unused = 0;
        if (!reader.readInt(unused))
            return EMessageRead::CUT_SHORT;
        if (kind == SERVER_PAUSED)
            onServerPaused();
        else
            onServerResumed();
        return EMessageRead::READ;
    }
    case CHAT: {
        TChatMessage message;
        if (!reader.readInt(message.senderId) || !reader.readInt(message.target) || !reader.readString(message.text))
            return EMessageRead::CUT_SHORT;
        message.senderId = sender.actingFor(message.senderId);
        if (isKnownPlayer(session, message.senderId, kind))
            onChatMessage(message);
        return EMessageRead::READ;
    }
    default:
        return readSessionMessage(kind, reader, session, sender);
    }
}

CGameState::EMessageRead CGameState::readUnitMessage(uint8_t kind, CMessageReader& reader)
{
    int16_t unitId = -1;
    switch (kind) {
    case UNIT_POSITION: {
        TUnitPositionMessage message;
        if (!reader.readShort(unitId) || !reader.readFloat(message.x) || !reader.readFloat(message.z))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        const bool inWorld = isWorldCoordinate(message.x) && isWorldCoordinate(message.z);
        if (isKnownUnit(unitId, kind) && isSane(inWorld, kind, unitId))
            onUnitPosition(message);
        return EMessageRead::READ;
    }
    case CHANGE_WEAPON: {
        TChangeWeaponMessage message;
        int32_t unitField = 0;
        if (!reader.readInt(unitField) || !reader.readString(message.weaponName))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitField;
        if (isKnownUnit(message.unitId, kind))
            onChangeWeapon(message);
        return EMessageRead::READ;
    }
    case UNIT_HIT: {
        TUnitHitMessage message;
        int16_t attackerId = -1;
        uint8_t volume = 0;
        if (!reader.readShort(attackerId) || !reader.readShort(unitId) || !reader.readByte(volume)
            || !reader.readPoint(message.point) || !reader.readFloat(message.damage))
            return EMessageRead::CUT_SHORT;
        message.attackerId = attackerId;
        message.targetId = unitId;
        message.volumeIndex = int8_t(volume);
        if (isKnownUnit(unitId, kind)
            && isSane(isFiniteMessagePoint(message.point) && std::isfinite(message.damage), kind, unitId))
            onUnitHit(message);
        return EMessageRead::READ;
    }
    case UNIT_REMOVED:
        if (!reader.readShort(unitId))
            return EMessageRead::CUT_SHORT;
        if (isKnownUnit(unitId, kind))
            onUnitRemoved(unitId);
        return EMessageRead::READ;
    case UNIT_VITAL_STATE: {
        TUnitVitalStateMessage message;
        uint8_t died = 0;
        if (!reader.readShort(unitId) || !reader.readFloat(message.life) || !reader.readFloat(message.mana)
            || !reader.readByte(died))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        message.died = died != 0;
        if (isKnownUnit(unitId, kind)
            && isSane(std::isfinite(message.life) && std::isfinite(message.mana), kind, unitId))
            onUnitVitalState(message);
        return EMessageRead::READ;
    }
    case UNIT_ENEMY: {
        TUnitEnemyMessage message;
        if (!reader.readShort(unitId) || !reader.readInt(message.enemyId))
            return EMessageRead::CUT_SHORT;
        message.unitId = unitId;
        if (isKnownUnit(unitId, kind))
            onUnitEnemy(message);
        return EMessageRead::READ;
    }
    default: {
        const int recordKind = CNetStatus::kindOfMessage(kind);
        if (recordKind == CNetStatus::NONE)
            return EMessageRead::UNKNOWN_KIND;
        CNetStatus status;
        if (!status.read(reader, recordKind))
            return EMessageRead::CUT_SHORT;
        if (isKnownUnit(status.unitId, kind) && isSane(status.hasSaneValues(), kind, status.unitId))
            onUnitStatus(status);
        return EMessageRead::READ;
    }
    }
}

CGameState::EMessageRead CGameState::readSessionMessage(uint8_t kind, CMessageReader& reader, CNetSession& session,
                                                        const TMessageSender& sender)
{
    switch (kind) {
    case MISSIONS_STATUS:
    case STATUS_ANSWER:
    case FILE_LIST: {
        TBlobChunkHeader header;
        const uint8_t* chunk = nullptr;
        if (!reader.readBlobChunk(header, chunk))
            return EMessageRead::CUT_SHORT;
        header.userId = sender.actingFor(header.userId);
        VBytes blob;
        if (!session.appendBlobChunk(sender.userId, header, chunk, blob))
            return EMessageRead::READ;
        if (kind == FILE_LIST && !isListSized(blob))
            return EMessageRead::TOO_LARGE;
        // Why is told with the sender's name, by the caller, as one line.
        std::string failure;
        if (blob.isCompressed() && blob.uncompress(&failure) < 0)
            return EMessageRead::UNSOUND_BLOB;
        if (kind == MISSIONS_STATUS)
            onMissionsStatus(std::string(blob.begin(), blob.end()));
        else if (kind == STATUS_ANSWER)
            CSessionMessages::onGameStatus(blob);
        else if (isKnownPlayer(session, header.userId, kind)
                 && !CSessionMessages::onFileList(session, header.userId, blob))
            return EMessageRead::TOO_LARGE;
        return EMessageRead::READ;
    }
    case PLAYER_LIST:
        if (!CSessionMessages::readPlayerList(reader, session))
            return EMessageRead::CUT_SHORT;
        onPlayersAssigned();
        return EMessageRead::READ;
    case ASSIGN_UNIT: {
        int32_t playerId = -1, unitId = -1;
        if (!reader.readInt(playerId) || !reader.readInt(unitId))
            return EMessageRead::CUT_SHORT;
        CSessionMessages::assignUnit(session, sender.actingFor(playerId), unitId);
        return EMessageRead::READ;
    }
    case FILE_REQUEST: {
        int32_t header[4] = {0, 0, 0, 0};
        std::string path;
        if (!reader.readInt(header[0]) || !reader.readInt(header[1]) || !reader.readInt(header[2])
            || !reader.readInt(header[3]) || !reader.readString(path))
            return EMessageRead::CUT_SHORT;
        header[0] = sender.actingFor(header[0]);
        if (isKnownPlayer(session, header[0], kind))
            session.answerFileRequest(header, path);
        return EMessageRead::READ;
    }
    case SCRIPT: {
        int32_t target = -1;
        std::string code;
        if (!reader.readInt(target) || !reader.readString(code))
            return EMessageRead::CUT_SHORT;
        // A peer's code runs on the server for the peer alone, wherever he
        // meant it to go.
        target = sender.actingFor(target);
        if (target < 0 || isKnownPlayer(session, target, kind))
            onScript(target, code, scriptOrigin(session, sender));
        return EMessageRead::READ;
    }
    case PLAYER_JOINS:
    case PLAYER_LEAVES:
    case STATUS_REQUEST:
    case PLAYER_JOINS_LATE:
    case RESYNCHRONISE:
    case KEEP_ALIVE:
    case SERVER_READY:
        break;
    default:
        return EMessageRead::UNKNOWN_KIND;
    }
    // The messages that carry a player id alone.
    int32_t playerId = -1;
    if (!reader.readInt(playerId))
        return EMessageRead::CUT_SHORT;
    playerId = sender.actingFor(playerId);
    if (kind == RESYNCHRONISE) {
        // Addressed to one machine; the others read past it.
        if (playerId == session.getOwnUserId())
            onResynchronise();
        return EMessageRead::READ;
    }
    if (!isKnownPlayer(session, playerId, kind))
        return EMessageRead::READ;
    switch (kind) {
    case PLAYER_JOINS:
    case PLAYER_JOINS_LATE:
        onPlayerJoins(playerId, kind == PLAYER_JOINS_LATE);
        break;
    case PLAYER_LEAVES:
        CSessionMessages::onPlayerLeaves(session, playerId);
        break;
    case STATUS_REQUEST:
        CSessionMessages::onGameStatusRequest(session, playerId);
        break;
    case KEEP_ALIVE:
        session.getPlayer(playerId)->lastHeardTime = float(getTimeSeconds());
        break;
    case SERVER_READY:
        CSessionMessages::onServerReadyQuery(session, playerId);
        break;
    }
    return EMessageRead::READ;
}
