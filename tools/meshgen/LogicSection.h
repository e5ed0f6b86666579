#pragma once
#include <string>

// The text of the level logic file at `path` with `section` in place of its
// element `element` ("<element>" to "</element>\n"), or added before the
// root's end when the file has none. Empty when the file has no root's end.
std::string withLogicSection(const std::string& path, const std::string& element, const std::string& section);
