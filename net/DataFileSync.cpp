/*
 * Brings a client's data files in line with the server's, with both ends of the exchange here. The
 * server end compares file lists and answers one request at a time, turning the requested name
 * into a listed file before anything is opened. The client end goes through a list entry by entry:
 * it checks name and size, asks for chunk after chunk, gathers them in memory and then replaces
 * the local file. A request is followed by the reading of its answer before the next goes out,
 * because an answer is a bare int or blob that does not say which request it belongs to.
 */
#include "net/DataFileSync.h"

#include <algorithm>
#include <cstdio>

#include "engine/Engine/Engine.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "net/DownloadPolicy.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

namespace {

// Both the scan of a level folder and the check of a requested name loop over this table, so an
// extension added here is listed and served alike.
const char* const kLevelFileExtensions[] = {".lua", ".xml", ".jpg"};
const char kLevelsFolder[] = "data/Levels";

// A name given by a peer or a peer's list, resolved; empty (reported) unless
// it names something inside the data folder.
std::string resolveDataFile(const std::string& name, const char* who)
{
    const std::string resolved = resolveGameFile(name, who);
    if (resolved.empty())
        return resolved;
    // The test is made on the resolved path, the one callers go on to open or write, not on the
    // name as it was given.
    if (!isPathInsideFolder(resolved, "data")) {
        logWarning("%s: refusing '%s': outside the data folder", who, name.c_str());
        return std::string();
    }
    return resolved;
}

// Appends the entries of a list's text to `list` and counts those skipped;
// false, with a warning and nothing appended, when the list is larger than
// a game's: that is known before the time of reading it is spent.
bool readBoundedList(const std::vector<uint8_t>& text, VFileEntries& list, const char* who, int& skipped)
{
    if (text.size() > size_t(CDataFileServer::kMaxListTextSize)) {
        logWarning("%s: a file list of %u bytes is larger than any game's: refused", who, unsigned(text.size()));
        return false;
    }
    // The size limit alone is not enough: 1 MiB of text has room for about 95,000 opening tags of
    // 11 bytes. Counting them is a plain byte search, far less work than parsing.
    const size_t entries = CDataFileServer::countListEntries(text);
    if (entries > CDataFileServer::kMaxListEntries) {
        logWarning("%s: a file list of %u entries is larger than any game's: refused", who, unsigned(entries));
        return false;
    }
    // The size check above keeps the length well inside the range of int, so the cast loses
    // nothing.
    skipped = list.readFromText(text.data(), int(text.size()));
    return true;
}

// Whether this machine may make and fill the level folder a server named:
// the folder is made only once its name passed every check. What is wrong
// with the name is the server's doing, a line of the network log.
bool mayMakeLevelFolder(const std::string& levelFolder)
{
    // Has to be a named local: it lasts until the return and so also covers a warning logged by
    // resolveDataFile.
    const CNetworkReportScope reports;
    const std::string refusal = CDownloadPolicy(levelFolder).findLevelFolderRefusal();
    if (refusal.empty())
        return !resolveDataFile(levelFolder, "CDataFileDownload").empty();
    logNetwork("CDataFileDownload: the level folder '%s', which %s, is not made", levelFolder.c_str(),
               refusal.c_str());
    return false;
}

} // namespace

// The used-files list is kept by reference: it must outlive this object, and entries added to it
// later are served too.
CDataFileServer::CDataFileServer(const VFileEntries& usedFiles, std::string levelFolder)
    : usedFiles(usedFiles), levelFolder(std::move(levelFolder))
{
    // The parameter of the same name has been moved from, so the member must be reached through
    // this.
    if (!this->levelFolder.empty() && !isPathSeparator(this->levelFolder.back()))
        this->levelFolder += '/';
}

void CDataFileServer::addLevelFileExtensions(VFileEntries& list)
{
    for (const char* extension : kLevelFileExtensions)
        list.addExtension(extension);
}

bool CDataFileServer::isLevelFile(const std::string& name) const
{
    return isLevelFileOf(name, levelFolder);
}

