#pragma once
#include <cstdint>
#include <string>

class CNetSession;
class INetAnswerStream;
class VFileEntries;

// What a network client does with its server while its level loads, after
// the level's own data: it waits until the server plays, has the server
// compare the data files it used (fetching what differs, when allowed), then
// receives the game status. Each request is answered on the client's own
// stream (INetAnswerStream) at once.
class CClientLevelSync {
public:
    static constexpr uint8_t kLinkCheckMessage = 98;
    static constexpr int32_t kServerReady = 99;

    enum ELink { LINK_FAILED = -1, SERVER_NOT_READY = 0, SERVER_READY = 1 };
    enum EDataCheck { DATA_EQUAL, DATA_UPDATED, DATA_NOT_UPDATED };

    CClientLevelSync(CNetSession& session, INetAnswerStream& server);

    // Asks whether the server's own player has entered the level.
    ELink checkLink();
    // Sends the list of data files this machine used (message 96) and reads
    // the server's list of the files that differ. With updates allowed those
    // of them that the list sent names, and that a server may write
    // (CDownloadPolicy), are fetched: DATA_UPDATED when all came,
    // DATA_NOT_UPDATED otherwise (a name refused, a file that did not come),
    // as when the list cannot be read. With updates off no name of the
    // answer is taken: a list that names any file is DATA_NOT_UPDATED.
    // What is wrong with the answer is reported on the network log.
    EDataCheck checkDataFiles(const VFileEntries& usedFiles, bool updateAllowed);
    // The text id a level load that stops on that result leaves for the
    // player; null for DATA_EQUAL.
    static const char* getErrorText(EDataCheck result);

private:
    // Reads the server's answer to the used-files list. DATA_UPDATED when
    // it names files to fetch: those this machine may take in `wanted`, the
    // count of the others in `refused`.
    EDataCheck readAnswer(const VFileEntries& usedFiles, bool updateAllowed, VFileEntries& wanted, int& refused);

    CNetSession& session;
    INetAnswerStream& server;
};
