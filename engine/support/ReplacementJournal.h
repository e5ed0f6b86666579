#pragma once
#include <string>
#include <vector>

// The record that a group of files of one folder is being replaced together
// from a staging folder inside it (see CStagedReplacement): which files, and
// whether the replacement goes forward (the new files win) or is being
// undone (the old ones, kept in the staging folder, come back).
//
// As text, one item a line:
//   level files journal 1
//   replace | undo
//   file kept <name>    (an old file is kept in the staging folder)
//   file new <name>     (the folder had no such file)
//   end
// A journal is read back after a crash, so a reader takes nothing it cannot
// trust: every line in its place, the end line last, and only plain file
// names of the folder (no separator, no leading dot, no ".kept" ending, the
// name its old copy takes), each once.
class CReplacementJournal {
public:
    struct TEntry {
        std::string name;
        bool kept = false;
    };

    static constexpr const char* kKeptSuffix = ".kept";
    // A journal names at most this many files; a longer one is damaged.
    static constexpr size_t kMaxEntries = 64;
    // Longer than any journal of kMaxEntries names.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    std::vector<TEntry> entries;
    bool undoing = false;

    std::string toText() const;
    // False, with `error` saying which line is wrong, and the journal
    // unchanged, unless the whole text is a journal.
    bool parse(const std::string& text, std::string& error);
    // Whether the name is one a journal may hold.
    static bool isFileName(const std::string& name);
};
