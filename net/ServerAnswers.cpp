/*
 * Packs and unpacks the two answer forms that bypass the message stream. Sending builds the whole
 * answer in one buffer before the session gets it, so content that fails to compress sends
 * nothing. Reading runs the other way: the length, its range check, then the blob, and only
 * content that uncompressed reaches the caller.
 */
#include "net/ServerAnswers.h"

#include "engine/support/Log.h"
#include "net/NetSession.h"

std::vector<uint8_t> CServerAnswers::intAnswer(int32_t value)
{
    const uint32_t bits = uint32_t(value);
    // Shifting the unsigned copy gives the same order on every host: -2 becomes FE FF FF FF.
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

bool CServerAnswers::blobAnswer(const std::vector<uint8_t>& content, std::vector<uint8_t>& answer)
{
    VBytes blob;
    blob.assign(content.begin(), content.end());
    if (blob.compress() < 0)
        return false;
    // The length counts the compressed blob, not the content, because the reader takes exactly
    // that many bytes next.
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
    // A negative length is an answer in itself, so it fails without a log line, unlike the bounds
    // below.
    if (length < 0)
        return false;
    // The server's bytes: a refusal is a line of the network log, never a box.
    if (length < kBlobHeaderSize || length > kMaxAnswerSize) {
        logNetwork("CServerAnswers: server answer of %d bytes refused", length);
        return false;
    }
    // Allocated only after the bounds check, so the peer's number cannot ask for more than
    // kMaxAnswerSize.
    VBytes blob(length);
    if (!stream.read(blob.data(), blob.size()))
        return false;
    // This text stands when isCompressed fails, since uncompress is then not called to replace it.
    std::string failure = "no \"COMP\" blob";
    if (!blob.isCompressed() || blob.uncompress(&failure) < 0) {
        logNetwork("CServerAnswers: server answer of %d bytes is no sound blob (%s)", length, failure.c_str());
        return false;
    }
    // Swapped in last, so every failure above leaves the caller's content as it was.
    content.swap(blob);
    return true;
}
