/*
 * Keeps a list of data files with their sizes, checksums and use counts. It fills from two sides:
 * registerFile adds a single file and counts its use, while addFolder scans a folder and reuses
 * the checksums saved in that folder's cache file where they still hold. computeDataCrc then
 * narrows the list to used files and computes their checksums, so it belongs after the
 * registering. Progress and messages go through the engine and are dropped when there is none.
 */
#include "engine/Engine/UsedFileRegistry.h"

#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <algorithm>

namespace {

const char* const kCacheFileName = "crc.xml";

void reportStep(const std::string& text)
{
    if (CEngine* engine = CEngine::instance())
        engine->reportProgressStep(text);
}

void reportCounts(int done, int total)
{
    if (CEngine* engine = CEngine::instance())
        engine->reportProgress(done, total);
}

// The exact spelling first: on Linux "A.xml" and "a.xml" can be two files of
// one folder, each with its own cached checksum.
const TFileEntry* findCached(const VFileEntries& cache, const std::string& name)
{
    const std::vector<TFileEntry>& entries = cache.getEntries();
    const auto exact = std::find_if(entries.begin(), entries.end(),
                                    [&name](const TFileEntry& entry) { return entry.filename == name; });
    if (exact != entries.end())
        return &*exact;
    const auto similar = std::find(entries.begin(), entries.end(), name);
    return similar != entries.end() ? &*similar : nullptr;
}

// Date and size stand in for the content, so an unchanged file need not be read again. A checksum
// of 0 counts as not computed and never makes an entry valid.
bool isStillValid(const TFileEntry* cached, const TFileEntry& listed)
{
    return cached && cached->date == listed.date && cached->size == listed.size && cached->crc != 0;
}

void writeCache(VFileEntries& listing, const std::string& cachePath)
{
    listing.buildText();
    const uint8_t* data = listing.getTextData();
    const std::string text = data ? std::string(reinterpret_cast<const char*>(data), listing.getTextSize()) : "";
    std::string error;
    // A failed write costs only time: the checksums missing from the cache are computed again at
    // the next scan.
    if (!replaceFileContents(resolvePath(cachePath), text, error))
        logWarning("CUsedFileRegistry: checksum cache '%s' not written: %s", cachePath.c_str(), error.c_str());
}

} // namespace

CUsedFileRegistry::CUsedFileRegistry(const std::string& dataFolder) : dataFolder(dataFolder)
{
    if (CEngine* engine = CEngine::instance())
        engine->setUsedFiles(this);
}

// Another registry may have taken this one's place in the engine since it was built; only the one
// still set there is unset, so destroying an older registry leaves the newer in use.
CUsedFileRegistry::~CUsedFileRegistry()
{
    CEngine* engine = CEngine::instance();
    if (engine && engine->getUsedFiles() == this)
        engine->setUsedFiles(nullptr);
}

int CUsedFileRegistry::getFileSize(const std::string& path)
{
    // The leading :: picks the free function; without it the member would call itself.
    return isDataPath(path) ? ::getFileSize(path) : -1;
}

bool CUsedFileRegistry::requestFile(const std::string& /*path*/)
{
    return false;
}

void CUsedFileRegistry::registerFile(const std::string& path)
{
    if (!isDataPath(path))
        return;
    std::vector<TFileEntry>& entries = files.getEntries();
    const auto known = std::find(entries.begin(), entries.end(), path);
    if (known != entries.end()) {
        ++known->useCount;
        return;
    }
    files.addFile(path);
    // By index: fetching the file may register further files.
    const size_t index = entries.size() - 1;
    if (!fileExists(path))
        receiveMissingFile(index);
    // The use is counted even when the file did not arrive; computeDataCrc later drops the entry
    // if its size is -1.
    ++files.getEntries()[index].useCount;
}

void CUsedFileRegistry::receiveMissingFile(size_t index)
{
    // A copy, not a reference: requestFile may register more files, and the growing list would
    // move its entries. For the same reason the entry is looked up again by index afterwards.
    const std::string path = files.getEntries()[index].filename;
    if (!requestFile(path)) {
        const std::string message = "Error al recibir el archivo <" + path + ">";
        reportStep(message);
        logWarning("%s", message.c_str());
        return;
    }
    // The request was accepted but the file is not there, so the entry keeps its size and checksum
    // and no error is reported.
    if (!fileExists(path))
        return;
    TFileEntry& entry = files.getEntries()[index];
    entry.size = ::getFileSize(path);
    entry.computeCrc();
}

void CUsedFileRegistry::clear()
{
    files.getEntries().clear();
    files.buildText();
}

