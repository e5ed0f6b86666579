#include "engine/support/XMLParser.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <istream>
#include <memory>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

namespace {

// expat scans a token that is split between two calls again from its start on
// every call, so a long attribute value fed in small blocks takes time
// quadratic in its length. The whole document goes into expat's own buffer
// and is parsed in one call: linear time, and no copy of our own.
constexpr std::streamsize kReadBlock = 64 * 1024;
constexpr size_t kErrorTextLimit = 511;

struct TOpenFile {
    int fd;
    ~TOpenFile()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Reads exactly `size` bytes; false when the file ends or fails before.
bool readExactly(int fd, char* buffer, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        size -= size_t(got);
    }
    return true;
}

// The bytes from the stream's position to its end: measured when the stream
// can seek, otherwise read into `text`.
bool measureStream(std::istream& stream, size_t& size, std::string& text)
{
    const std::streampos here = stream.tellg();
    if (here != std::streampos(-1) && stream.seekg(0, std::ios::end)) {
        const std::streampos end = stream.tellg();
        stream.seekg(here);
        if (end != std::streampos(-1) && stream) {
            size = size_t(end - here);
            return true;
        }
    }
    stream.clear();
    char block[kReadBlock];
    while (stream.read(block, kReadBlock) || stream.gcount() > 0)
        text.append(block, size_t(stream.gcount()));
    size = text.size();
    return false;
}

struct ExpatDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ExpatParser = std::unique_ptr<XML_ParserStruct, ExpatDeleter>;

const char* streamLabel(const char* streamName)
{
    return streamName ? streamName : "<UNNAMED>";
}

} // namespace

CXMLParser::CXMLParser(const CXMLParser& other)
    : stopped(other.stopped), reportMissingFile(other.reportMissingFile), errorText(other.errorText)
{
}

CXMLParser& CXMLParser::operator=(const CXMLParser& other)
{
    stopped = other.stopped;
    reportMissingFile = other.reportMissingFile;
    errorText = other.errorText;
    return *this;
}

void CXMLParser::startElement(const std::string&, const CXMLAttributes&) {}
void CXMLParser::characterData(const std::string&) {}
void CXMLParser::endElement(const std::string&) {}

bool CXMLParser::parseFile(const std::string& path)
{
    // A name relative to the game folder is one read from data (a level's
    // own files among them, which no include names): it goes through the
    // shared check, so a file that is a link out of the game folder is never
    // read, whichever reader opens it.
    if (isSafeRelativePath(path) && resolveGameFile(path, "CXMLParser").empty()) {
        fileMissing = false;
        errorText = "XML File " + path + " lies outside the game folder";
        return false;
    }
    // Only a regular file is read: a pipe or a device could block the game.
    const TOpenFile file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat status;
    fileMissing = file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode);
    if (fileMissing) {
        errorText = "XML File " + path + " not found";
        if (reportMissingFile)
            logWarning("%s", errorText.c_str());
        return false;
    }
    return parseDocument(
        size_t(status.st_size), [&](char* buffer, size_t size) { return readExactly(file.fd, buffer, size); },
        path.c_str());
}

bool CXMLParser::parse(std::istream& stream, const char* streamName)
{
    size_t size = 0;
    std::string text;
    if (!measureStream(stream, size, text))
        return parseDocument(
            size,
            [&](char* buffer, size_t) {
                std::copy(text.begin(), text.end(), buffer);
                return true;
            },
            streamName);
    return parseDocument(
        size,
        [&](char* buffer, size_t length) {
            return stream.read(buffer, std::streamsize(length)) && size_t(stream.gcount()) == length;
        },
        streamName);
}

bool CXMLParser::parseDocument(size_t size, const std::function<bool(char*, size_t)>& fill, const char* streamName)
{
    errorText.clear();
    stopped = false;
    if (size > size_t(INT_MAX)) {
        errorText = "CXMLParser: " + std::string(streamLabel(streamName)) + " holds " + std::to_string(size) +
                    " bytes, more than a document may";
        logWarning("%s", errorText.c_str());
        return false;
    }
    ExpatParser parser(XML_ParserCreate(nullptr));
    void* buffer = parser && size > 0 ? XML_GetBuffer(parser.get(), int(size)) : nullptr;
    if (!parser || (size > 0 && !buffer)) {
        errorText = "CXMLParser: no memory for the " + std::to_string(size) + " bytes of " + streamLabel(streamName);
        logWarning("%s", errorText.c_str());
        return false;
    }
    if (size > 0 && !fill(static_cast<char*>(buffer), size)) {
        errorText = "CXMLParser: " + std::string(streamLabel(streamName)) + " could not be read whole";
        logWarning("%s", errorText.c_str());
        return false;
    }
    XML_SetUserData(parser.get(), this);
    XML_SetElementHandler(parser.get(), onStartElement, onEndElement);
    XML_SetCharacterDataHandler(parser.get(), onCharacterData);

    // One attribute set serves every element of this parse: its storage outlives
    // each call, its contents do not. A handler may parse another document with
    // this same object; the outer parse's state comes back afterwards.
    CXMLAttributes attributes;
    XML_Parser outerParser = activeParser;
    const char* outerName = activeStreamName;
    CXMLAttributes* outerAttributes = activeAttributes;
    activeParser = parser.get();
    activeStreamName = streamName;
    activeAttributes = &attributes;

    bool ok = true;
    const XML_Status status =
        buffer ? XML_ParseBuffer(parser.get(), int(size), XML_TRUE) : XML_Parse(parser.get(), "", 0, XML_TRUE);
    if (status == XML_STATUS_ERROR) {
        // A stop from a handler aborts expat at once; that is a successful end.
        if (!(stopped && XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED)) {
            fail(parser.get(), streamName);
            ok = false;
        }
    }
    activeParser = outerParser;
    activeStreamName = outerName;
    activeAttributes = outerAttributes;
    if (!ok)
        logWarning("%s", errorText.c_str());
    return ok;
}

void CXMLParser::stop()
{
    stopped = true;
    if (activeParser)
        XML_StopParser(activeParser, XML_FALSE);
}

void CXMLParser::fail(XML_Parser parser, const char* streamName)
{
    char text[kErrorTextLimit + 1];
    snprintf(text, sizeof text, "XML Parser error '%s' at line %d when processing input stream( %s )\n",
             XML_ErrorString(XML_GetErrorCode(parser)), static_cast<int>(XML_GetCurrentLineNumber(parser)),
             streamLabel(streamName));
    errorText = text;
}

std::string CXMLParser::describePosition() const
{
    if (!activeParser)
        return std::string();
    return std::string(streamLabel(activeStreamName)) + ", line " +
           std::to_string(XML_GetCurrentLineNumber(activeParser));
}

void CXMLParser::onStartElement(void* user, const char* name, const char** attributes)
{
    auto* self = static_cast<CXMLParser*>(user);
    if (self->stopped)
        return;
    self->activeAttributes->assignParsed(attributes, self);
    self->startElement(name, *self->activeAttributes);
}

void CXMLParser::onEndElement(void* user, const char* name)
{
    auto* self = static_cast<CXMLParser*>(user);
    if (!self->stopped)
        self->endElement(name);
}

void CXMLParser::onCharacterData(void* user, const char* text, int length)
{
    auto* self = static_cast<CXMLParser*>(user);
    if (!self->stopped && length > 0)
        self->characterData(utf8ToSingleByte(text, static_cast<unsigned>(length)));
}
