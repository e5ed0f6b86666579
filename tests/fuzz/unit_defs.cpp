// Feeds arbitrary bytes to the unit definition reader, with the props the
// definitions' weapon sets are checked against, then writes every definition
// it accepted and reads the written line back.
#include <sstream>
#include <vector>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "engine/support/XMLParser.h"
#include "game/army/CoreUnit.h"
#include "game/items/PropManager.h"

namespace {

// Props file elements go to the props, unit_def elements become cores.
class CTemplatesReader : public CXMLParser {
public:
    void startElement(const std::string& name, const CXMLAttributes& attributes) override
    {
        if (name != "unit_def") {
            props.startElement(name, attributes);
            return;
        }
        CCoreUnit core;
        if (core.readDefinition(attributes, &props))
            cores.push_back(core);
    }

    CPropManager props;
    std::vector<CCoreUnit> cores;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CTemplatesReader reader;
    std::istringstream document(std::string(reinterpret_cast<const char*>(data), size));
    reader.parse(document, "units");
    std::ostringstream written;
    written << "<units>";
    for (const CCoreUnit& core : reader.cores) {
        core.write(written);
        core.getWeaponSetNames(CCoreUnit::SHORT_WEAPON_SET);
        core.makeUnitStats();
    }
    written << "</units>";
    CTemplatesReader again;
    std::istringstream back(written.str());
    again.parse(back, "written");
    return 0;
}
