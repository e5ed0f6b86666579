/*
 * Carries one item's status over the network in both directions. The field order in read and send
 * is the wire format, so a field added or moved in one must be changed in the other as well.
 */
#include "game/items/ItemStatus.h"

#include "game/states/MessageReader.h"
#include "net/NetSession.h"

bool TItemStatus::read(CMessageReader& reader)
{
    TItemStatus record;
    // The chain stops at the first failed read. It begins at the id, so the kind byte that send
    // puts first must already have been consumed.
    const bool whole = reader.readInt(record.id) && reader.readPoint(record.position) &&
                       reader.readString(record.coreName) && reader.readString(record.propName) &&
                       reader.readByte(record.present) && reader.readInt(record.remainingTime) &&
                       reader.readFloat(record.takeTime) && reader.readShort(record.pickerId) &&
                       reader.readInt(record.side) && reader.readInt(record.code);
    if (!whole)
        return false;
    *this = record;
    return true;
}

void TItemStatus::send(CNetSession& session) const
{
    const int previous = session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(kMessageKind);
    session.writeInt(id);
    session.writeFloat(position.x);
    session.writeFloat(position.y);
    session.writeFloat(position.z);
    session.writeString(coreName);
    session.writeString(propName);
    session.write(&present, 1);
    session.writeInt(remainingTime);
    session.writeFloat(takeTime);
    session.writeShort(pickerId);
    session.writeInt(side);
    session.writeInt(code);
    session.selectChannel(previous);
}
