#pragma once
#include <cstddef>
#include <cstdint>

class CCommUDPChannel;
struct TServerInfo;

// LAN discovery: a client sends the 8-byte query (int32 8, its size, then
// int32 177) by broadcast or to known addresses; every server answers with
// its 172-byte server-info record to the sender.
constexpr size_t kLanQuerySize = 8;
constexpr int32_t kLanQueryCode = 177;

void writeLanQuery(uint8_t (&out)[kLanQuerySize]);
// Exactly 8 bytes whose second int32 is the query code.
bool isLanQuery(const uint8_t* bytes, int size);
// The server side: reads every waiting datagram and answers each LAN query
// with `info`; other datagrams are dropped. Answers how many were answered.
int answerLanQueries(CCommUDPChannel& channel, const TServerInfo& info);
