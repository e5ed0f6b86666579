/*
 * Carries out the client's two exchanges with the server during a level load: the readiness
 * question and the data file comparison. A request goes out through the session and its reply is
 * read from the answer stream right after, so one exchange must be finished before the next
 * starts. In the comparison, `readAnswer` judges the reply and filters its names, and only what it
 * lets through reaches the download.
 */
#include "net/ClientLevelSync.h"

#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "engine/support/Log.h"
#include "net/DataFileSync.h"
#include "net/DownloadPolicy.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

namespace {

// The server as the network log names it.
std::string describeServer(const CNetSession& session)
{
    const std::string address = session.getPlayerAddress(CNetSession::kServerSender);
    return address.empty() ? "the server" : "the server " + address;
}

} // namespace

CClientLevelSync::CClientLevelSync(CNetSession& session, INetAnswerStream& server) : session(session), server(server)
{
}

CClientLevelSync::ELink CClientLevelSync::checkLink()
{
    // The flush comes before the channel is switched back, so the question leaves while the stream
    // channel is selected. Switching back before the read leaves the datagram channel selected on
    // every return.
    session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(kLinkCheckMessage);
    session.writeInt(session.getLocalUserId());
    session.flush();
    session.selectChannel(CNetSession::kDatagramChannel);
    int32_t answer = 0;
    if (!CServerAnswers::readInt(server, answer))
        return LINK_FAILED;
    // An integer other than `kServerReady` means not ready; `LINK_FAILED` is kept for an answer
    // that could not be read.
    return answer == kServerReady ? SERVER_READY : SERVER_NOT_READY;
}

CClientLevelSync::EDataCheck CClientLevelSync::checkDataFiles(const VFileEntries& usedFiles, bool updateAllowed)
{
    // The text is built in a copy: `usedFiles` is const and is needed again to filter the answer.
    VFileEntries list;
    list.getEntries() = usedFiles.getEntries();
    list.buildText();
    const uint8_t* text = list.getTextData();
    VBytes blob;
    blob.assign(text, text + list.getTextSize());
    // Failing here, before anything is sent, leaves no answer outstanding on the stream.
    if (blob.compress() < 0)
        return DATA_NOT_UPDATED;
    session.sendBlob(CDataFileServer::kFileListMessage, session.getLocalUserId(), blob);
    VFileEntries wanted;
    int refused = 0;
    const EDataCheck answered = readAnswer(usedFiles, updateAllowed, wanted, refused);
    if (answered != DATA_UPDATED)
        return answered;
    const bool fetched = CDataFileDownload(session, server).download(wanted);
    // With three names listed and one refused, the other two are still fetched, but the result is
    // `DATA_NOT_UPDATED`.
    return fetched && refused == 0 ? DATA_UPDATED : DATA_NOT_UPDATED;
}

// Whatever the server answers is its doing: what is wrong with it is a
// line of the network log, never a box.
CClientLevelSync::EDataCheck CClientLevelSync::readAnswer(const VFileEntries& usedFiles, bool updateAllowed,
                                                          VFileEntries& wanted, int& refused)
{
    const CNetworkReportScope reports;
    const std::string named = describeServer(session);
    VBytes answer;
    if (!CServerAnswers::readBlob(server, answer)) {
        logNetwork("CClientLevelSync: %s's list of differing data files did not come", named.c_str());
        return DATA_NOT_UPDATED;
    }
    // With updates off only whether the answer names anything counts: no
    // name of it is read.
    if (!updateAllowed) {
        if (CDataFileServer::countListEntries(answer) == 0)
            return DATA_EQUAL;
        logNetwork("CClientLevelSync: %s lists data files that differ, and updating data from servers is off",
                   named.c_str());
        return DATA_NOT_UPDATED;
    }
    VFileEntries differences;
    // A list that cannot be read must not pass for an empty one, which would mean `DATA_EQUAL`.
    if (!CDataFileServer::readList(answer, differences, "CClientLevelSync"))
        return DATA_NOT_UPDATED;
    if (differences.getEntries().empty())
        return DATA_EQUAL;
    // The server's answer names what it likes: only what this machine asked
    // about, and may take, is fetched.
    wanted = CDownloadPolicy(session.getServerInfo().getName()).selectRequested(differences, usedFiles, named, refused);
    // Returned even if every name was refused: `wanted` may be empty then, and the count in
    // `refused` decides the caller's result.
    return DATA_UPDATED;
}

const char* CClientLevelSync::getErrorText(EDataCheck result)
{
    switch (result) {
    case DATA_UPDATED:
        return "ID_NET_DATA_UPDATED_FROM_SERVER";
    case DATA_NOT_UPDATED:
        return "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER";
    case DATA_EQUAL:
        break;
    }
    return nullptr;
}
