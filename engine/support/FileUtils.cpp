/*
 * Finds files by names whose case and separators may differ from those on disk, reads and prepares
 * them, and decides which names may be used or written by scripts. Most lookups pass through
 * resolvePath, which turns a given name into the actual one. The checks build on each other:
 * isSafeRelativePath judges the text alone, isPathInsideFolder follows links on disk,
 * resolveGameFile demands both, and resolveScriptWrittenFile also refuses by the kind of file. The
 * list of settings files comes from a lister that setSettingsFilesLister installs.
 */
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

// Changes only a to z and does not depend on the locale. The result is unsigned, so bytes from
// 0x80 up compare above ASCII and not as negative numbers.
unsigned char upperAscii(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

bool nameExists(const std::string& path)
{
    struct stat status;
    // lstat does not follow links, so a link whose target is missing still counts as a name that
    // is taken.
    return lstat(path.c_str(), &status) == 0;
}

size_t findLastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

// The item of `folder` whose name equals `name` ignoring case; the smallest
// such name when several do, so the choice does not depend on the order in
// which the file system lists them. Empty when none does.
std::string findItemNoCase(const std::string& folder, const std::string& name)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (const dirent* item = readdir(dir)) {
        const std::string candidate = item->d_name;
        if (compareNoCase(candidate, name) == 0 && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(dir);
    return best;
}

// Empty parts come from doubled or trailing slashes. These parts are kept as written, with no
// search for a matching item.
bool isSpecialComponent(const std::string& part)
{
    return part.empty() || part == "." || part == "..";
}

} // namespace

bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// An exact match of the whole path wins. Otherwise each part is looked up in the folder resolved
// so far: with data/level.xml on disk, "Data\Level.XML" first becomes "data/" and then
// "data/level.xml".
std::string resolvePath(const std::string& path)
{
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    if (normal.empty() || nameExists(normal))
        return normal;

    std::string resolved = normal[0] == '/' ? "/" : "";
    size_t begin = resolved.size();
    // Equality is allowed so that a path ending in a slash gets one last, empty part; begin then
    // becomes size + 1 and the loop ends.
    while (begin <= normal.size()) {
        const size_t end = std::min(normal.find('/', begin), normal.size());
        const std::string part = normal.substr(begin, end - begin);
        std::string actual = part;
        if (!isSpecialComponent(part) && !nameExists(resolved + part)) {
            actual = findItemNoCase(resolved, part);
            // From the first part without a match, the rest is returned as given. A new file
            // therefore keeps the caller's spelling inside the folders that do exist.
            if (actual.empty())
                return resolved + normal.substr(begin);
        }
        resolved += actual;
        if (end < normal.size())
            resolved += '/';
        begin = end + 1;
    }
    return resolved;
}

// Only the sign of the result has a meaning. When one text is the beginning of the other, the
// shorter comes first. Letters compare in upper case, so "a" (as 65) comes before "_" (95).
int compareNoCase(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int difference = upperAscii(a[i]) - upperAscii(b[i]);
        if (difference != 0)
            return difference;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool fileExists(const std::string& path)
{
    return !path.empty() && access(resolvePath(path).c_str(), F_OK) == 0;
}

std::string getFolderPath(const std::string& path)
{
    const size_t separator = findLastSeparator(path);
    // A path without a separator comes back whole, not as an empty folder.
    return separator == std::string::npos ? path : path.substr(0, separator + 1);
}

std::string getFileName(const std::string& path)
{
    const size_t separator = findLastSeparator(path);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string getFileExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    // A path without a dot comes back whole. The search covers the entire path, so a dot in a
    // folder name counts when the file name has none.
    return dot == std::string::npos ? path : path.substr(dot);
}

std::string getFileTitle(const std::string& path)
{
    const std::string name = getFileName(path);
    // Only the last extension is cut: "a.b.xml" gives "a.b". Without a dot, rfind returns npos and
    // substr keeps the whole name.
    return name.substr(0, name.rfind('.'));
}

std::string getParentFolderName(const std::string& path)
{
    const size_t separator = findLastSeparator(path);
    if (separator == std::string::npos)
        return {};
    // For "levels/one/map.xml" the file name of "levels/one" is taken, which is "one".
    return getFileName(path.substr(0, separator));
}

namespace {

void tell(std::string* failure, const std::string& reason)
{
    if (failure)
        *failure = reason;
}

// Owns the descriptor and closes it on every return path. A copy would close it a second time, so
// ownership is handed on through release, which leaves -1 behind.
struct TReadDescriptor {
    int fd;
    ~TReadDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    int release()
    {
        const int released = fd;
        fd = -1;
        return released;
    }
};

// A descriptor of the regular file, read blocking; -1 with the reason in
// `failure` for anything else.
int openRegularDescriptor(const std::string& path, struct stat& status, std::string* failure)
{
    // Not blocking: opening a pipe with no writer would wait for one.
    TReadDescriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0 || fstat(file.fd, &status) != 0) {
        tell(failure, "cannot open '" + path + "'");
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        tell(failure, "'" + path + "' is not a regular file");
        return -1;
    }
    // O_NONBLOCK was needed only for the open. F_SETFL replaces the flags as a whole, so they are
    // read first and just this one is removed.
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        tell(failure, "cannot open '" + path + "'");
        return -1;
    }
    return file.release();
}

} // namespace

