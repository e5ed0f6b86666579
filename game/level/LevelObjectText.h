#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"

// Text forms shared by the level-object sections of logic.xml (waypoints,
// volumes): colours as unsigned decimal numbers, attributes as
// ` name="value"`. Texts are escaped, so that a name holding a quote or an
// ampersand cannot break the file; plain names are written as they are.

// The low 32 bits of the decimal number, so that colours above 0x7FFFFFFF
// written unsigned read back unchanged; the default when absent or not a
// number.
inline uint32_t readColourAttribute(const CXMLAttributes& attributes, const char* name, uint32_t defaultValue)
{
    const std::string* text = attributes.findText(name);
    if (!text || text->empty())
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str() || *end != '\0')
        return defaultValue;
    return uint32_t(uint64_t(value));
}

template <typename T>
void writeLevelObjectAttribute(std::ostream& stream, const char* name, const T& value)
{
    stream << ' ' << name << "=\"" << value << '"';
}

inline void writeLevelObjectAttribute(std::ostream& stream, const char* name, const std::string& value)
{
    stream << ' ' << name << "=\"" << escapeXMLText(value) << '"';
}
