// Feeds arbitrary bytes to the reader of a unit's "destination" elements (a
// saved game's and a server's unit status hold them). Every record it
// accepts is written and read back, and must write the same text again.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLParser.h"
#include "game/orders/Destination.h"

namespace {

std::string written(const TDestination& destination)
{
    std::ostringstream stream;
    destination.writeXML(stream, 0);
    return stream.str();
}

class CDestinationReader : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name != "destination")
            return;
        TDestination destination;
        if (!destination.readXML(attributes))
            return;
        last = written(destination);
        ++accepted;
    }
    std::string last;
    int accepted = 0;
};

void checkReadsBack(const std::string& text)
{
    CDestinationReader again;
    std::istringstream stream(text);
    if (!again.parse(stream, "fuzz") || again.accepted != 1 || again.last != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CDestinationReader reader;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    reader.parse(input, "fuzz");
    if (reader.accepted > 0)
        checkReadsBack(reader.last);
    return 0;
}
