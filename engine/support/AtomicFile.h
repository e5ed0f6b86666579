#pragma once
#include <string>

// Writers of the game's files. None of them writes through a symbolic link:
// a link planted in the game folder must not carry a write outside it.

// Replaces a file's contents so that a crash or a full disk never leaves it
// half written: the text goes to a new temporary file beside it, is flushed to
// the disk, and the temporary file is then renamed over the old one. The
// temporary file gets a fresh name that nobody can have planted beforehand.
// A path that is a symbolic link is refused. On failure the old file is
// untouched, the temporary file is removed, and `error` says what failed.
bool replaceFileContents(const std::string& path, const std::string& contents, std::string& error);

// Writes the contents whole to a new file beside `path` under a fresh name,
// flushed to the disk, and answers that name; on failure nothing is left and
// the answer is empty, with `error` saying what failed. For writers that
// rename several such files into place together.
std::string writeTemporaryFile(const std::string& path, const std::string& contents, std::string& error);

// Adds the text to the end of a log file, creating it; false when the file
// cannot be opened, which includes a symbolic link in its place.
bool appendToFile(const std::string& path, const std::string& text);

// Flushes a folder's entries (the renames in it) to the disk, so that a
// rename survives a crash of the machine; a folder that cannot be opened is
// left as it is.
void syncFolder(const std::string& path);
