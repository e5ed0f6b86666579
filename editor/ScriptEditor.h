#pragma once
#include <string>

// Scripts are edited in the desktop's program for them, which the editor
// starts without waiting for it.

// The script's path as the desktop needs it: absolute, with the case the
// file has on disk (game paths are found whatever their case).
std::string absoluteScriptPath(const std::string& gamePath);

// Opens the script at an absolute path; false when the desktop has no
// program for it.
bool launchScriptEditor(const std::string& absolutePath);

// What the designer is told when no program opened the script.
std::string scriptNotOpenedText(const std::string& absolutePath);
