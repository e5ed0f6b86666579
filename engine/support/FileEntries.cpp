/*
 * Builds lists of files with size, time and CRC, writes them as XML text, reads such texts back
 * and finds what one list has that another lacks. scanFolder fills the entries, has them sorted
 * and hashed if asked, and then builds the text; addFile only appends, leaving all of that to
 * later calls. When a text is read, startElement checks and appends one entry at a time,
 * endElement rebuilds the text, and readFromText finally reports what was skipped. getDifferences
 * relies on both lists being in the order of operator<.
 */
#include "engine/support/FileEntries.h"

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>

namespace {

// Large reads: the CRC of a data folder is taken at every level load.
constexpr size_t kCrcBlockSize = 64 * 1024;

// Reads a list text in place instead of copying it into a string stream.
class MemoryBuffer : public std::streambuf {
public:
    // The get area takes only non-const pointers, hence the cast; the bytes are only read. Nothing
    // is copied, so the data must outlive the buffer.
    MemoryBuffer(const uint8_t* data, size_t length)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + length);
    }
};

// CRC-32 of a regular file's bytes; 0 when it cannot be opened or read.
uint32_t crcOfFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before fstat could
    // turn it away.
    const int fd = open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat status;
    bool readable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    uLong crc = crc32(0L, Z_NULL, 0);
    // Not a vector: zero-filling the block would cost more than hashing it.
    const std::unique_ptr<Bytef[]> block(readable ? new Bytef[kCrcBlockSize] : nullptr);
    while (readable) {
        const ssize_t got = read(fd, block.get(), kCrcBlockSize);
        // A read interrupted by a signal is repeated. This must come before readable is updated,
        // or the interruption would count as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        readable = got >= 0;
        if (got > 0)
            crc = crc32(crc, block.get(), static_cast<uInt>(got));
        // A regular file reads short only at its end.
        if (got < static_cast<ssize_t>(kCrcBlockSize))
            break;
    }
    close(fd);
    if (!readable) {
        logWarning("TFileEntry: cannot read '%s' for its CRC", path.c_str());
        return 0;
    }
    return static_cast<uint32_t>(crc);
}

// The value is written as it is, so a caller with free text must escape it first. The space at the
// end separates the attribute from the next one.
void appendAttribute(std::string& line, const char* name, const std::string& value)
{
    line += name;
    line += "=\"";
    line += value;
    line += "\" ";
}

} // namespace

bool TFileEntry::operator==(const std::string& name) const
{
    return compareNoCase(filename, name) == 0;
}

bool TFileEntry::operator<(const TFileEntry& other) const
{
    // The name decides first, so two versions of one file are neighbours in a sorted list. The CRC
    // is compared as the signed number the text carries: 0xFFFFFFFF counts as -1 and comes before
    // 0.
    const int byName = compareNoCase(filename, other.filename);
    if (byName != 0)
        return byName < 0;
    return static_cast<int32_t>(crc) < static_cast<int32_t>(other.crc);
}

void TFileEntry::computeCrc()
{
    crc = crcOfFile(filename);
}

VFileEntries::VFileEntries(int scanFlags) : scanFlags(scanFlags)
{
}

void VFileEntries::addExtension(const std::string& extension)
{
    const std::string lower = toLower(extension);
    if (std::find(extensions.begin(), extensions.end(), lower) == extensions.end())
        extensions.push_back(lower);
}

void VFileEntries::addFile(const std::string& path)
{
    // The CRC and the date stay 0 here, and the text does not show the entry until buildText runs.
    TFileEntry entry;
    entry.filename = path;
    entry.size = getFileSize(path);
    entries.push_back(entry);
}

// The extension is taken from the item's own name, so that a dot in a folder
// above ("levels/v1.2/readme") does not lend it one.
bool VFileEntries::acceptsFile(const std::string& name) const
{
    // A name without a dot is refused even when no extension was added.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    return extensions.empty() ||
           std::find(extensions.begin(), extensions.end(), toLower(name.substr(dot))) != extensions.end();
}

void VFileEntries::scanFolder(const std::string& folder, bool computeCrcs)
{
    entries.clear();
    std::string prefix = folder;
    if (!prefix.empty() && !isPathSeparator(prefix.back()))
        prefix += '/';
    if (prefix.empty() || !fileExists(prefix))
        return;

    // The folder is read under its actual name on disk, while the entries keep the prefix the
    // caller gave.
    const std::string actualPrefix = resolvePath(prefix);
    DIR* dir = opendir(actualPrefix.c_str());
    if (!dir) {
        logWarning("VFileEntries: cannot read folder '%s' (%s)", folder.c_str(), std::strerror(errno));
        return;
    }
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status;
        // stat follows links, so a link to a folder is listed as a folder. An item whose stat
        // fails is treated as a file with date 0.
        const bool known = stat((actualPrefix + name).c_str(), &status) == 0;
        TFileEntry entry;
        entry.isDirectory = known && S_ISDIR(status.st_mode);
        entry.date = known ? static_cast<int>(status.st_mtime) : 0;
        entry.filename = prefix + name;
        if (entry.isDirectory) {
            if (!(scanFlags & kScanFolders))
                continue;
            entry.filename += '/';
        } else {
            if (!(scanFlags & kScanFiles) || !acceptsFile(name))
                continue;
            entry.size = getFileSize(actualPrefix + name);
        }
        entries.push_back(entry);
    }
    closedir(dir);

    // This has to come before buildText, which writes the order and the CRCs as they are at that
    // moment.
    if (computeCrcs)
        sortAndComputeCrcs();
    buildText();
}

