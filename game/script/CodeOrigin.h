#pragma once

// Where the text of a chunk comes from. The game's own code (its files, its
// saved games, its own statements) reaches every global; Lua that came from
// another machine is not the game's own code and reaches only what the game
// itself sends that way (CNetworkSandbox).
enum class ECodeOrigin {
    GAME,
    // The run-Lua message from the server, run on a client: the server's
    // announcements of world changes and its run_on_client texts.
    SERVER_MESSAGE,
    // The run-Lua message from a client, run on the server for that client's
    // player (the client's run_on_server).
    CLIENT_MESSAGE,
    // The "lua_code" sections of the game status a server sends a client.
    SERVER_STATUS,
};
