#pragma once
#include <string>

#include "engine/Engine/Engine.h"
#include "engine/support/FileEntries.h"

// The data files a level really uses, with their sizes and CRC-32s. While a
// level loads, every loader registers each data file it opens; folders can be
// registered in advance without counting a use. At the end of loading
// computeDataCrc keeps only the files used and checksums them, and a network
// client sends the list's text to the server, which answers with the files
// whose content differs.
//
// Checksums read whole files, so each registered folder keeps a cache of them
// in its "crc.xml" (the game file list text): a file whose date and size still
// match its cached entry is not read again.
//
// Every name that reaches the registry comes from a level's files or from a
// peer, and a missing file is downloaded to the name it was registered under:
// names that would address anything outside the data folder (absolute, "..",
// a link out) are refused with a logged error and never touched.
//
// The game object derives from the registry and answers the two file queries
// through its network session; the registry's own answers are those of a game
// without network.
class CUsedFileRegistry {
public:
    // `dataFolder` is where every registered name must lie, relative to the
    // game folder (the working folder).
    explicit CUsedFileRegistry(const std::string& dataFolder = "data/");
    virtual ~CUsedFileRegistry();
    CUsedFileRegistry(const CUsedFileRegistry&) = delete;
    CUsedFileRegistry& operator=(const CUsedFileRegistry&) = delete;

    // Size of the file where the game's data lives; -1 when it does not exist
    // or may not be addressed. Here: the local file.
    virtual int getFileSize(const std::string& path);
    // Obtains a missing file; true when it was obtained. Here: nothing can be
    // downloaded, so false.
    virtual bool requestFile(const std::string& path);

    // Counts one use of a data file; a file missing here is requested at once.
    void registerFile(const std::string& path);
    // Forgets every file (a new level starts).
    void clear();
    // Lists the files of a folder (and of its sub-folders when `recursive`)
    // without counting a use, taking checksums from the folder's crc.xml where
    // they are still valid and rewriting that cache when any was computed.
    void addFolder(const std::string& folder, bool recursive);
    // Finishes the list at the end of loading: drops the files never used and
    // the missing ones, sorts the rest by name and computes the CRCs still
    // missing, telling `observer` (may be null) done and total counts.
    void computeDataCrc(CEngine::CProgressObserver* observer);

    const VFileEntries& getFiles() const { return files; }

protected:
    VFileEntries& getFileList() { return files; }
    // Whether `path` may be addressed; logs the refusal otherwise.
    bool isDataPath(const std::string& path) const;

private:
    void receiveMissingFile(size_t index);
    // Fills the folder's listing with checksums and adds its files to `files`;
    // true when any checksum had to be computed.
    bool checksumListedFiles(VFileEntries& listing, const VFileEntries& cache);
    void removeEntriesOutside(VFileEntries& listing) const;

    VFileEntries files{0};
    std::string dataFolder;
};