void VFileEntries::sortAndComputeCrcs(const ProgressCallback& progress)
{
    std::sort(entries.begin(), entries.end());
    // Folders and files of unknown size are left out, as are CRCs already computed. Because 0
    // means "not computed", a file whose CRC really is 0, such as an empty one, is hashed again on
    // each call.
    auto needsCrc = [](const TFileEntry& entry) { return !entry.isDirectory && entry.size != -1 && entry.crc == 0; };
    // Counted before the loop, since computing a CRC changes what needsCrc answers and the total
    // told to the observer must stay fixed.
    const int total = static_cast<int>(std::count_if(entries.begin(), entries.end(), needsCrc));
    int done = 0;
    for (TFileEntry& entry : entries) {
        if (!needsCrc(entry))
            continue;
        entry.computeCrc();
        ++done;
        if (progress)
            progress(done, total);
    }
}

// Walks both sorted lists side by side, always advancing the one with the smaller entry. With a,
// b, d here and a, c, d in the other list, a and d pair off, c is passed over and b is the result.
// A file with the same name but another CRC has no equal, so this list's version is returned. The
// result has entries but no text until buildText is called on it.
VFileEntries VFileEntries::getDifferences(const VFileEntries& other) const
{
    VFileEntries result;
    auto mine = entries.begin();
    auto theirs = other.entries.begin();
    while (mine != entries.end() && theirs != other.entries.end()) {
        if (*mine < *theirs) {
            result.entries.push_back(*mine++);
        } else if (*theirs < *mine) {
            ++theirs;
        } else {
            ++mine;
            ++theirs;
        }
    }
    // Once the other list has ended, whatever remains here has no partner.
    result.entries.insert(result.entries.end(), mine, entries.end());
    return result;
}

void VFileEntries::buildText()
{
    std::string out = "<game_files nfiles=\"" + intToString(static_cast<int>(entries.size())) + "\">\n";
    for (const TFileEntry& entry : entries) {
        out += "<file_entry ";
        // Plain data names are written unchanged; the reader resolves the
        // escapes of any other, so no name can break the list.
        appendAttribute(out, "filename", escapeXMLText(entry.filename));
        appendAttribute(out, "size", intToString(entry.size));
        appendAttribute(out, "crc", intToString(static_cast<int32_t>(entry.crc)));
        appendAttribute(out, "is_directory", entry.isDirectory ? "true" : "false");
        appendAttribute(out, "date", intToString(entry.date));
        out += "/>\n";
    }
    out += "</game_files>\n";
    text = VBytes(out);
}

int VFileEntries::readFromText(const uint8_t* data, int length)
{
    // A null pointer is accepted only together with length 0.
    if (length < 0 || (!data && length > 0)) {
        logWarning("VFileEntries: invalid text of length %d", length);
        return 0;
    }
    MemoryBuffer buffer(data, static_cast<size_t>(length));
    std::istream stream(&buffer);
    parse(stream, "VFileEntries");
    // Also clears the tallies, so the next text starts counting from nothing.
    return reportSkippedEntries();
}

void VFileEntries::writeDebugFile(const std::string& /*fileName*/) const
{
}

void VFileEntries::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "file_entry")
        readEntry(attributes);
}

void VFileEntries::endElement(const std::string& name)
{
    if (name == "game_files")
        buildText();
}

void VFileEntries::readEntry(const CXMLAttributes& attributes)
{
    // A missing name becomes an empty one, which isSafeRelativePath refuses, so such an entry is
    // counted under NAME_OUTSIDE.
    const std::string* name = attributes.findText("filename");
    TFileEntry entry;
    entry.filename = name ? *name : std::string();
    // Undoes the signed form buildText writes: "-1" becomes 0xFFFFFFFF again.
    entry.crc = static_cast<uint32_t>(attributes.getInt("crc", 0));
    entry.size = attributes.getInt("size", 0);
    entry.isDirectory = attributes.getBool("is_directory", false);
    entry.date = attributes.getInt("date", 0);

    // The names address files that a client creates and overwrites.
    if (!isSafeRelativePath(entry.filename) || !isPathInsideFolder(entry.filename, ".")) {
        skipEntry(NAME_OUTSIDE, "VFileEntries: file name '" + entry.filename +
                                    "' leaves the game folder, entry skipped, " + describePosition());
        return;
    }
    // -1 is legitimate, as folders and files of unknown size carry it; -2 and below are refused.
    if (entry.size < -1) {
        skipEntry(NEGATIVE_SIZE, "VFileEntries: size " + intToString(entry.size) + " of '" + entry.filename +
                                     "' is negative, entry skipped, " + describePosition());
        return;
    }
    entries.push_back(entry);
}

void VFileEntries::skipEntry(ESkipReason reason, const std::string& warning)
{
    TSkipped& tally = skipped[reason];
    // Only the first warning of each reason is kept, so the memory used does not grow with the
    // number of bad entries.
    if (tally.count++ == 0)
        tally.firstWarning = warning;
}

int VFileEntries::reportSkippedEntries()
{
    int total = 0;
    for (TSkipped& tally : skipped) {
        if (tally.count == 1)
            logWarning("%s", tally.firstWarning.c_str());
        else if (tally.count > 1)
            logWarning("%s; such entries skipped in all: %d", tally.firstWarning.c_str(), tally.count);
        total += tally.count;
        tally = TSkipped();
    }
    return total;
}
