#pragma once
#include <string>

// Replaces a file's contents so that a crash or a full disk never leaves it
// half written: the text goes to "<path>.tmp", is flushed to the disk, and the
// temporary file is then renamed over the old one. On failure the old file is
// untouched, the temporary file is removed, and `error` says what failed.
bool replaceFileContents(const std::string& path, const std::string& contents, std::string& error);

// Writes the file whole and flushes it to the disk; on failure the file is
// removed and `error` says what failed. For writers that rename several such
// files into place together.
bool writeFileToDisk(const std::string& path, const std::string& contents, std::string& error);
