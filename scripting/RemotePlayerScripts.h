#pragma once

// Lua that runs for a remote player - code a client sent to the server, or
// run_as_player for another user - must leave this machine's files alone:
// the bound functions that write files ask here first. True, with a warning
// naming the function, when the running script acts for a remote player.
bool refuseFileWriteForRemotePlayer(const char* function);
