#pragma once

// Where the join screen's LAN query goes unless the configuration says
// otherwise: every machine of the local network.
constexpr char kDefaultLanBroadcastAddress[] = "255.255.255.255";
