#include "game/army/NumberAttributes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine/support/XMLAttributes.h"

namespace {

bool isWhole(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && value >= -2147483647L - 1 && value <= 2147483647L;
}

bool isNumber(const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

template <class TTest>
const char* findBad(const CXMLAttributes& attributes, std::initializer_list<const char*> names, TTest test)
{
    for (const char* name : names) {
        const std::string* text = attributes.findText(name);
        if (text && !test(*text))
            return name;
    }
    return nullptr;
}

} // namespace

const char* findBadInt(const CXMLAttributes& attributes, std::initializer_list<const char*> names)
{
    return findBad(attributes, names, isWhole);
}

const char* findBadFloat(const CXMLAttributes& attributes, std::initializer_list<const char*> names)
{
    return findBad(attributes, names, isNumber);
}
