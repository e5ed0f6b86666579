#pragma once
#include <cstdint>

class CMessageReader;

// A unit's compact state as the server sends it to the clients, and as each
// unit keeps the last one it sent or received. The record kind says what the
// unit is doing and which fields travel; the message kind is 32 + the record
// kind (33 to 39) and carries the payload's leading bytes:
//
//   offset  0 int16 unit id, 2 uint8 animation, 3 uint8 flags (bit 0 attacking)
//   1 standing      4 x, 8 z, 12 yaw, 14 yaw type, 16 target           18 bytes
//   2 walking       4 x, 8 z (current destination), 12 destination yaw,
//                   14 yaw type, 16 target                             18 bytes
//   3 riding        4 vehicle id, 6 uint8 link slot, 7 destination yaw  9 bytes
//   4 acting        4 x, 8 z, 12 yaw, 14 target, 16 float action progress,
//                   20 destination yaw                                 22 bytes
//   5 free running  4 x, 8 z, 12 yaw, 14 destination yaw               16 bytes
//   6 riding, acting 4 yaw, 6 target, 8 float action progress          12 bytes
//   7 action fading 4 float fade-out seconds                            8 bytes
//
// Positions are floats (the receiver keeps its own height); angles, yaw
// types and unit ids are int16, a target of -1 being none. The animation is
// the model's looping animation, or the action for kinds 4 and 6. Fields are
// written and read one by one, little-endian, from one layout per kind.
class CNetStatus {
public:
    enum EKind {
        NONE = 0,
        STANDING = 1,
        WALKING = 2,
        RIDING = 3,
        ACTING = 4,
        FREE_RUNNING = 5,
        RIDING_ACTING = 6,
        ACTION_FADING = 7,
    };
    static constexpr int kFirstKind = STANDING;
    static constexpr int kLastKind = ACTION_FADING;
    static constexpr uint8_t kMessageBase = 32;
    static constexpr int kMaxPayload = 22;
    static constexpr uint8_t kAttackingFlag = 1;
    // The animation byte of a record a client has applied, and of a unit's
    // record before any was sent or received.
    static constexpr uint8_t kAppliedAnimation = 254;
    static constexpr uint8_t kNoAnimation = 255;
    static constexpr int16_t kNoTarget = -1;

    // The payload size of a record kind; 0 outside 1..7.
    static int getPayloadSize(int kind);
    // The record kind a message kind carries; NONE for other messages.
    static int kindOfMessage(uint8_t messageKind);
    static uint8_t messageOf(int kind) { return uint8_t(kMessageBase + kind); }
    // Radians to the wire and back: yaw x 32767 / pi truncated toward zero
    // (pi travels as 32766), read back as value x pi / 32767. Yaws outside
    // [-pi, pi] are wrapped first; one that is not a number travels as 0.
    static int16_t angleToWire(float yaw);
    static float angleFromWire(int16_t value);

    // The payload of the record's kind, little-endian; answers its size.
    int write(uint8_t (&bytes)[kMaxPayload]) const;
    // Reads a payload of that kind; false, reading nothing, for a kind
    // outside 1..7 or when fewer bytes are left than the kind has.
    bool read(CMessageReader& reader, int recordKind);
    // Whether every value can be applied: positions inside the world, finite progress and
    // fade-out, a known yaw type. A peer's record that is not is dropped.
    bool hasSaneValues() const;

    bool isAttacking() const { return (flags & kAttackingFlag) != 0; }
    // Whether the record places the unit on the ground (kinds 1, 2, 4, 5).
    bool hasPoint() const { return kind == STANDING || kind == WALKING || kind == ACTING || kind == FREE_RUNNING; }

    int kind = NONE;
    int16_t unitId = -1;
    uint8_t animation = kNoAnimation;
    uint8_t flags = 0;
    // The unit's position; for kind 2 its current destination.
    float x = 0.0f;
    float z = 0.0f;
    // Wire angles: the unit's yaw and its current destination's yaw.
    int16_t yaw = 0;
    int16_t destinationYaw = 0;
    // The current destination's yaw type (kinds 1 and 2).
    int16_t yawType = 0;
    int16_t targetId = kNoTarget;
    int16_t vehicleId = -1;
    uint8_t linkSlot = 0;
    float actionProgress = 0.0f;
    float fadeOut = 0.0f;
};
