#pragma once
#include <cstdio>
#include <string>
#include <vector>

// Path and file functions over the game's Windows-style paths: '/' and '\' both
// separate folders, and a name that does not exist as written is looked up
// again without regard to case, one component at a time, because the data
// mixes "data/Forest/" and "data/forest/". None of them reports an error: they
// answer the documented empty, 0 or -1 values.

bool isPathSeparator(char c);

// `path` with '/' separators, each component matched case-insensitively to an
// existing item when the exact name does not exist. Components that match
// nothing are kept as written, so the result also names files yet to be made.
std::string resolvePath(const std::string& path);

// Byte-wise comparison with ASCII letters upper-cased (the C locale's _stricmp
// order): negative, 0 or positive.
int compareNoCase(const std::string& a, const std::string& b);

bool fileExists(const std::string& path);
// Up to and including the last separator; the whole path when it has none.
std::string getFolderPath(const std::string& path);
// After the last separator; the whole path when it has none.
std::string getFileName(const std::string& path);
// From the last '.' on, dot included; the whole path when it has no '.'.
std::string getFileExtension(const std::string& path);
// The file name without its extension (a/b.c.d gives b.c).
std::string getFileTitle(const std::string& path);
// The folder holding the last component (data/Levels/demo/level.xml gives
// demo); empty when the path has no separator.
std::string getParentFolderName(const std::string& path);
// Reads the whole of a regular file (the path as given) into `bytes`. The
// file is checked as opened, so a pipe or a device put where data or a
// script names a file cannot block the game. False, `bytes` unchanged and the
// reason in `failure`, when it cannot be opened, is no regular file, holds
// more than `maxBytes` bytes or cannot be read whole.
bool readRegularFile(const std::string& path, std::string& bytes, size_t maxBytes, std::string* failure = nullptr);
// The same check for readers that take a file in parts: the regular file
// opened for reading ("rb"), or null with the reason in `failure`.
FILE* openRegularFile(const std::string& path, std::string* failure = nullptr);
// Size of a file that can be opened for reading; -1 otherwise (folders too).
int getFileSize(const std::string& path);
// Last modification, seconds since 1970; 0 when the status cannot be read.
int getFileTime(const std::string& path);

void createDirectory(const std::string& path);
// Every folder up to the last separator, outermost first; the last component
// is a file name and is not created.
void createDirectoriesForPath(const std::string& path);
// Makes an existing file readable and writable for its owner (false when it
// cannot), and with `backup` moves it to path + ".bak" unless that exists.
bool prepareFileForWriting(const std::string& path, bool backup);

// A name that came from outside (a peer's file list, a saved game) may only
// name something below the folder it is relative to: not empty, not absolute,
// no drive or stream colon, no ".." component, and no zero byte (which would
// end the name the system opens early: "init.lua\0.tga" opens init.lua).
bool isSafeRelativePath(const std::string& path);
// Whether what `path` names lies inside `folder` (or is it) once symbolic
// links of both are followed; the part of `path` not yet on disk is taken as
// written. False when the folder does not exist, and when `path` goes through
// a link to nothing, which could make a file anywhere.
bool isPathInsideFolder(const std::string& path, const std::string& folder);

// The one check for every name that a data file, a saved game, a script or a
// peer gives: the name must stay inside the game's folder (the working
// folder). Answers the resolved path, or an empty string after the warning
// "<who>: refusing '<name>': outside the game folder"; the caller then opens
// nothing. An empty name is answered empty without a warning.
std::string resolveGameFile(const std::string& name, const char* who);

// What the game does with a file of its folder, told by the name alone.
enum class EGameFileKind {
    DATA,
    // A component starts with a dot: an unfinished save's staging folder and
    // its journal, which the next start carries out, and temporary files; or
    // a folder is a new level being built beside its place.
    HIDDEN,
    // The configuration ("data/config.xml") and the key profiles and quality
    // levels it names.
    SETTINGS,
    // Run by the game: Lua scripts, XML (the game's XML carries Lua it runs
    // with full rights) and shader sources.
    CODE,
};

// The ending of the folder a Save As builds a new level in, beside its place.
inline constexpr char kNewLevelFolderSuffix[] = ".saving";

// The configuration file, the first of the settings files.
inline constexpr char kConfigFileName[] = "data/config.xml";
// The settings files besides the configuration itself: whoever reads the
// configuration (the engine) installs the function that lists the files it
// names; null removes it.
using SettingsFilesLister = std::vector<std::string> (*)();
void setSettingsFilesLister(SettingsFilesLister lister);

// The name as one spelling: '/' separators, no "." components, no doubled
// separators. Letter case is kept.
std::string normalGameFileName(const std::string& name);
// The kind of the file the name gives, in the order HIDDEN, SETTINGS, CODE:
// letter case, '\' separators and "." components make no difference.
EGameFileKind getGameFileKind(const std::string& name);

// The one check for every name a script gives a function that writes a file:
// the name stays inside the game folder (resolveGameFile), and neither it nor
// the file a link there leads to is code, settings, hidden or a program (a
// file with an execute bit, such as the game itself): no script writes what
// the game runs. Answers the resolved path, or an empty string
// after the notice "<who>: refusing '<name>': <why>, not written" (a line of
// the game's log, never a box; repeats are folded).
std::string resolveScriptWrittenFile(const std::string& name, const char* who);
