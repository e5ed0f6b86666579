/*
 * Walks a level's folder and writes its files again at a new place, passing .xml and .lua contents
 * through a folder-name substitution on the way. copyFiles drives the walk and hands regular files
 * to copyFile; retargetFile does the same substitution for a single file already in place. Both
 * folder names are fixed at construction, and both paths go through retarget, so they agree on
 * what counts as a reference.
 */
#include "editor/LevelFolderCopy.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/StagedReplacement.h"

namespace fs = std::filesystem;

namespace {

// Level files stay far below this; a larger one is no level file.
constexpr size_t kMaxLevelFileBytes = size_t(256) << 20;

// The casts keep tolower defined for bytes above 127, which a signed char would make negative.
bool sameCharacter(char a, char b)
{
    if (isPathSeparator(a) && isPathSeparator(b))
        return true;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool matchesAt(const std::string& text, size_t at, const std::string& folder)
{
    // The position must not exceed the text's size, or the unsigned subtraction wraps; retarget
    // keeps it below.
    if (text.size() - at < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (!sameCharacter(text[at + i], folder[i]))
            return false;
    return true;
}

bool isStagingFolder(const fs::path& path)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return path.filename().string().rfind(CStagedReplacement::kStagingPrefix, 0) == 0;
}

} // namespace

CLevelFolderCopy::CLevelFolderCopy(std::string fromFolder, std::string toFolder)
    : fromFolder(std::move(fromFolder)), toFolder(std::move(toFolder))
{
}

bool CLevelFolderCopy::isTextFile(const std::string& path)
{
    const std::string extension = getFileExtension(path);
    return compareNoCase(extension, ".xml") == 0 || compareNoCase(extension, ".lua") == 0;
}

std::string CLevelFolderCopy::retarget(const std::string& text) const
{
    // An empty folder would match everywhere and advance by nothing, looping without end.
    if (fromFolder.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    // The scan resumes behind each match and never searches inserted text: from "a/" to "a/b/",
    // the text "a/x" becomes "a/b/x" and is done.
    for (size_t at = 0; at < text.size();) {
        if (matchesAt(text, at, fromFolder)) {
            result += toFolder;
            at += fromFolder.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

bool CLevelFolderCopy::retargetFile(const std::string& path, std::string& error) const
{
    std::string text;
    if (!readRegularFile(path, text, kMaxLevelFileBytes, &error)) {
        error = path + ": " + error;
        return false;
    }
    const std::string changed = retarget(text);
    // A file that does not name the old folder is left untouched on disk and counts as success.
    if (changed == text)
        return true;
    if (replaceFileContents(path, changed, error))
        return true;
    error = path + ": " + error;
    return false;
}

bool CLevelFolderCopy::copyFiles(const std::string& destination, std::string& error) const
{
    std::error_code failure;
    const fs::path root(resolvePath(fromFolder));
    fs::recursive_directory_iterator entry(root, failure), end;
    if (failure) {
        error = fromFolder + ": " + failure.message();
        return false;
    }
    for (; entry != end; entry.increment(failure)) {
        if (failure) {
            error = fromFolder + ": " + failure.message();
            return false;
        }
        const fs::path relative = entry->path().lexically_relative(root);
        // The two are simply joined, so the destination must end with a separator: "levels/b/" and
        // "maps/x.xml" give "levels/b/maps/x.xml".
        const std::string target = destination + relative.generic_string();
        // Links are neither followed nor copied: one could lead out of the game folder.
        if (entry->is_symlink()) {
            entry.disable_recursion_pending();
            continue;
        }
        // What a save stages belongs to that save of that folder alone.
        if (entry->is_directory() && isStagingFolder(entry->path())) {
            entry.disable_recursion_pending();
            continue;
        }
        // The walk yields a folder before its contents, so the target folder is asked for before
        // files go into it.
        if (entry->is_directory()) {
            createDirectory(target);
            continue;
        }
        if (!entry->is_regular_file())
            continue;
        if (!copyFile(entry->path().string(), target, error))
            return false;
        if (stepCheck && !stepCheck("copy " + relative.generic_string()))
            return false;
    }
    return true;
}

bool CLevelFolderCopy::copyFile(const std::string& source, const std::string& target, std::string& error) const
{
    std::string bytes;
    if (!readRegularFile(source, bytes, kMaxLevelFileBytes, &error)) {
        error = source + ": " + error;
        return false;
    }
    // Every copy replaces its target whole, so a level copied over another is
    // never left with half a file.
    if (replaceFileContents(target, isTextFile(source) ? retarget(bytes) : bytes, error))
        return true;
    error = target + ": " + error;
    return false;
}
