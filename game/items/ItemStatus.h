#pragma once
#include <cstdint>
#include <string>

#include "engine/math/Point.h"

class CMessageReader;
class CNetSession;

// One item as the server sends it to the clients (message 112, reliable
// channel), fields in wire order, little-endian, strings as an int32 length
// and the characters.
struct TItemStatus {
    static constexpr uint8_t kMessageKind = 112;
    // What the clients do with the take after applying the record.
    enum ECode { TAKE_STARTED = 0, TAKE_STOPPED = 1, CHANGED = 2 };

    // False, the record unchanged, when the message is cut short.
    bool read(CMessageReader& reader);
    // The kind byte and the fields, on the stream channel (the previously
    // selected channel is selected again).
    void send(CNetSession& session) const;

    int32_t id = -1;
    TPoint position;
    std::string coreName;
    std::string propName;
    uint8_t present = 0;
    int32_t remainingTime = 0;
    float takeTime = 0.0f;
    // The taking unit; -1 for none.
    int16_t pickerId = -1;
    int32_t side = -1;
    int32_t code = CHANGED;
};
