#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/Timer.h"
#include "net/CommUDPChannel.h"
#include "net/IPAliases.h"
#include "net/LanBroadcast.h"
#include "net/LevelDescription.h"
#include "net/NetSession.h"
#include "net/ServerInfo.h"

// The multiplayer manager: the catalogue of the installed levels, the servers
// found on the local network and through the IP aliases, and the settings
// given to the sessions created afterwards. The game object owns the
// session in use.
class CNetManager {
public:
    // How long a server that stopped answering stays listed.
    static constexpr double kLanServerLifetime = 5.0;
    // The last errors, as text ids of the menus.
    static constexpr const char* kCannotStartServer = "ID_NET_CANNOT_START_SERVER";
    static constexpr const char* kCannotConnect = "ID_NET_CANNOT_CONNECT_TO_SERVER";
    static constexpr const char* kInvalidAnswer = "ID_NET_INVALID_ANSWER_FROM_SERVER";
    static constexpr const char* kNotAnAddress = "ID_NET_NOT_A_SERVER_ADDRESS";
    // Its text shows the port ("$").
    static constexpr const char* kPortInUse = "ID_NET_PORT_IN_USE";

    CNetManager();
    virtual ~CNetManager();
    CNetManager(const CNetManager&) = delete;
    CNetManager& operator=(const CNetManager&) = delete;

    void setPort(int32_t newPort) { port = newPort; }
    void setNetRate(float rate) { sendRate = rate; }
    void setBufferSizes(int32_t tcp, int32_t udp)
    {
        tcpBufferSize = tcp;
        udpBufferSize = udp;
    }

    // Level catalogue: one description per level folder with a readable
    // index.xml, in folder-name order (case-insensitive), titles made unique.
    void scanLevels() { scanLevels("data/Levels/"); }
    void scanLevels(const std::string& levelsFolder);
    // `folder` ends with a separator. A title some entry already has gets
    // " ( n )" added with the first free n.
    void addLevel(const std::string& folder);
    void clearLevels() { levels.clear(); }
    bool hasLevelTitle(const std::string& title) const;
    const std::vector<CLevelDescription>& getLevels() const { return levels; }
    // Same folder text but for letter case; null when none.
    const CLevelDescription* findLevelByFolder(const std::string& folder) const;
    // The level a server's record names, once its folder is known to lie
    // inside the data folder; null otherwise.
    const CLevelDescription* findLevelForServer(const TServerInfo& info) const;
    // The first level of that campaign (case-insensitive) and chapter; a
    // fresh description, without a level folder, when none matches.
    CLevelDescription getCampaignLevel(const std::string& campaignName, int chapter) const;
    // Levels outside campaigns played with those rules (case-insensitive).
    std::vector<CLevelDescription> findLevelsByName(const std::string& rulesName) const;
    // The levels a host may serve with those rules: those outside campaigns,
    // and the campaigns' chapters that take more than one player.
    std::vector<CLevelDescription> findLevelsToHost(const std::string& rulesName) const;

    // LAN discovery. The queries open the LAN socket on first use. The
    // broadcast query goes to `lanBroadcastAddress` on the game's port.
    bool sendLanQuery();
    void queryAliases();
    // Forgets servers silent for too long, then takes in the answers waiting.
    void pollLanReplies() { pollLanReplies(getTimeSeconds()); }
    void pollLanReplies(double now);
    const std::vector<TLanServerInfo>& getLanServers() const { return lanServers; }
    CIPAliases& getIpAliases() { return *ipAliases; }
    // Whether the LAN socket is open (it closes when a game starts).
    bool hasLanSocket() const { return lanSocket != nullptr; }

    // Sessions. A record for one player makes a local game; the session is
    // kept as pending until the game takes it. False, with the last error
    // set, when the session could not start.
    bool createSession(const TServerInfo& info);
    bool installPendingSession(std::unique_ptr<CNetSession> session);
    // Joins the server at the dotted IPv4 address on the game's port (as a
    // spectator when asked): the client session becomes pending once the
    // server took it in and named a level inside the data folder. False,
    // with the last error set, otherwise.
    bool joinServer(const std::string& address, bool spectator);
    // The same for the server at that place of the LAN list.
    bool joinLanServer(size_t index, bool spectator);
    std::unique_ptr<CNetSession> takePendingSession() { return std::move(pendingSession); }
    bool hasPendingSession() const { return pendingSession != nullptr; }

    void setLastError(const std::string& text)
    {
        lastError = text;
        lastErrorParameters.clear();
    }
    const std::string& getLastError() const { return lastError; }
    // The values the last error's text shows in its '$' places, in order.
    const std::vector<std::string>& getLastErrorParameters() const { return lastErrorParameters; }

    // The dotted IPv4 addresses of this host, in the order the resolver gives.
    static std::vector<std::string> getLocalAddresses();

    int32_t port = 7777;
    float sendRate = 10.0f; // sends per second
    int32_t tcpBufferSize = 8192;
    int32_t udpBufferSize = 1400;
    int32_t thirdBufferSize = 8192;
    // Where the LAN query is broadcast; tests point it at a loopback address
    // so that nothing they send leaves the machine.
    std::string lanBroadcastAddress = kDefaultLanBroadcastAddress;
    // The name this machine's player goes by (configuration user_name).
    std::string userName;
    // The local address a server binds to; empty: every address. Tests keep
    // their servers on loopback.
    std::string serverBindAddress;

private:
    CCommUDPChannel& openLanSocket();
    void takeLanReply(const TServerInfo& info, const TSocketAddress& sender, double now);
    // The client session of a server that took this machine in; null, with
    // the last error set, when it did not.
    std::unique_ptr<CNetSession> connectToServer(const TSocketAddress& server, bool spectator);

    std::vector<TLanServerInfo> lanServers;
    std::unique_ptr<CCommUDPChannel> lanSocket;
    std::unique_ptr<CNetSession> pendingSession;
    std::vector<CLevelDescription> levels;
    std::string lastError;
    std::vector<std::string> lastErrorParameters;
    std::unique_ptr<CIPAliases> ipAliases;
};
