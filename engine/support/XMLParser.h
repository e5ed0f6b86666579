#pragma once
#include <functional>
#include <iosfwd>
#include <string>

#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"

typedef struct XML_ParserStruct* XML_Parser;

// Event-driven XML reading over expat. A reader derives from CXMLParser,
// overrides the three handlers it needs and calls parseFile or parse:
//
//   startElement   an element opens; its attributes live only for the call.
//   characterData  a run of text, already single-byte (utf8ToSingleByte).
//                  One element's text may arrive in several runs (at block
//                  boundaries, around references, at line ends): append them.
//   endElement     an element closes.
//
// Element names are passed as expat delivers them. A handler that has read
// what it needs calls stop(): no handler is called after that, and the parse
// ends successfully. On an XML error the events before the error have been
// delivered and are not undone; the error is reported through logWarning and
// kept in getError().
class CXMLParser {
public:
    CXMLParser() = default;
    CXMLParser(const CXMLParser& other);
    CXMLParser& operator=(const CXMLParser& other);
    virtual ~CXMLParser() = default;

    virtual void startElement(const std::string& name, const CXMLAttributes& attributes);
    virtual void characterData(const std::string& text);
    virtual void endElement(const std::string& name);

    // False when the file cannot be opened ("XML File <path> not found",
    // reported unless switched off) or the document is refused. Only a
    // regular file is opened: a pipe or a device counts as missing.
    bool parseFile(const std::string& path);
    // Reads the stream to its end, then parses it in one go (parse time grows
    // linearly with the text, however long one value is). True when the
    // document was read whole or stopped; false on an XML error. The name is
    // only used in the error message ("<UNNAMED>" when null).
    bool parse(std::istream& stream, const char* streamName = nullptr);
    void stop();

    bool isStopped() const { return stopped; }
    // Whether parseFile reports a file it cannot open (XML errors are always
    // reported).
    void setReportMissingFile(bool report) { reportMissingFile = report; }
    // Whether the last parseFile found no file to open.
    bool isFileMissing() const { return fileMissing; }
    // The message of the last failure; empty after a successful parse.
    const std::string& getError() const { return errorText; }

    // While a handler runs: "<stream name>, line <n>", for messages about what
    // was just read. Empty outside a parse.
    std::string describePosition() const;

private:
    static void onStartElement(void* user, const char* name, const char** attributes);
    static void onEndElement(void* user, const char* name);
    static void onCharacterData(void* user, const char* text, int length);
    // Parses a document of `size` bytes that `fill` writes into expat's buffer.
    bool parseDocument(size_t size, const std::function<bool(char*, size_t)>& fill, const char* streamName);
    void fail(XML_Parser parser, const char* streamName);

    bool stopped = false;
    bool reportMissingFile = true;
    bool fileMissing = false;
    std::string errorText;

    // Only set while a parse runs (not copied).
    XML_Parser activeParser = nullptr;
    const char* activeStreamName = nullptr;
    CXMLAttributes* activeAttributes = nullptr;
};
