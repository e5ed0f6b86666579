#include "engine/support/XMLParser.h"

#include <expat.h>

#include <cstdio>
#include <fstream>
#include <istream>
#include <memory>

#include "engine/support/Log.h"

namespace {

// Files are streamed through one block on the stack, never loaded whole.
constexpr std::streamsize kBlockSize = 8192;
constexpr size_t kErrorTextLimit = 511;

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
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        errorText = "XML File " + path + " not found";
        if (reportMissingFile)
            logWarning("%s", errorText.c_str());
        return false;
    }
    return parse(file, path.c_str());
}

bool CXMLParser::parse(std::istream& stream, const char* streamName)
{
    errorText.clear();
    stopped = false;
    ExpatParser parser(XML_ParserCreate(nullptr));
    if (!parser) {
        errorText = "CXMLParser: out of memory creating the parser for " + std::string(streamLabel(streamName));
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
    char block[kBlockSize];
    for (;;) {
        stream.read(block, kBlockSize);
        std::streamsize got = stream.gcount();
        bool final = got == 0;
        if (XML_Parse(parser.get(), block, static_cast<int>(got), final) == XML_STATUS_ERROR) {
            // A stop from a handler aborts expat at once; that is a successful end.
            if (!(stopped && XML_GetErrorCode(parser.get()) == XML_ERROR_ABORTED)) {
                fail(parser.get(), streamName);
                ok = false;
            }
            break;
        }
        if (stopped || final)
            break;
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
