/*
 * Keeps the level catalogue, finds servers on the local network and starts or joins sessions. A
 * scan fills the catalogue, which the find methods then search in order. Queries open one socket
 * that later polls read, and each whole answer refreshes or extends the server list. Hosting and
 * joining both end in installPendingSession, which holds the session until the game takes it and
 * closes the discovery socket; a session that fails to start leaves its text id in the last error.
 */
#include "net/NetManager.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "net/LanQuery.h"
#include "net/LocalServer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

// A flood of datagrams must not hold the frame.
constexpr int kMaxRepliesPerPoll = 64;
constexpr size_t kReplyBufferSize = 8192;

bool sameNoCase(const std::string& a, const std::string& b)
{
    return compareNoCase(a, b) == 0;
}

} // namespace

CNetManager::CNetManager() : ipAliases(std::make_unique<CIPAliases>()) {}

CNetManager::~CNetManager() = default;

// The catalogue is emptied first, since every title of a second scan would otherwise be taken
// already and get a number. Sorting comes before adding because the first folder with a title
// keeps it plain and the later ones are numbered.
void CNetManager::scanLevels(const std::string& levelsFolder)
{
    clearLevels();
    VFileEntries folders(VFileEntries::kScanFolders);
    folders.scanFolder(levelsFolder, false);
    std::vector<TFileEntry>& entries = folders.getEntries();
    std::sort(entries.begin(), entries.end());
    for (const TFileEntry& entry : entries) {
        std::string folder = entry.filename;
        if (folder.empty() || !isPathSeparator(folder.back()))
            folder += '/';
        if (!CLevelDescription::isUnlistedFolderName(getParentFolderName(folder)))
            addLevel(folder);
    }
}

void CNetManager::addLevel(const std::string& folder)
{
    CLevelDescription level;
    level.setLevelName(folder);
    if (!level.readIndexFile() || !level.hasLevelName())
        return;
    // With "Bridge" and "Bridge ( 1 )" in the catalogue, another "Bridge" tries n = 1, finds it
    // taken and becomes "Bridge ( 2 )". The level itself is pushed only afterwards, so it cannot
    // collide with its own title.
    if (hasLevelTitle(level.title)) {
        const std::string base = level.title;
        int n = 1;
        while (hasLevelTitle(base + " ( " + std::to_string(n) + " )"))
            ++n;
        level.title = base + " ( " + std::to_string(n) + " )";
    }
    levels.push_back(level);
}

bool CNetManager::hasLevelTitle(const std::string& title) const
{
    return std::any_of(levels.begin(), levels.end(),
                       [&title](const CLevelDescription& level) { return level.title == title; });
}

// The pointer aims into the levels vector: a later scan or addLevel may leave it dangling, so use
// it at once or copy the description.
const CLevelDescription* CNetManager::findLevelByFolder(const std::string& folder) const
{
    for (const CLevelDescription& level : levels)
        if (sameNoCase(level.getLevelName(), folder))
            return &level;
    return nullptr;
}

const CLevelDescription* CNetManager::findLevelForServer(const TServerInfo& info) const
{
    const std::string folder = info.resolveLevelFolder();
    return folder.empty() ? nullptr : findLevelByFolder(info.getName());
}

CLevelDescription CNetManager::getCampaignLevel(const std::string& campaignName, int chapter) const
{
    for (const CLevelDescription& level : levels)
        if (level.chapter == chapter && sameNoCase(level.campaign, campaignName))
            return level;
    return CLevelDescription();
}

std::vector<CLevelDescription> CNetManager::findLevelsByName(const std::string& rulesName) const
{
    std::vector<CLevelDescription> found;
    for (const CLevelDescription& level : levels)
        if (level.chapter == -1 && sameNoCase(level.rules, rulesName))
            found.push_back(level);
    return found;
}

std::vector<CLevelDescription> CNetManager::findLevelsToHost(const std::string& rulesName) const
{
    std::vector<CLevelDescription> found;
    // A chapter of -1 marks a level outside campaigns. A campaign chapter for 4 players is listed
    // here, though findLevelsByName leaves it out.
    for (const CLevelDescription& level : levels)
        if ((level.chapter == -1 || level.max_players > 1) && sameNoCase(level.rules, rulesName))
            found.push_back(level);
    return found;
}

CCommUDPChannel& CNetManager::openLanSocket()
{
    if (!lanSocket)
        lanSocket = std::make_unique<CCommUDPChannel>();
    return *lanSocket;
}

bool CNetManager::sendLanQuery()
{
    uint8_t query[kLanQuerySize];
    writeLanQuery(query);
    openLanSocket().broadcast(lanBroadcastAddress, port, query, sizeof query);
    return true;
}

void CNetManager::queryAliases()
{
    CCommUDPChannel& socket = openLanSocket();
    uint8_t query[kLanQuerySize];
    writeLanQuery(query);
    for (const auto& alias : ipAliases->getTable()) {
        socket.setDestination(stringToAddress(alias.second, port));
        socket.send(query, sizeof query);
    }
}

