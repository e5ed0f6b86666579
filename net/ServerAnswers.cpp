#include "net/ServerAnswers.h"

#include "engine/support/Log.h"
#include "net/NetSession.h"

std::vector<uint8_t> CServerAnswers::intAnswer(int32_t value)
{
    const uint32_t bits = uint32_t(value);
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

bool CServerAnswers::blobAnswer(const std::vector<uint8_t>& content, std::vector<uint8_t>& answer)
{
    VBytes blob;
    blob.assign(content.begin(), content.end());
    if (blob.compress() < 0)
        return false;
    answer = intAnswer(int32_t(blob.size()));
    answer.insert(answer.end(), blob.begin(), blob.end());
    return true;
}

void CServerAnswers::sendInt(CNetSession& session, int userId, int32_t value)
{
    session.sendToPlayer(userId, intAnswer(value));
}

bool CServerAnswers::sendBlob(CNetSession& session, int userId, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> answer;
    if (!blobAnswer(content, answer)) {
        logWarning("CServerAnswers: %u bytes too large to send to player %d", unsigned(content.size()), userId);
        return false;
    }
    session.sendToPlayer(userId, answer);
    return true;
}

bool CServerAnswers::readInt(INetAnswerStream& stream, int32_t& value)
{
    uint8_t bytes[4];
    if (!stream.read(bytes, sizeof bytes))
        return false;
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

bool CServerAnswers::readBlob(INetAnswerStream& stream, VBytes& content)
{
    int32_t length = 0;
    if (!readInt(stream, length))
        return false;
    if (length < 0)
        return false;
    if (length < kBlobHeaderSize || length > kMaxAnswerSize) {
        logWarning("CServerAnswers: server answer of %d bytes refused", length);
        return false;
    }
    VBytes blob(length);
    if (!stream.read(blob.data(), blob.size()))
        return false;
    if (!blob.isCompressed() || blob.uncompress() < 0) {
        logWarning("CServerAnswers: server answer of %d bytes is no sound blob", length);
        return false;
    }
    content.swap(blob);
    return true;
}
