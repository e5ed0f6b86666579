#pragma once
#include <string>

// The MD5 digest of every byte of text as 32 lowercase hexadecimal digits,
// logged as it is computed.
std::string ComputeMd5(const std::string& text);
