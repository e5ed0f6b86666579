/*
 * Probes for game servers on the local network and writes them into a list box found by name
 * through the parent container. Each update polls for replies, and once a period has passed it
 * sends a new query and rewrites the whole list from the servers the network manager holds.
 * Without a manager or a list name, update returns early, so fillList can use the manager
 * unchecked.
 */
#include "ui/ServerList.h"

#include <cstdio>

#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "net/NetManager.h"
#include "ui/Container.h"
#include "ui/Label.h"

namespace UI {

namespace {

CNetManager* networkManager()
{
    CGame* game = CGame::instance();
    return game ? game->getNetManager() : nullptr;
}

// A title read from a peer's datagram: its control characters would garble
// the list, so each becomes '?'.
std::string printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        // Where char is signed, bytes from 0x80 up are negative and would all pass for control
        // characters, so the range test needs the unsigned value.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0))
            c = '?';
    }
    return shown;
}

// The last name of a folder path, without its separator.
std::string lastFolderName(const std::string& folder)
{
    // Trailing separators are passed over first: "levels/forest/" gives end 12, separator 6 and
    // start 7, hence "forest". A text that is empty or all separators comes back unchanged.
    const size_t end = folder.find_last_not_of("/\\");
    if (end == std::string::npos)
        return folder;
    const size_t separator = folder.find_last_of("/\\", end);
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    return folder.substr(start, end + 1 - start);
}

} // namespace

CServerList::CServerList()
{
    kindName = "network";
    CControl::set_enabled(false);
}

void CServerList::readAttributes(const CXMLAttributes& attributes)
{
    // The name too, without which no script could reach the control.
    setName(attributes.getString("name", ""));
    listControlName = attributes.getString("list_servers_control", "");
    scanAliases = attributes.getBool("scan_ip_aliases", false);
}

void CServerList::show()
{
    if (CNetManager* manager = networkManager())
        manager->scanLevels();
    CControl::show();
}

void CServerList::send_msg(const std::string& message)
{
    listControlName = message;
}

void CServerList::update(float elapsed)
{
    CNetManager* manager = networkManager();
    if (listControlName.empty() || !manager)
        return;
    scanTimer += elapsed;
    // Replies are polled at every update, not just when a probe is due, so they are gathered
    // between probes.
    manager->pollLanReplies();
    if (scanTimer < kScanPeriod)
        return;
    // Time beyond the period is dropped, so one long frame of 2.5 seconds sends one probe, not
    // two.
    scanTimer = 0.0f;
    if (scanAliases)
        manager->queryAliases();
    else
        manager->sendLanQuery();
    fillList();
}

std::string CServerList::levelName(const TServerInfo& info, const CNetManager* catalogue)
{
    const CLevelDescription* level = catalogue ? catalogue->findLevelByFolder(info.getName()) : nullptr;
    return level ? CLabel::lookUpText(level->title) : lastFolderName(info.getName());
}

std::vector<std::string> CServerList::describeServers(const std::vector<TLanServerInfo>& servers,
                                                      const CNetManager* catalogue)
{
    std::vector<std::string> lines;
    // One byte more than the limit holds the terminator; snprintf cuts longer lines to fit.
    char line[kMaxLineLength + 1];
    for (const TLanServerInfo& server : servers) {
        const TServerInfo& info = server.info;
        std::snprintf(line, sizeof line, "IP: %s - %s", addressToString(server.sender).c_str(),
                      printable(levelName(info, catalogue)).c_str());
        lines.push_back(line);
        std::snprintf(line, sizeof line, "%d/%d %s", info.playerCount, info.maxPlayers,
                      info.playerCount == info.maxPlayers ? " (FULL)" : "");
        lines.push_back(line);
    }
    return lines;
}

void CServerList::fillList()
{
    const CNetManager* manager = networkManager();
    std::vector<std::string> lines = describeServers(manager->getLanServers(), manager);
    // An empty result still writes one line, which replaces servers listed earlier.
    if (lines.empty())
        lines.push_back(CEngine::instance() ? CEngine::instance()->getText("ID_NO_SERVERS_IN_LAN") : std::string());
    if (CControl* list = getParent() ? getParent()->findControl(listControlName) : nullptr)
        list->set_values(lines);
}

} // namespace UI