bool CDataFileServer::isLevelFileOf(const std::string& name, const std::string& levelFolder)
{
    // Static callers may pass the folder without its final slash, so it is added here as the
    // constructor does for the member.
    std::string folder = levelFolder;
    if (!folder.empty() && !isPathSeparator(folder.back()))
        folder += '/';
    // The whole folder has to match, not just its beginning: for "data/Levels/A", the name
    // "data/Levels/A/x.lua" goes on to the next test while "data/Levels/A/sub/x.lua" is refused.
    // An empty level folder serves nothing.
    if (folder.empty() || compareNoCase(getFolderPath(name), folder) != 0)
        return false;
    const std::string extension = getFileExtension(name);
    if (!std::any_of(std::begin(kLevelFileExtensions), std::end(kLevelFileExtensions),
                     [&extension](const char* served) { return compareNoCase(extension, served) == 0; }))
        return false;
    // "data/Levels/" itself, or a folder that leads out of it, is no level's.
    return isPathInsideFolder(folder, kLevelsFolder) && !isPathInsideFolder(kLevelsFolder, folder);
}

std::string CDataFileServer::findServedFile(const std::string& name) const
{
    const std::vector<TFileEntry>& entries = usedFiles.getEntries();
    // On a match the listed spelling, not the requested one, is resolved. A match that is a
    // directory falls through to the level-folder test.
    const auto used = std::find(entries.begin(), entries.end(), name);
    std::string listed;
    if (used != entries.end() && !used->isDirectory)
        listed = used->filename;
    else if (isLevelFile(name))
        listed = name;
    if (listed.empty()) {
        logWarning("CDataFileServer: '%s' is no data file of this game: request refused", name.c_str());
        return listed;
    }
    // Being listed is not enough: a used file that lies outside the data folder is still refused
    // here.
    return resolveDataFile(listed, "CDataFileServer");
}

// The caller must have checked offset and length first, as answer does, because the length sizes
// the buffer before the file is even opened.
std::vector<uint8_t> CDataFileServer::readChunk(const std::string& path, const TFileRequest& request) const
{
    std::vector<uint8_t> bytes(size_t(request.length));
    FILE* file = openRegularFile(path);
    if (!file)
        return CServerAnswers::intAnswer(-1);
    // Stays 0 when the seek fails, which then gives an empty blob like a read at the end of the
    // file. With a file of 2500 bytes, 1000 bytes asked for at offset 2000 give 500.
    size_t got = 0;
    if (std::fseek(file, long(request.offset), SEEK_SET) == 0)
        got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // A chunk past the end is answered short: the client sees it and stops.
    bytes.resize(got);
    std::vector<uint8_t> answer;
    // The overload that sends takes an empty vector as the sign to write nothing to the player.
    if (!CServerAnswers::blobAnswer(bytes, answer))
        answer.clear();
    return answer;
}

std::vector<uint8_t> CDataFileServer::answer(const TFileRequest& request, const std::string& name) const
{
    const std::string path = findServedFile(name);
    if (path.empty())
        return CServerAnswers::intAnswer(-1);
    // Answered before the range check below, so the offset and length of a size request are
    // ignored.
    if (request.mode == TFileRequest::SIZE)
        return CServerAnswers::intAnswer(::getFileSize(path));
    // The upper limit bounds the buffer that readChunk allocates for a single request.
    if (request.mode != TFileRequest::DATA || request.offset < 0 || request.length <= 0
        || request.length > kMaxChunkSize) {
        logWarning("CDataFileServer: request for '%s' (mode %d, %d bytes at %d) refused", name.c_str(), request.mode,
                   request.length, request.offset);
        return CServerAnswers::intAnswer(-1);
    }
    return readChunk(path, request);
}

void CDataFileServer::answer(CNetSession& session, const TFileRequest& request, const std::string& name) const
{
    const std::vector<uint8_t> bytes = answer(request, name);
    if (!bytes.empty())
        session.sendToPlayer(request.userId, bytes);
}

