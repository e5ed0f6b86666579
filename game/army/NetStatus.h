#pragma once
#include <cstdint>

class CMessageReader;

// A unit's compact state as the server sends it (messages 0x21 to 0x27,
// kind = 0x20 + type). Every type starts with the unit id, the animation
// index of its model and a flag byte; the rest depends on the type:
//   1 (18 bytes): x, z, yaw, movement state, target id     on foot, idle
//   2 (18 bytes): destination x, z, movement direction, movement state, target
//   3 (9 bytes):  vehicle id, seat, movement direction     riding
//   4 (22 bytes): x, z, yaw, target, action progress, movement direction
//   5 (16 bytes): x, z, yaw, movement direction
//   6 (12 bytes): yaw, target, action progress             riding, acting
//   7 (8 bytes):  id of the action just started on the model (int32)
// Angles travel as int16 (radians x 65535 / 2 pi). The unit keeps the last
// record it received; the armies subsystem applies it to the unit.
class CNetStatus {
public:
    static constexpr int kFirstType = 1;
    static constexpr int kLastType = 7;
    static constexpr uint8_t kFirstMessage = 0x21;

    // The payload size of a type; 0 outside 1..7.
    static int getPayloadSize(int type);
    // Reads the payload of the type; false, with the reader where it was,
    // when fewer bytes are left.
    bool read(CMessageReader& reader, int recordType);
    // Whether the record carries a point on the ground (types 1, 2, 4, 5).
    bool hasPoint() const { return type == 1 || type == 2 || type == 4 || type == 5; }
    static float angleFromWire(int16_t value);

    int type = 0;
    int16_t unitId = -1;
    uint8_t animation = 255;
    uint8_t flags = 0;
    float x = 0.0f; // the position, or the destination for type 2
    float z = 0.0f;
    int16_t yaw = 0;
    int16_t movementDirection = 0;
    int16_t movementState = 0;
    int16_t targetId = -1;
    int16_t vehicleId = -1;
    uint8_t seat = 0;
    float actionProgress = 0.0f;
    int32_t actionId = -1;
};
