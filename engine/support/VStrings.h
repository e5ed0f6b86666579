#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The lists that cross into scripts: names, lines, ids.
using VStrings = std::vector<std::string>;
using VInts = std::vector<int32_t>;