void CUsedFileRegistry::addFolder(const std::string& folder, bool recursive)
{
    if (!isDataPath(folder))
        return;
    std::string prefix = folder;
    if (!isPathSeparator(prefix.back()))
        prefix += '/';
    VFileEntries listing(VFileEntries::kScanFolders | VFileEntries::kScanFiles);
    // Only this level is scanned; deeper levels come from the recursion below, so that each folder
    // gets a cache of its own.
    listing.scanFolder(prefix, false);
    removeEntriesOutside(listing);

    const std::string cachePath = prefix + kCacheFileName;
    VFileEntries cache(VFileEntries::kScanFiles);
    bool cacheChanged = false;
    if (fileExists(cachePath)) {
        // A damaged cache still serves the entries read before the damage;
        // writing it again mends it.
        cacheChanged = !cache.parseFile(resolvePath(cachePath));
        // The cache file must not list itself: each write would change its date and so outdate its
        // own entry.
        std::vector<TFileEntry>& listed = listing.getEntries();
        const auto own = std::find(listed.begin(), listed.end(), cachePath);
        if (own != listed.end())
            listed.erase(own);
    }
    if (checksumListedFiles(listing, cache))
        cacheChanged = true;

    if (recursive) {
        std::vector<TFileEntry>& listed = listing.getEntries();
        // The names are copied out before the folder entries are erased, since the recursion needs
        // them and the cache written below should hold files only.
        std::vector<std::string> subFolders;
        for (const TFileEntry& entry : listed) {
            if (entry.isDirectory)
                subFolders.push_back(entry.filename);
        }
        listed.erase(std::remove_if(listed.begin(), listed.end(),
                                    [](const TFileEntry& entry) { return entry.isDirectory; }),
                     listed.end());
        for (const std::string& subFolder : subFolders)
            addFolder(subFolder, true);
    }
    if (cacheChanged)
        writeCache(listing, cachePath);
}

// Gives each listed file a checksum, from the cache or by computing it, and adds the files not yet
// registered. Returns true when at least one was computed, which tells addFolder to write the
// cache.
bool CUsedFileRegistry::checksumListedFiles(VFileEntries& listing, const VFileEntries& cache)
{
    std::vector<TFileEntry>& listed = listing.getEntries();
    const int total = static_cast<int>(
        std::count_if(listed.begin(), listed.end(), [](const TFileEntry& entry) { return !entry.isDirectory; }));
    int handled = 0;
    bool computedAny = false;
    for (TFileEntry& entry : listed) {
        if (entry.isDirectory)
            continue;
        const TFileEntry* cached = findCached(cache, entry.filename);
        const bool reused = isStillValid(cached, entry);
        if (reused) {
            entry = *cached;
        } else {
            entry.computeCrc();
            computedAny = true;
        }
        std::vector<TFileEntry>& registered = files.getEntries();
        // A file already registered keeps its entry, and with it the use count gathered so far.
        if (std::find(registered.begin(), registered.end(), entry.filename) == registered.end())
            registered.push_back(entry);
        // Folders are left out of both counts, so the last file reaches the total. With five files
        // of which only the third is computed, the reports are 3 of 5 and 5 of 5.
        ++handled;
        // Reading a checksum from the cache takes no time worth showing.
        if (!reused || handled == total)
            reportCounts(handled, total);
    }
    return computedAny;
}

void CUsedFileRegistry::removeEntriesOutside(VFileEntries& listing) const
{
    std::vector<TFileEntry>& listed = listing.getEntries();
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [this](const TFileEntry& entry) { return !isDataPath(entry.filename); }),
                 listed.end());
}

void CUsedFileRegistry::computeDataCrc(CEngine::CProgressObserver* observer)
{
    reportStep("Computing data CRC...");
    std::vector<TFileEntry>& entries = files.getEntries();
    // These entries leave the registry itself, not just a copy; registering such a file later
    // starts a new entry.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const TFileEntry& entry) { return entry.useCount == 0 || entry.size == -1; }),
                  entries.end());
    files.buildText();
    files.writeDebugFile("antes_compute_crc.xmld");

    // Stays empty without an observer.
    VFileEntries::ProgressCallback progress;
    if (observer)
        progress = [observer](int done, int total) { observer->progress(done, total); };
    files.sortAndComputeCrcs(progress);
    // The text is built again because sorting and new checksums have changed the entries since the
    // first debug file.
    files.buildText();
    files.writeDebugFile("despues_compute_crc.xmld");
}

// Both tests must pass: the path is a safe relative one and lies inside the data folder. A refusal
// is logged here, so callers just return or drop the entry.
bool CUsedFileRegistry::isDataPath(const std::string& path) const
{
    if (isSafeRelativePath(path) && isPathInsideFolder(path, dataFolder))
        return true;
    logWarning("CUsedFileRegistry: '%s' lies outside the data folder '%s', refused", path.c_str(),
               dataFolder.c_str());
    return false;
}
