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
    session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(kLinkCheckMessage);
    session.writeInt(session.getLocalUserId());
    session.flush();
    session.selectChannel(CNetSession::kDatagramChannel);
    int32_t answer = 0;
    if (!CServerAnswers::readInt(server, answer))
        return LINK_FAILED;
    return answer == kServerReady ? SERVER_READY : SERVER_NOT_READY;
}

CClientLevelSync::EDataCheck CClientLevelSync::checkDataFiles(const VFileEntries& usedFiles, bool updateAllowed)
{
    VFileEntries list;
    list.getEntries() = usedFiles.getEntries();
    list.buildText();
    const uint8_t* text = list.getTextData();
    VBytes blob;
    blob.assign(text, text + list.getTextSize());
    if (blob.compress() < 0)
        return DATA_NOT_UPDATED;
    session.sendBlob(CDataFileServer::kFileListMessage, session.getLocalUserId(), blob);
    VBytes answer;
    if (!CServerAnswers::readBlob(server, answer)) {
        logWarning("CClientLevelSync: the server's list of differing data files did not come");
        return DATA_NOT_UPDATED;
    }
    VFileEntries differences;
    if (!CDataFileServer::readList(answer, differences, "CClientLevelSync"))
        return DATA_NOT_UPDATED;
    if (differences.getEntries().empty())
        return DATA_EQUAL;
    if (!updateAllowed)
        return DATA_NOT_UPDATED;
    // The server's answer names what it likes: only what this machine asked
    // about, and may take, is fetched.
    int refused = 0;
    const VFileEntries wanted = CDownloadPolicy(session.getServerInfo().getName())
                                    .selectRequested(differences, usedFiles, describeServer(session), refused);
    const bool fetched = CDataFileDownload(session, server).download(wanted);
    return fetched && refused == 0 ? DATA_UPDATED : DATA_NOT_UPDATED;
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