bool CDataFileServer::readList(const std::vector<uint8_t>& text, VFileEntries& list, const char* who)
{
    // After a skipped entry the result is false, yet the list keeps the entries that were read, so
    // go by the result and not by whether the list is empty.
    int skipped = 0;
    return readBoundedList(text, list, who, skipped) && skipped == 0;
}

size_t CDataFileServer::countListEntries(const std::vector<uint8_t>& text)
{
    static const std::string opening = "<file_entry";
    size_t count = 0;
    // A hit has its 11 bytes before the end of the text, so stepping over them cannot pass the
    // end. An empty text counts 0.
    for (auto at = text.begin(); (at = std::search(at, text.end(), opening.begin(), opening.end())) != text.end();
         at += std::ptrdiff_t(opening.size()))
        ++count;
    return count;
}

std::vector<uint8_t> CDataFileServer::listDifferences(const VFileEntries& serverFiles,
                                                      const std::vector<uint8_t>& clientList)
{
    VFileEntries client;
    int skipped = 0;
    // Unlike in readList, skipped entries are no reason to refuse: the client then counts as
    // lacking those files, and the server lists its own.
    if (!readBoundedList(clientList, client, "CDataFileServer", skipped))
        return std::vector<uint8_t>();
    std::sort(client.getEntries().begin(), client.getEntries().end());
    VFileEntries server;
    server.getEntries() = serverFiles.getEntries();
    std::sort(server.getEntries().begin(), server.getEntries().end());
    // The direction matters: if both sides hold a.lua with the same CRC but b.lua with different
    // ones, the result is the server's entry for b.lua. Files that the client alone has do not
    // appear.
    VFileEntries differences = server.getDifferences(client);
    differences.buildText();
    const uint8_t* text = differences.getTextData();
    // The bytes are copied out because the text belongs to a local list that ends with this
    // function.
    return std::vector<uint8_t>(text, text + differences.getTextSize());
}

CDataFileDownload::CDataFileDownload(CNetSession& session, INetAnswerStream& server) : session(session), server(server)
{
}

void CDataFileDownload::sendRequest(const TFileRequest& request, const std::string& name)
{
    // The channel in use is remembered and selected again at the end, so callers need not care
    // that requests go over the stream.
    const int previous = session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(CDataFileServer::kFileRequestMessage);
    // These four ints are the 16-byte head of the message, so their order is part of the protocol
    // and differs from nothing in TFileRequest.
    session.writeInt(request.userId);
    session.writeInt(request.offset);
    session.writeInt(request.length);
    session.writeInt(request.mode);
    session.writeString(name);
    session.flush();
    session.selectChannel(previous);
}

bool CDataFileDownload::requestFileSize(const std::string& name, int& size)
{
    const CNetworkReportScope reports;
    TFileRequest request;
    request.userId = session.getLocalUserId();
    request.mode = TFileRequest::SIZE;
    sendRequest(request, name);
    int32_t answer = -2;
    if (!CServerAnswers::readInt(server, answer)) {
        logWarning("CDataFileDownload: no size of '%s' from the server", name.c_str());
        return false;
    }
    // True means no more than that an answer came. The size may be -1, which takeServersEntry
    // turns down.
    size = answer;
    return true;
}

bool CDataFileDownload::receiveFile(const std::string& name, int size, std::string& contents)
{
    const CNetworkReportScope reports;
    // At least 1, because a chunk size of 0 would ask for lengths the server refuses; at most the
    // server's own limit for the same reason.
    const int chunkSize = std::max(1, std::min(session.getDownloadBufferSize(), CDataFileServer::kMaxChunkSize));
    TFileRequest request;
    request.userId = session.getLocalUserId();
    request.mode = TFileRequest::DATA;
    contents.clear();
    // A size of 2500 with chunks of 1000 asks for 1000 bytes at 0, 1000 at 1000 and 500 at 2000. A
    // size of 0 sends no request and succeeds with empty contents.
    while (int(contents.size()) < size) {
        request.offset = int32_t(contents.size());
        request.length = std::min(chunkSize, size - request.offset);
        sendRequest(request, name);
        VBytes chunk;
        if (!CServerAnswers::readBlob(server, chunk)) {
            logWarning("CDataFileDownload: chunk of '%s' at %d not received", name.c_str(), request.offset);
            return false;
        }
        // The next offset is taken from what has arrived, and the total must end exactly at size,
        // so a chunk of any other length ends the transfer. The contents are then partial and must
        // be dropped.
        if (int(chunk.size()) != request.length) {
            logWarning("CDataFileDownload: chunk of '%s' at %d holds %u bytes instead of %d", name.c_str(),
                       request.offset, unsigned(chunk.size()), request.length);
            return false;
        }
        contents.append(chunk.begin(), chunk.end());
        if (CEngine* engine = CEngine::instance())
            engine->reportProgress(int(contents.size()), size);
    }
    return true;
}