// The path is used as given, without resolvePath. The caller must close the returned stream.
FILE* openRegularFile(const std::string& path, std::string* failure)
{
    struct stat status;
    TReadDescriptor file{openRegularDescriptor(path, status, failure)};
    if (file.fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose will close it, hence the release below.
    // On failure the destructor closes it.
    FILE* stream = fdopen(file.fd, "rb");
    if (!stream)
        tell(failure, "cannot open '" + path + "'");
    else
        file.release();
    return stream;
}

bool readRegularFile(const std::string& path, std::string& bytes, size_t maxBytes, std::string* failure)
{
    struct stat status;
    const TReadDescriptor file{openRegularDescriptor(path, status, failure)};
    if (file.fd < 0)
        return false;
    // Checked before the allocation, so a huge file costs no memory.
    if (uint64_t(status.st_size) > maxBytes) {
        tell(failure, "'" + path + "' holds " + std::to_string(status.st_size) + " bytes, more than " +
                          std::to_string(maxBytes));
        return false;
    }
    // The content is collected apart and swapped in at the end, so a failed read leaves the
    // caller's bytes as they were.
    std::string content(size_t(status.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t count = read(file.fd, &content[done], content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the file became shorter after fstat, and the read fails instead of
        // returning a tail of zeros. Bytes added after fstat are not read.
        if (count <= 0) {
            tell(failure, "cannot read '" + path + "'");
            return false;
        }
        done += size_t(count);
    }
    bytes.swap(content);
    return true;
}

int getFileSize(const std::string& path)
{
    const int fd = open(resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status;
    // Sizes above INT_MAX (2147483647) do not fit the result and give -1, as do folders and
    // devices.
    const bool isSizedFile = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= INT_MAX;
    close(fd);
    return isSizedFile ? static_cast<int>(status.st_size) : -1;
}

int getFileTime(const std::string& path)
{
    struct stat status;
    // 0 stands for a failure, but a file dated exactly at the start of 1970 gives it too.
    if (stat(resolvePath(path).c_str(), &status) != 0)
        return 0;
    return static_cast<int>(status.st_mtime);
}

void createDirectory(const std::string& path)
{
    if (!path.empty() && fileExists(path))
        return;
    mkdir(resolvePath(path).c_str(), 0777);
}

// Creates what stands before each separator: "a/b/c.txt" makes "a" and then "a/b", while "c.txt"
// is left to the caller. The test i > 0 skips the root of an absolute path.
void createDirectoriesForPath(const std::string& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        if (isPathSeparator(path[i]) && i > 0)
            createDirectory(path.substr(0, i));
    }
}

bool prepareFileForWriting(const std::string& path, bool backup)
{
    const std::string actual = resolvePath(path);
    struct stat status;
    // A file that does not exist yet gives false as well, so false does not by itself mean that
    // writing is impossible.
    if (stat(actual.c_str(), &status) != 0 || chmod(actual.c_str(), status.st_mode | S_IRUSR | S_IWUSR) != 0)
        return false;
    // Windows keeps an existing backup; rename() on Linux would replace it.
    const std::string backupPath = actual + ".bak";
    // After this rename the original name is free and the writer creates a new file. The outcome
    // of the rename does not affect the result.
    if (backup && !nameExists(backupPath))
        std::rename(actual.c_str(), backupPath.c_str());
    return true;
}

bool isSafeRelativePath(const std::string& path)
{
    // The length 2 is needed to make the zero byte part of the searched set. The colon rules out
    // drive names, and a zero byte would cut the name short in system calls.
    if (path.empty() || isPathSeparator(path[0]) || path.find_first_of(std::string(":\0", 2)) != std::string::npos)
        return false;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = begin;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        // Whole parts are compared, so "a..b" passes while "a/../b" is refused, even though it
        // would stay inside.
        if (path.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

namespace {

// Whether the first component of `path` that does not exist is a symbolic
// link: a file made through it could land anywhere.
bool leadsThroughDanglingLink(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        std::error_code error;
        // exists follows links and reports a dangling one as missing; symlink_status looks at the
        // link itself and tells the two cases apart.
        if (!fs::exists(prefix, error))
            return fs::is_symlink(fs::symlink_status(prefix, error));
    }
    return false;
}

} // namespace

// The path is taken relative to the working folder, not to `folder`. The folder must exist,
// whereas the end of the path may still be missing. Errors on the way count as outside.
bool isPathInsideFolder(const std::string& path, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::canonical(resolvePath(folder.empty() ? "." : folder), error);
    if (error)
        return false;
    const fs::path here = fs::current_path(error);
    if (error)
        return false;
    const fs::path written = here / resolvePath(path);
    const fs::path target = fs::weakly_canonical(written, error);
    if (error || leadsThroughDanglingLink(written))
        return false;
    // Compares part by part, because a plain text prefix would place "/game/database" inside
    // "/game/data". The folder itself counts as inside.
    const auto mismatch = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return mismatch.first == root.end();
}

// An empty result means that there is no usable file. An empty name gives it silently, a refused
// one with a warning that names the caller.
std::string resolveGameFile(const std::string& name, const char* who)
{
    if (name.empty())
        return std::string();
    if (!isSafeRelativePath(name) || !isPathInsideFolder(name, ".")) {
        logWarning("%s: refusing '%s': outside the game folder", who, name.c_str());
        return std::string();
    }
    return resolvePath(name);
}

namespace {

// What the game runs: scripts, files that carry scripts, shader programs.
const char* const kCodeExtensions[] = {".lua", ".xml", ".glsl", ".hlsl", ".vsh", ".psh", ".fx"};

SettingsFilesLister settingsFilesLister = nullptr;

bool endsWithNoCase(const std::string& text, const std::string& ending)
{
    // The size test must come first, as the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= ending.size() && compareNoCase(text.substr(text.size() - ending.size()), ending) == 0;
}

// A component that starts with a dot, or a folder that a Save As puts
// together beside a level's place.
bool hasHiddenComponent(const std::string& name)
{
    // Expects a normalized name with "/" separators. In "levels/.tmp/a.txt" the second part begins
    // at 7 with a dot and decides. The folder suffix is not tested on the last part, while the dot
    // is; a leading ".." counts as hidden too.
    for (size_t begin = 0; begin < name.size();) {
        if (name[begin] == '.')
            return true;
        const size_t separator = name.find('/', begin);
        if (separator == std::string::npos)
            break;
        if (endsWithNoCase(name.substr(begin, separator - begin), kNewLevelFolderSuffix))
            return true;
        begin = separator + 1;
    }
    return false;
}

bool isSettingsFile(const std::string& name)
{
    std::vector<std::string> settings = {kConfigFileName};
    if (settingsFilesLister) {
        // The lister is asked on every call, so a change in the settings files takes effect at
        // once.
        const std::vector<std::string> named = settingsFilesLister();
        settings.insert(settings.end(), named.begin(), named.end());
    }
    return std::any_of(settings.begin(), settings.end(), [&name](const std::string& file) {
        return !file.empty() && compareNoCase(normalGameFileName(file), name) == 0;
    });
}

bool isCode(const std::string& name)
{
    const std::string extension = getFileExtension(name);
    // The case is ignored, so "Run.LUA" is code. A name without a dot comes back whole from
    // getFileExtension and matches none of these.
    return std::any_of(std::begin(kCodeExtensions), std::end(kCodeExtensions),
                       [&extension](const char* code) { return compareNoCase(extension, code) == 0; });
}

// The game-folder name of the file that `path` leads to once links are
// followed; empty when that cannot be told or lies outside.
std::string findLinkedGameFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::canonical(".", error);
    if (error)
        return std::string();
    const fs::path target = fs::weakly_canonical(root / path, error);
    if (error)
        return std::string();
    const fs::path relative = target.lexically_relative(root);
    // With the root "/game", the target "/game/data/a.txt" gives "data/a.txt", while "/home/x"
    // gives "../home/x", whose first part shows that it lies outside.
    return relative.empty() || *relative.begin() == ".." ? std::string() : relative.generic_string();
}

// The empty text for DATA means no refusal; resolveScriptWrittenFile tests for it.
const char* describeRefusal(EGameFileKind kind)
{
    switch (kind) {
    case EGameFileKind::HIDDEN:
        return "a staging folder's or hidden file";
    case EGameFileKind::SETTINGS:
        return "a settings file";
    case EGameFileKind::CODE:
        return "code the game runs";
    case EGameFileKind::DATA:
        break;
    }
    return "";
}

// A file (where links lead) that someone may run.
bool isProgram(const std::string& path)
{
    struct stat status;
    // Folders normally carry execute bits as well, so only regular files count. A file that does
    // not exist yet is no program.
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

} // namespace

void setSettingsFilesLister(SettingsFilesLister lister)
{
    settingsFilesLister = lister;
}

// Works on the text alone and keeps the case: "Data\.\a//b.txt" becomes "Data/a/b.txt". Names must
// pass through here before they are compared.
std::string normalGameFileName(const std::string& name)
{
    std::string separated = name;
    std::replace(separated.begin(), separated.end(), '\\', '/');
    return std::filesystem::path(separated).lexically_normal().generic_string();
}

// The first match decides, so a settings file with an extension from the code list is reported as
// SETTINGS.
EGameFileKind getGameFileKind(const std::string& name)
{
    const std::string normal = normalGameFileName(name);
    if (hasHiddenComponent(normal))
        return EGameFileKind::HIDDEN;
    if (isSettingsFile(normal))
        return EGameFileKind::SETTINGS;
    return isCode(normal) ? EGameFileKind::CODE : EGameFileKind::DATA;
}

std::string resolveScriptWrittenFile(const std::string& name, const char* who)
{
    const std::string path = resolveGameFile(name, who);
    if (path.empty())
        return path;
    // The name as asked is judged first, then the place its links lead to: a "notes.txt" that
    // links to "main.lua" passes the first test and is refused as code by the second.
    EGameFileKind kind = getGameFileKind(name);
    if (kind == EGameFileKind::DATA)
        kind = getGameFileKind(findLinkedGameFile(path));
    const char* refusal = describeRefusal(kind);
    // A program keeps its execute bits when written over: the next start
    // would run what the script wrote.
    if (kind == EGameFileKind::DATA && isProgram(path))
        refusal = "a program";
    if (!*refusal)
        return path;
    logNotice("%s: refusing '%s': %s, not written", who, name.c_str(), refusal);
    return std::string();
}
