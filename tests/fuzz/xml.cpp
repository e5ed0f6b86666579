// Feeds arbitrary bytes to the XML reader. Every element's attributes go
// through every typed getter; each attribute's text is then written back with
// the game's own writer and read again, which must give the same text: what
// the game writes it can always read.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/support/Log.h"
#include "engine/support/XMLParser.h"

namespace {

int ignoreWarning(const char*, int)
{
    return 0;
}

// What survives a write and a read: control bytes other than tab, line feed
// and carriage return cannot be written, and DEL is dropped when read.
std::string readableFormOf(const std::string& text)
{
    std::string result;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7F) || c == '\t' || c == '\n' || c == '\r')
            result += c;
    }
    return result;
}

class CValueReader : public CXMLParser {
public:
    std::string value;
    void startElement(const std::string&, const CXMLAttributes& attributes) override
    {
        value = attributes.getString("v", "missing");
    }
};

void checkWriteAndReadBack(const std::string& text)
{
    CXMLAttributes written;
    written.setString("v", text);
    std::ostringstream document;
    document << getXMLHeader();
    written.writeEmptyTag(document, "e");
    std::istringstream stream(document.str());
    CValueReader reader;
    if (!reader.parse(stream, "written") || reader.value != readableFormOf(text))
        abort();
}

class CEveryGetter : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        readAll(attributes, "missing attribute");
        for (const auto& entry : attributes) {
            readAll(attributes, entry.first.c_str());
            checkWriteAndReadBack(attributes.getString(entry.first, ""));
        }
        if (name == "stop")
            stop();
    }
    void characterData(const std::string& text) override { textBytes += text.size(); }

private:
    static void readAll(const CXMLAttributes& attributes, const char* name)
    {
        attributes.getString(name, "");
        attributes.getInt(name, -1);
        attributes.getFloat(name, 0.5f);
        attributes.getBool(name, true);
        attributes.getPoint(name);
        attributes.getColor(name);
        attributes.getColor(name, TColor(0.1f, 0.2f, 0.3f, 0.4f));
    }
    size_t textBytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreWarning, 0);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    CEveryGetter parser;
    parser.parse(stream, "fuzz");
    return 0;
}
