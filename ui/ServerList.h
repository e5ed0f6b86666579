#pragma once
#include <string>
#include <vector>

#include "ui/Control.h"

class CNetManager;
struct TLanServerInfo;
struct TServerInfo;

namespace UI {

// The multiplayer menu's list of game servers: an invisible control that,
// while its screen is on top, has the network manager probe for servers once
// a second (by broadcast, or at each IP alias's address) and writes the
// servers it knows, two lines each, into a list box of the same screen.
class CServerList : public CControl {
public:
    // Seconds between two probes.
    static constexpr float kScanPeriod = 1.0f;
    // The longest line written, as the list's line buffer holds it.
    static constexpr size_t kMaxLineLength = 254;

    CServerList();

    // The name, "list_servers_control" and "scan_ip_aliases" only: the
    // control has no place or look of its own.
    void readAttributes(const CXMLAttributes& attributes) override;
    // The level catalogue is read again: a server's level is named as the
    // host's screen names it.
    void show() override;
    void update(float elapsed) override;
    // Names another list box to fill; an empty text stops the probing.
    void send_msg(const std::string& message) override;
    void loadResources() override {}

    // The list's lines for these servers, in their order: "IP: address -
    // level" and "players/maximum", with " (FULL)" once no place is left. A
    // peer's text is shown only as far as it is printable.
    static std::vector<std::string> describeServers(const std::vector<TLanServerInfo>& servers,
                                                    const CNetManager* catalogue);
    // The title of the level a server plays, as the level browser and the
    // host's screen show it, when the catalogue holds its folder; otherwise
    // the folder's own name (the level arrives with the join).
    static std::string levelName(const TServerInfo& info, const CNetManager* catalogue);

    const std::string& getListControlName() const { return listControlName; }
    bool scansAliases() const { return scanAliases; }

private:
    void fillList();

    float scanTimer = 0.0f;
    std::string listControlName;
    bool scanAliases = false;
};

} // namespace UI
