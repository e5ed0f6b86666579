#pragma once
#include <cstdint>
#include <string>

#include "engine/IOManager/NetInput.h"
#include "engine/math/Point.h"

// The payloads of the game messages that reach a state's handlers, each read
// field by field from the little-endian message stream (GameMessages.cpp).
// Unit ids are indexes into the army manager's unit table, player ids the
// session's user ids; the reader checks neither, the handlers do.

// Who a message comes from: the user of the channel it came on. On a server,
// a peer (a client's machine) speaks only for its own player: the user ids it
// writes into its messages are not trusted, its channel's user acts instead.
struct TMessageSender {
    int userId = -1;
    bool peer = false;
    // The block came as a datagram, whose sender can be forged.
    bool datagram = false;

    int actingFor(int writtenUserId) const { return peer ? userId : writtenUserId; }
};

// 0x10: where the server puts a unit (its height is the ground's).
struct TUnitPositionMessage {
    int unitId = -1;
    float x = 0.0f;
    float z = 0.0f;
};

// 0x11 (17): the weapon a unit changed to on the server: int32 unit id, then
// the prop's name.
struct TChangeWeaponMessage {
    int unitId = -1;
    std::string weaponName;
};

// 0x12 (18): a hit a unit took on the server: int16 attacker (-1 none), int16
// unit, int8 the low byte of the struck bone volume's index (-1 none), the
// hit point, float damage before defence; 21 bytes.
struct TUnitHitMessage {
    int attackerId = -1;
    int targetId = -1;
    int volumeIndex = -1;
    TPoint point;
    float damage = 0.0f;
};

// 0x14 (20): a unit's life and mana and whether it is dead or dying: int16
// unit, float life, float mana, int8 dead; 11 bytes.
struct TUnitVitalStateMessage {
    int unitId = -1;
    float life = 0.0f;
    float mana = 0.0f;
    bool died = false;
};

// 0x15: the enemy a unit aims at (-1 none).
struct TUnitEnemyMessage {
    int unitId = -1;
    int enemyId = -1;
};

// 0x30: a player's packed input of one frame.
struct TPlayerInputMessage {
    int playerId = -1;
    TNetInput input;
};

// 0x32: the action flag of a unit that a remote player controls.
struct TActionFlagMessage {
    int playerId = -1;
    int unitId = -1;
    bool flag = false;
};

// 0x33: where a player aims his unit (or the unit under it, -1 none).
struct TAimOrderMessage {
    int unitId = -1;
    int targetId = -1;
    TPoint aim;
};

// 0x34: a spell whose key sequence a player completed.
struct TCastSpellMessage {
    int unitId = -1;
    std::string spellName;
};

// 0x35: timed actions to end in the current sequencer.
struct TRemoveTimedActionsMessage {
    int actionKind = 0;
    int argument = 0;
};

// 0x80: what becomes of a killing particle system or of one of its
// particles. Kinds: 0 remove the particle, 1 start with `value` particles,
// 2 the particle hits the unit, 3 the system ends.
struct TKillingParticleMessage {
    enum EKind { REMOVE_PARTICLE = 0, START = 1, HIT_UNIT = 2, FINISH = 3 };
    int kind = 0;
    int systemId = -1;
    int value = 0;
    int unitId = -1;
};

// 0xA0: a chat line. Target -1: everybody; -2: the sender's side only.
struct TChatMessage {
    static constexpr int kEverybody = -1;
    static constexpr int kSenderSide = -2;
    int senderId = -1;
    int target = kEverybody;
    std::string text;
};
