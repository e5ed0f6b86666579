#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/support/Bytes.h"
#include "engine/support/XMLParser.h"

// One data file of a game file list: its path as listed (folders end with
// '/'), size, CRC-32 and modification time.
struct TFileEntry {
    std::string filename;
    int size = -1;     // -1 for folders, unknown sizes and files that cannot be opened
    uint32_t crc = 0;  // 0 while not computed
    int useCount = 0;  // counted by the data-file registry
    int date = 0;      // seconds since 1970; 0 when unknown
    bool isDirectory = false;

    // Same name ignoring case.
    bool operator==(const std::string& name) const;
    // By name ignoring case, then by CRC taken as signed: equal entries are the
    // same file with the same content.
    bool operator<(const TFileEntry& other) const;

    // The CRC-32 (zlib's) of the file's bytes; 0 when it cannot be read.
    void computeCrc();
};

// A game file list: data files with size, time and CRC-32, built by scanning a
// folder or from paths, and exchanged with peers as a small XML text:
//
//   <game_files nfiles="2">
//   <file_entry filename="data/a.xml" size="10" crc="-1" is_directory="false" date="0" />
//   ...
//   </game_files>
//
// one line each, every line ended by a line feed, all numbers signed 32-bit
// decimals. A server and its clients compare their lists (getDifferences) and
// the clients download what differs, so a list read from a text is outside
// input: its names are relative to the game folder and an entry whose name
// would reach outside that folder (absolute, "..", a drive, a link out) is
// refused instead of listed. The entries a text loses are one warning for
// each reason, with their count, once the text is read: a peer's list of a
// thousand bad names is one warning, not a thousand.
class VFileEntries : public CXMLParser {
public:
    static constexpr int kScanFolders = 1;
    static constexpr int kScanFiles = 2;
    // Told (done, total) after each CRC; the engine's load-progress observer.
    using ProgressCallback = std::function<void(int done, int total)>;

    explicit VFileEntries(int scanFlags = 0);

    // Lower-cased, with its dot (".xml"); an empty filter lets every file in.
    void addExtension(const std::string& extension);
    void addFile(const std::string& path);
    // The items of one folder (not its sub-folders) that the scan flags and the
    // filter let in, in the file system's order; sorted and with CRCs when
    // asked. A missing folder leaves the list empty.
    void scanFolder(const std::string& folder, bool computeCrcs);
    // Sorts the list and computes the CRC of every file that has none yet.
    void sortAndComputeCrcs(const ProgressCallback& progress = nullptr);
    // The entries of this list that have no equal in `other`, in this list's
    // order. Both lists must be sorted.
    VFileEntries getDifferences(const VFileEntries& other) const;

    void buildText();
    // Appends the entries of a text made by buildText, then rebuilds the text.
    // The number of entries it skipped.
    int readFromText(const uint8_t* text, int length);
    int getTextSize() const { return static_cast<int>(text.size()); }
    const uint8_t* getTextData() const { return text.empty() ? nullptr : text.data(); }
    // Debugging hook for dumps such as "server_sorted.xmld"; writes nothing.
    void writeDebugFile(const std::string& fileName) const;

    std::vector<TFileEntry>& getEntries() { return entries; }
    const std::vector<TFileEntry>& getEntries() const { return entries; }

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    enum ESkipReason { NAME_OUTSIDE, NEGATIVE_SIZE, SKIP_REASONS };
    // The entries of the text being read that one reason skipped: the
    // first one's warning, and their count.
    struct TSkipped {
        std::string firstWarning;
        int count = 0;
    };

    bool acceptsFile(const std::string& name) const;
    void readEntry(const CXMLAttributes& attributes);
    void skipEntry(ESkipReason reason, const std::string& warning);
    // Warns of the entries skipped, once for each reason; their number.
    int reportSkippedEntries();

    std::vector<TFileEntry> entries;
    std::vector<std::string> extensions;
    int scanFlags;
    VBytes text;
    // By reason (ESkipReason).
    std::vector<TSkipped> skipped = std::vector<TSkipped>(SKIP_REASONS);
};