void CNetManager::pollLanReplies(double now)
{
    if (!lanSocket)
        return;
    // Compared strictly: with a lifetime of 5, a server last heard at 10.0 is still listed at 15.0
    // and gone at 15.5. Erasing moves the later entries up, so an index kept from an earlier poll
    // may name another server in joinLanServer.
    lanServers.erase(std::remove_if(lanServers.begin(), lanServers.end(),
                                    [now](const TLanServerInfo& server) {
                                        return server.lastHeard < now - kLanServerLifetime;
                                    }),
                     lanServers.end());
    std::vector<uint8_t> buffer(kReplyBufferSize);
    for (int i = 0; i < kMaxRepliesPerPoll && lanSocket->canRead(); ++i) {
        const int size = lanSocket->read(buffer.data(), buffer.size());
        if (size < 0)
            break;
        TServerInfo info;
        // Anything but a whole record is dropped.
        if (TServerInfo::read(buffer.data(), size_t(size), info))
            takeLanReply(info, lanSocket->getSenderAddress(), now);
    }
}

void CNetManager::takeLanReply(const TServerInfo& info, const TSocketAddress& sender, double now)
{
    TLanServerInfo server;
    server.info = info;
    server.sender = sender;
    server.lastHeard = float(now);
    bool replaced = false;
    // An answer from a known host overwrites its entry in place, which keeps its position in the
    // list and renews lastHeard.
    for (TLanServerInfo& known : lanServers) {
        if (known.sender.sameHost(sender)) {
            known = server;
            replaced = true;
        }
    }
    if (!replaced)
        lanServers.push_back(server);
}

bool CNetManager::createSession(const TServerInfo& info)
{
    if (info.maxPlayers == 1)
        return installPendingSession(std::make_unique<CLocalServer>(info, userName));
    if (installPendingSession(std::make_unique<CNetServer>(port, info, userName, serverBindAddress)))
        return true;
    // Filled in after installPendingSession, because its setLastError clears the parameters.
    if (lastError == kPortInUse)
        lastErrorParameters = {std::to_string(port)};
    return false;
}

std::unique_ptr<CNetSession> CNetManager::connectToServer(const TSocketAddress& server, bool spectator)
{
    auto client = std::make_unique<CNetClient>(addressToString(server), server.port, spectator, userName);
    if (!client->isValid()) {
        setLastError(client->getErrorText());
        return nullptr;
    }
    return client;
}

bool CNetManager::joinServer(const std::string& address, bool spectator)
{
    const TSocketAddress server = stringToAddress(address, port);
    if (server.address == 0) {
        // A slip of the player's typing: the Join screen tells him so.
        logNetwork("CNetManager: '%s' is not an IPv4 address to join", address.c_str());
        setLastError(kNotAnAddress);
        return false;
    }
    std::unique_ptr<CNetSession> client = connectToServer(server, spectator);
    if (!client)
        return false;
    // The level is opened through the server's name: never outside data/.
    if (client->getServerInfo().resolveLevelFolder().empty()) {
        setLastError(kInvalidAnswer);
        return false;
    }
    return installPendingSession(std::move(client));
}

bool CNetManager::joinLanServer(size_t index, bool spectator)
{
    if (index >= lanServers.size())
        return false;
    // Only the address of the sender is passed on; joinServer takes the port from the manager's
    // own setting.
    return joinServer(addressToString(lanServers[index].sender), spectator);
}

bool CNetManager::installPendingSession(std::unique_ptr<CNetSession> session)
{
    // `session` must not be null. On failure it is destroyed here, while an earlier pending
    // session and the LAN socket stay as they were; on success an earlier pending session is
    // replaced and destroyed.
    if (!session->isValid()) {
        setLastError(session->getErrorText());
        return false;
    }
    pendingSession = std::move(session);
    pendingSession->setBufferSizes(tcpBufferSize, udpBufferSize, thirdBufferSize);
    pendingSession->setSendRate(sendRate);
    // LAN discovery ends when a game starts.
    lanSocket.reset();
    return true;
}

std::vector<std::string> CNetManager::getLocalAddresses()
{
    std::vector<std::string> addresses;
    // One byte is held back and the array starts zeroed, so the name ends in NUL even if
    // gethostname cuts it.
    char hostName[128] = {};
    if (::gethostname(hostName, sizeof hostName - 1) != 0)
        return addresses;
    const hostent* host = ::gethostbyname(hostName);
    if (!host || host->h_addrtype != AF_INET)
        return addresses;
    // The list ends with a null pointer. inet_ntoa reuses one static buffer, so each text is
    // copied into a string before the next call.
    for (char** entry = host->h_addr_list; *entry; ++entry)
        addresses.push_back(::inet_ntoa(*reinterpret_cast<const in_addr*>(*entry)));
    return addresses;
}
