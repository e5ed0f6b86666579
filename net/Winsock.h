#pragma once

// Starts the sockets library (version 2.2). POSIX sockets need no start-up, so
// this always succeeds; it answers 0 as the Windows call does on success.
int startWinsock();