// What is wrong with a name or size a server gave is the server's doing: a
// line of the network log, never a box.
bool CDataFileDownload::takeServersEntry(const TFileEntry& entry, std::string& target, int& size)
{
    const CNetworkReportScope reports;
    target = resolveDataFile(entry.filename, "CDataFileDownload");
    if (target.empty())
        return false;
    // Whatever list named it: a server never writes code or settings here.
    const std::string refusal = CDownloadPolicy(session.getServerInfo().getName()).findRefusal(entry.filename);
    if (!refusal.empty()) {
        logNetwork("CDataFileDownload: '%s', which %s, is not written", entry.filename.c_str(), refusal.c_str());
        return false;
    }
    // A size the list gives as unknown or nothing is the server's word only
    // when asked: an empty file is never written on a list's say alone.
    size = entry.size;
    if (size <= 0 && !requestFileSize(entry.filename, size))
        return false;
    // Zero passes here, since the server itself has confirmed it by now; -1 does not.
    if (size < 0 || size > kMaxFileSize) {
        logWarning("CDataFileDownload: the server cannot send '%s' (size %d)", entry.filename.c_str(), size);
        return false;
    }
    return true;
}

bool CDataFileDownload::downloadFile(const TFileEntry& entry)
{
    std::string target;
    int size = 0;
    if (!takeServersEntry(entry, target, size))
        return false;
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep("Requesting file " + entry.filename);
    // Checked before the transfer, so that no chunks are fetched for a file that could not be
    // replaced anyway.
    if (fileExists(target) && !prepareFileForWriting(target, false)) {
        logWarning("Can't download file < %s > because it existing file has read-only attributes and can't change them.",
                   entry.filename.c_str());
        return false;
    }
    std::string contents;
    if (!receiveFile(entry.filename, size, contents))
        return false;
    // Folders are made once the whole file is in memory, so a failed transfer leaves no new ones
    // behind.
    createDirectoriesForPath(target);
    std::string error;
    if (!replaceFileContents(target, contents, error)) {
        logWarning("CDataFileDownload: '%s' not written: %s", entry.filename.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool CDataFileDownload::download(const VFileEntries& files)
{
    session.flush();
    // Stops at the first failure; files replaced before it stay replaced.
    for (const TFileEntry& entry : files.getEntries())
        if (!entry.isDirectory && !downloadFile(entry))
            return false;
    return true;
}

VFileEntries CDataFileDownload::findChangedLevelFiles(const VFileEntries& serverList, const std::string& levelFolder)
{
    VFileEntries local(VFileEntries::kScanFiles);
    CDataFileServer::addLevelFileExtensions(local);
    if (mayMakeLevelFolder(levelFolder)) {
        // An empty name never gets here, as the policy refuses it, so back() is valid. The final
        // slash makes the level folder itself count as a folder to create rather than as a file
        // name.
        createDirectoriesForPath(levelFolder + (isPathSeparator(levelFolder.back()) ? "" : "/"));
        local.scanFolder(levelFolder, true);
    }
    VFileEntries server;
    server.getEntries() = serverList.getEntries();
    std::sort(server.getEntries().begin(), server.getEntries().end());
    return server.getDifferences(local);
}
