#pragma once
#include <string>

// The questions the menus ask about a host firewall that would block the
// game's server: whether it would, and to let the game through. Only a
// firewall with a profile of authorised programs can be asked, and this
// platform offers no interface to one: the profile never opens, so every
// question answers as a failed one. The firewall cannot block the game, and
// there is nothing to enable.
class CFirewallAccess {
public:
    // The name the game would be authorised under.
    static constexpr const char* kApplicationName = "Velmora - Kessendor";

    // Whether the firewall's current profile is reachable: never here.
    bool open() const { return false; }
    // True when the profile is reachable and this program is not authorised
    // in it; false on any failure.
    bool canBlock() const;
    // Authorises this program under `name`; true when it already was or its
    // entry was added, false when the profile cannot be reached.
    bool enableApp(const std::string& name) const;
};
