/*
 * Swaps or inserts one element of a logic file purely as text, leaving the rest byte for byte.
 */
#include "LogicSection.h"

#include <fstream>
#include <sstream>

std::string withLogicSection(const std::string& path, const std::string& element, const std::string& section)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string logic = whole.str();
    const size_t begin = logic.find("<" + element + ">");
    if (begin != std::string::npos) {
        const std::string closing = "</" + element + ">\n";
        logic.replace(begin, logic.find(closing, begin) + closing.size() - begin, section);
        return logic;
    }
    const size_t end = logic.rfind("</logic>");
    // An unopenable file reads as empty text and also ends here, so placeDemoItems writes nothing.
    if (end == std::string::npos)
        return {};
    logic.insert(end, section);
    return logic;
}
