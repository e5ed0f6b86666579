#pragma once
#include <string>

// The repository's folder, for tests that check the data as it is shipped
// rather than the copy the build placed beside the programs.
const std::string& sourceDir();
