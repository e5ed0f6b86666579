/*
 * Wraps a file stream whose mode, fixed at construction, limits its use: 0 makes ReadLine return
 * nothing, 1 opens for reading only and makes Write do nothing. The constructors merely work out
 * names, so Open has to come before reading lines or writing, while ReadAllLines opens the path
 * itself. Write turns line ends into CRLF, and ReadLine and ReadAll turn them back; ReadAllLines
 * returns the bytes unchanged. The static and free functions work on paths or text without the
 * stream.
 */
#include "updater/BoostFile.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/Logger.h"

namespace fs = std::filesystem;

namespace {

// Update lists come from Windows: either slash separates folders.
fs::path nativePath(std::string text)
{
    // Here a backslash is an ordinary character of a file name, so without the swap "data\a.txt"
    // would be one name with no folder.
    std::replace(text.begin(), text.end(), '\\', '/');
    return fs::path(text);
}

mode_t permissionsFor(const std::string& path, const std::string& likeFile)
{
    struct stat status {};
    // A file already at the path decides; likeFile is asked only when there is none to be read.
    // The mask drops the file type and keeps the permission bits.
    if (stat(path.c_str(), &status) == 0 || (!likeFile.empty() && stat(likeFile.c_str(), &status) == 0))
        return status.st_mode & 07777;
    return 0644;
}

bool writeWhole(int descriptor, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        // One call may take only part of the bytes: if 4 of 10 are taken, the next starts at
        // offset 4 with 6 left. An interrupted call is simply repeated, and on other errors errno
        // is left for the caller.
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR)
            return false;
        if (written > 0)
            done += size_t(written);
    }
    return true;
}

} // namespace

BoostFile::BoostFile(const std::string& folder, const std::string& name, int mode)
{
    this->folder = folder;
    // "data" and "a.txt" give "data/a.txt"; an empty folder stays empty, which leaves the path
    // relative.
    if (!this->folder.empty() && this->folder.back() != '/')
        this->folder += '/';
    this->name = name;
    this->path = this->folder + name;
    this->mode = mode;
}

BoostFile::BoostFile(const std::string& path, int mode)
{
    this->path = path;
    this->mode = mode;
    try {
        const fs::path split = nativePath(path);
        name = split.filename().string();
        folder = split.parent_path().string() + "/";
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile constructor : ") + error.what());
    }
}

BoostFile::~BoostFile()
{
    Close();
}

bool BoostFile::Open(int append)
{
    try {
        // Opening for reading does not create a file, so a missing one is made empty first.
        if (!fs::exists(path))
            std::ofstream(path, std::ios::binary | std::ios::trunc);
        stream.clear();
        std::ios::openmode how = std::ios::in | std::ios::binary;
        // Append 1 keeps the contents and writes at the end; any other value empties the file on
        // opening. In mode 1 append has no effect.
        if (mode != 1)
            how |= std::ios::out | (append == 1 ? std::ios::app : std::ios::trunc);
        stream.open(path, how);
        return true;
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile Open : ") + error.what());
        return false;
    }
}

void BoostFile::Close()
{
    if (stream.is_open())
        stream.close();
}

std::string BoostFile::ReadLine()
{
    std::string line;
    if (mode == 0)
        return line;
    std::getline(stream, line);
    // getline takes off only the '\n', so a CRLF line still ends in '\r'.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool BoostFile::IsEof()
{
    // Turns true only after a read has met the end: once "a\n" is read as a line it is still
    // false, and the next ReadLine returns "" and sets it.
    return stream.eof();
}

std::vector<std::string> BoostFile::ReadTokens(const std::string& delimiters)
{
    std::vector<std::string> tokens;
    std::string token;
    for (char c : ReadLine()) {
        // Delimiters in a row make no empty tokens: "a;;b" split at ";" gives "a" and "b".
        if (delimiters.find(c) == std::string::npos) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    if (!token.empty())
        tokens.push_back(token);
    return tokens;
}

void BoostFile::Write(const std::string& text)
{
    if (mode == 1)
        return;
    // A read that met the end leaves flags set under which the output below would write nothing.
    stream.clear();
    stream << WithCrLf(text);
}

std::string BoostFile::ReadAll()
{
    return WithoutCrLf(std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()));
}

std::string BoostFile::ReadAllLines()
{
    // Reopening starts from the first byte wherever earlier reads stopped. The stream stays open
    // for reading only, so Open is needed before the next Write.
    Close();
    stream.clear();
    stream.open(path, std::ios::in | std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    stream.clear();
    return text;
}

int32_t BoostFile::GetSize()
{
    try {
        // A missing file makes file_size throw and gives -1, while an empty one gives 0.
        return static_cast<int32_t>(static_cast<uint32_t>(fs::file_size(path)));
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile GetSize : ") + error.what());
        return -1;
    }
}

std::string BoostFile::GetExtension()
{
    try {
        // The dot is included and only the last part counts: "a.tar.gz" gives ".gz", and
        // GetBaseName gives "a.tar".
        return nativePath(path).filename().extension().string();
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile GetExtension : ") + error.what());
        return "";
    }
}

std::string BoostFile::GetBaseName()
{
    try {
        return nativePath(path).filename().stem().string();
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile GetBaseName : ") + error.what());
        return "";
    }
}

bool BoostFile::IsOpen()
{
    return stream.is_open();
}

bool BoostFile::IsEmpty()
{
    return fs::is_empty(path);
}

bool BoostFile::Exists(const std::string& path)
{
    try {
        return fs::exists(path);
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile Exists : ") + error.what());
        return false;
    }
}

bool BoostFile::RemoveFile(const std::string& path)
{
    try {
        // False also when there was nothing to remove; only an error is logged.
        return fs::remove(path);
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile RemoveFile : ") + error.what());
        return false;
    }
}

// Writes the bytes to a new file in path's own folder, where a rename can put it over path in one
// step. Path itself is not touched. The result is the new file's name, or "" with the error set.
std::string BoostFile::WriteBeside(const std::string& path, const std::string& bytes, const std::string& likeFile,
                                   std::error_code& error)
{
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the X's in place, so the string then holds the real name.
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        error = std::error_code(errno, std::system_category());
        return "";
    }
    // The steps stop at the first failure, so errno still belongs to it below; it has to be read
    // before close can change it.
    const bool written = fchmod(descriptor, permissionsFor(path, likeFile)) == 0 && writeWhole(descriptor, bytes) &&
                         fsync(descriptor) == 0;
    error = written ? std::error_code() : std::error_code(errno, std::system_category());
    if (close(descriptor) != 0 && !error)
        error = std::error_code(errno, std::system_category());
    if (!error)
        return temporary;
    // A file that was not written completely is not left behind.
    unlink(temporary.c_str());
    return "";
}

bool ZarnDeleteFile(const std::string& path)
{
    try {
        if (!fs::exists(path))
            return false;
        // The path ends up as a new empty file, not absent. A path that did not exist is not
        // created.
        fs::remove(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc);
        return true;
    } catch (const std::exception& error) {
        LogLine(std::string("BoostFile ZarnDeleteFile : ") + error.what());
        return false;
    }
}

std::string WithCrLf(const std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Expects bare newlines: "a\nb" becomes "a\r\nb", but a "\r\n" already there would become
        // "\r\r\n".
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

std::string WithoutCrLf(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '\r' directly before '\n' is dropped, so "a\r\nb\r" becomes "a\nb\r".
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    }
    return result;
}
