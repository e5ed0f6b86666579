#pragma once
#include <string>

class CScripter;

// Lua's message for a chunk that does not compile, empty for one that does.
// The chunk is compiled as text in the scripter's state, as the scripter
// would run it, and is not run. Readers of files that carry Lua chunks (the
// screens' handlers) tell a bad chunk when the file is read.
std::string findChunkSyntaxError(CScripter& scripter, const std::string& code, const std::string& chunkName);
