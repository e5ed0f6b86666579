#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/support/FileEntries.h"

class CNetSession;
class INetAnswerStream;

// A client's request for a data file (message 97): a 16-byte head, then the
// file's name as a string.
struct TFileRequest {
    enum EMode { DATA = 0, SIZE = 1 };

    int32_t userId = -1;
    int32_t offset = 0;
    int32_t length = 0;
    int32_t mode = DATA;
};

// The data files a server hands to its clients: those of the level folder
// that a client receives when it joins (".lua", ".xml" and ".jpg" files right
// inside it) and those the server's own level loading used. A request names
// a file; the server answers only for a file of that list, by the listed
// name, and never opens a path a client made up. Every answer is one int32
// or one blob (CServerAnswers), so a client waiting for one is never left
// without: a file the server does not serve answers -1 like a missing one.
class CDataFileServer {
public:
    static constexpr uint8_t kFileListMessage = 96;
    static constexpr uint8_t kFileRequestMessage = 97;
    // A client asks for chunks of the download size; nothing it may ask for
    // at once is larger.
    static constexpr int32_t kMaxChunkSize = 1024 * 1024;
    // A list of data files (its text and its entries) is never larger than
    // every file a game has would make it; a peer's larger text, or one
    // that opens more entries, is refused before it costs the time of
    // reading it.
    static constexpr int32_t kMaxListTextSize = 1024 * 1024;
    static constexpr size_t kMaxListEntries = 8192;

    CDataFileServer(const VFileEntries& usedFiles, std::string levelFolder);

    // The extensions of the files a level folder hands out.
    static void addLevelFileExtensions(VFileEntries& list);
    // Whether the name is one a level folder hands out: a file right inside
    // `levelFolder` (itself a folder inside "data/Levels") with one of the
    // extensions above.
    static bool isLevelFileOf(const std::string& name, const std::string& levelFolder);

    // The listed file of that name (letter case aside); empty, with a
    // warning, when the server does not hand it out.
    std::string findServedFile(const std::string& name) const;
    // The answer to one request, as written on the player's stream; empty
    // only for a chunk the answer blob cannot hold.
    std::vector<uint8_t> answer(const TFileRequest& request, const std::string& name) const;
    void answer(CNetSession& session, const TFileRequest& request, const std::string& name) const;

    // Reads a list's text (a blob's content) into `list`; false, with a
    // warning, when it is larger than a list can be (the warning names
    // `who`) or an entry was skipped.
    static bool readList(const std::vector<uint8_t>& text, VFileEntries& list, const char* who);
    // The entry tags ("<file_entry") a list's text holds as written,
    // counted without reading the list or any name of it.
    static size_t countListEntries(const std::vector<uint8_t>& text);
    // What a server answers to a client's list of used files (the text of a
    // VFileEntries): the text of the list of its own files whose name and
    // CRC the client's list lacks. Empty (never a list's text) when the
    // client's list is refused as too large.
    static std::vector<uint8_t> listDifferences(const VFileEntries& serverFiles, const std::vector<uint8_t>& clientList);

private:
    bool isLevelFile(const std::string& name) const;
    std::vector<uint8_t> readChunk(const std::string& path, const TFileRequest& request) const;

    const VFileEntries& usedFiles;
    std::string levelFolder;
};

// The client's side: fetches the listed files from the server into the data
// folder. A file is written only when it is a data file (inside data/, by the
// game's shared name check) that a server may write (CDownloadPolicy, for
// the level folder of the session's server), the server knows its size and
// every chunk came whole; it then replaces the old file at once, so a broken
// link or a lying server leaves no half-written file. Any failure is reported
// and ends the download with false: a client must not play with data that
// differ from the server's.
class CDataFileDownload {
public:
    // The largest file a client accepts from a server.
    static constexpr int kMaxFileSize = 64 * 1024 * 1024;

    CDataFileDownload(CNetSession& session, INetAnswerStream& server);

    // The server's size of the file (-1: it has none); false when the link
    // failed.
    bool requestFileSize(const std::string& name, int& size);
    bool download(const VFileEntries& files);
    // The files of the server's level-folder list (received when joining)
    // that the local level folder lacks or holds with other content. The
    // folder is made when missing, unless no server may fill it
    // (CDownloadPolicy): then all the list's files count as lacking.
    static VFileEntries findChangedLevelFiles(const VFileEntries& serverList, const std::string& levelFolder);

private:
    bool downloadFile(const TFileEntry& entry);
    // The local file that the entry names, and its size, as the server gives
    // them; false when none is written for it.
    bool takeServersEntry(const TFileEntry& entry, std::string& target, int& size);
    bool receiveFile(const std::string& name, int size, std::string& contents);
    void sendRequest(const TFileRequest& request, const std::string& name);

    CNetSession& session;
    INetAnswerStream& server;
};
