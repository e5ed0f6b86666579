/*
 * Holds an element's attributes as text sorted by name and converts them to and from typed values.
 * The first count entries are the attributes; the parser may leave spare entries behind them,
 * whose strings serve the next element. Lookups are binary searches, so whatever fills the list
 * must restore the order before anything is read. Getters use the caller's default for an absent
 * attribute and report malformed text through one helper, which adds the parser's position while a
 * parser is attached.
 */
#include "engine/support/XMLAttributes.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "engine/support/NumberText.h"
#include "engine/support/XMLParser.h"
#include "engine/support/XMLText.h"

namespace {

// Shown in warnings: enough of a bad text to recognise it.
constexpr size_t kQuotedTextLimit = 64;
// A colour given in whole numbers above 1 is in 0..255 steps.
constexpr float kByteToUnit = 0.003921569f;
constexpr int kMaxColorComponents = 4;

// Reads up to `count` numbers separated by blanks, as sscanf("%f %f ...")
// would; returns how many were read.
int readNumbers(const std::string& text, float* out, int count, bool& cleanEnd)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    int read = 0;
    while (read < count) {
        double value = 0.0;
        const char* next = readNumber(p, end, value);
        // An unmoved pointer means that no number was found, which ends the loop before it could
        // repeat forever.
        if (next == p)
            break;
        out[read++] = static_cast<float>(value);
        p = next;
    }
    // Also false when numbers are left over: "1 2 3 4" read as three numbers stops before the 4.
    cleanEnd = onlyBlanksLeft(p, end);
    return read;
}

bool isTrueText(const std::string& text)
{
    // Only these spellings count; a mixed form such as "tRUE" is neither true nor false to
    // getBool, which reports it.
    static const char* const forms[] = {"1", "yes", "YES", "Yes", "true", "TRUE", "True"};
    return std::any_of(std::begin(forms), std::end(forms), [&](const char* form) { return text == form; });
}

bool isFalseText(const std::string& text)
{
    static const char* const forms[] = {"0", "no", "NO", "No", "false", "FALSE", "False"};
    return std::any_of(std::begin(forms), std::end(forms), [&](const char* form) { return text == form; });
}

std::string fixedText(float value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000"; // only for values beyond 1e57, which no colour holds
    return std::string(buffer, result.ptr);
}

bool isWholeNumber(float value)
{
    return value == std::trunc(value);
}

bool needsEscaping(const std::string& text)
{
    // Spares ordinary text the escaped copy. Control characters are included because an XML parser
    // turns a raw tab or line break in an attribute into a blank. The cast keeps bytes above 0x7F,
    // negative where char is signed, from passing for control characters.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '<' || c == '>' || c == '&' || static_cast<unsigned char>(c) < 0x20;
    });
}

} // namespace

// Copies the attributes in use and leaves the other object's spare entries behind.
CXMLAttributes::CXMLAttributes(const CXMLAttributes& other) : entries(other.begin(), other.end()), count(other.count)
{
}

CXMLAttributes& CXMLAttributes::operator=(const CXMLAttributes& other)
{
    // A vector may not be assigned from a range of its own elements, so self-assignment has to be
    // skipped.
    if (this != &other) {
        entries.assign(other.begin(), other.end());
        count = other.count;
        // The copy may outlive the parser, so it drops the pointer and its warnings carry no
        // position.
        source = nullptr;
    }
    return *this;
}

CXMLAttributes::TIterator CXMLAttributes::find(std::string_view name) const
{
    auto it = std::lower_bound(begin(), end(), name,
                               [](const TEntry& entry, std::string_view key) { return entry.first < key; });
    // The search stops at the first name not below the key, which may be a later name, so equality
    // is still to be checked.
    if (it != end() && it->first == name)
        return it;
    return end();
}

const std::string* CXMLAttributes::findText(const std::string& name) const
{
    auto it = find(name);
    return it == end() ? nullptr : &it->second;
}

bool CXMLAttributes::hasAttribute(const std::string& name) const
{
    return findText(name) != nullptr;
}

void CXMLAttributes::reportBadText(const char* name, const std::string& text, const char* expected) const
{
    std::string shown = text.substr(0, kQuotedTextLimit);
    if (shown.size() < text.size())
        shown += "...";
    // The parser is asked when the warning is made, so it must still exist while attributes it
    // filled are being read.
    std::string where = source ? source->describePosition() : std::string();
    logWarning("CXMLParser: attribute '%s' is \"%s\", not %s%s%s", name, shown.c_str(), expected,
               where.empty() ? "" : ", in ", where.c_str());
}

std::string CXMLAttributes::getString(const std::string& name, const std::string& defaultValue) const
{
    // The default is for an absent attribute only and is returned as given, whereas stored text is
    // converted from UTF-8.
    const std::string* text = findText(name);
    if (!text)
        return defaultValue;
    return utf8ToSingleByte(text->data(), static_cast<unsigned>(text->size()));
}

int CXMLAttributes::getInt(const char* name, int defaultValue) const
{
    auto it = find(name);
    if (it == end())
        return defaultValue;
    bool clean = false;
    int value = parseInt(it->second, clean);
    // Bad text is reported, yet the result remains what parseInt made of it, not the default.
    // Empty text is accepted without a warning.
    if (!clean && !it->second.empty())
        reportBadText(name, it->second, "an integer");
    return value;
}

float CXMLAttributes::getFloat(const char* name, float defaultValue) const
{
    auto it = find(name);
    if (it == end())
        return defaultValue;
    const std::string& text = it->second;
    double value = 0.0;
    const char* end = text.c_str() + text.size();
    const char* stop = readNumber(text.c_str(), end, value);
    if (stop == text.c_str())
        value = 0.0;
    // With "1.5x" the number 1.5 is returned and the rest reported; "x" gives 0 with a warning,
    // and empty text gives 0 without one.
    if ((stop == text.c_str() || !onlyBlanksLeft(stop, end)) && !text.empty())
        reportBadText(name, text, "a number");
    return static_cast<float>(value);
}

bool CXMLAttributes::getBool(const char* name, bool defaultValue) const
{
    auto it = find(name);
    if (it == end())
        return defaultValue;
    if (isTrueText(it->second))
        return true;
    // Empty text counts as false silently; an unknown word is false with a warning. Neither takes
    // the default.
    if (!isFalseText(it->second) && !it->second.empty())
        reportBadText(name, it->second, "a boolean");
    return false;
}

TPoint CXMLAttributes::getPoint(const std::string& name) const
{
    const std::string* text = findText(name);
    if (!text || text->empty())
        return TPoint();
    float components[3] = {0.0f, 0.0f, 0.0f};
    bool cleanEnd = false;
    // The call has to stand first because it sets cleanEnd. Text with too few numbers is still
    // used: "1 2" gives the point 1, 2, 0 after a warning.
    if (readNumbers(*text, components, 3, cleanEnd) < 3 || !cleanEnd)
        reportBadText(name.c_str(), *text, "a point \"x y z\"");
    return TPoint(components[0], components[1], components[2]);
}

TColor CXMLAttributes::getColor(const std::string& name) const
{
    return getColor(name, TColor(0.0f, 0.0f, 0.0f, 1.0f));
}

TColor CXMLAttributes::getColor(const std::string& name, const TColor& defaultValue) const
{
    const std::string* text = findText(name);
    if (!text || text->empty())
        return defaultValue;
    // Components not given are 0, alpha 1: three numbers make an opaque colour.
    float components[kMaxColorComponents] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool cleanEnd = false;
    int read = readNumbers(*text, components, kMaxColorComponents, cleanEnd);
    if (read < 3 || !cleanEnd)
        reportBadText(name.c_str(), *text, "a colour \"r g b [a]\"");
    // Only text without a single number falls back to the default; "0.5" is reported but still
    // gives red 0.5 with the other components as preset.
    if (read == 0)
        return defaultValue;
    // Only components that were read are tested and scaled, so the preset alpha of 1 stays opaque.
    // "255 128 0" becomes about 1, 0.502, 0, while "1 0 0" has nothing above 1 and "1.5 0 0" is
    // not whole, so both stay as they are. An alpha that is given is scaled too: opaque is then
    // 255.
    bool aboveOne = std::any_of(components, components + read, [](float c) { return c > 1.0f; });
    bool whole = std::all_of(components, components + read, isWholeNumber);
    if (aboveOne && whole)
        std::for_each(components, components + read, [](float& c) { c *= kByteToUnit; });
    return TColor(components[0], components[1], components[2], components[3]);
}

void CXMLAttributes::setText(const char* name, std::string text)
{
    // Stale names in the spare entries are not in order with the rest and would mislead the search
    // below, which runs to the end of the vector.
    entries.resize(count); // spare storage is only kept for the parser
    auto it = std::lower_bound(entries.begin(), entries.end(), std::string_view(name),
                               [](const TEntry& entry, std::string_view key) { return entry.first < key; });
    if (it != entries.end() && it->first == name) {
        it->second = std::move(text);
        return;
    }
    // Inserting at the position found keeps the names sorted and unique, as find needs.
    entries.emplace(it, name, std::move(text));
    ++count;
}

void CXMLAttributes::setInt(const char* name, int value)
{
    setText(name, std::to_string(value));
}

void CXMLAttributes::setBool(const char* name, bool value)
{
    setText(name, value ? "1" : "0");
}

void CXMLAttributes::setFloat(const char* name, float value)
{
    setText(name, floatToText(value));
}

void CXMLAttributes::setPoint(const char* name, const TPoint& value)
{
    setText(name, floatToText(value.x) + ' ' + floatToText(value.y) + ' ' + floatToText(value.z));
}

void CXMLAttributes::setColor(const char* name, const TColor& value)
{
    // Written as fractions with six decimals, separated by the blanks that readNumbers splits at.
    setText(name, fixedText(value.r) + ' ' + fixedText(value.g) + ' ' + fixedText(value.b) + ' ' +
                      fixedText(value.a));
}

void CXMLAttributes::setString(const char* name, const std::string& text)
{
    setText(name, text);
}

void CXMLAttributes::clear()
{
    // Gives up the spare entries as well, unlike assignParsed, which keeps them for reuse.
    entries.clear();
    count = 0;
    source = nullptr;
}

void CXMLAttributes::assignParsed(const char** pairs, const CXMLParser* parser)
{
    source = parser;
    count = 0;
    // The array alternates names and values and ends with a null pointer.
    for (const char** p = pairs; p[0] && p[1]; p += 2) {
        // Grows only when every existing entry is taken. After an element with eight attributes,
        // one with five overwrites the first five strings in place and leaves three entries as
        // spares.
        if (count == entries.size())
            entries.emplace_back();
        entries[count].first.assign(p[0]);
        entries[count].second.assign(p[1]);
        ++count;
    }
    // The game writes attributes sorted, so this rarely moves anything. expat
    // refuses a name given twice, so names are unique.
    auto byName = [](const TEntry& a, const TEntry& b) { return a.first < b.first; };
    // Both ranges end at count, since sorting the spares in would mix old attributes with the new.
    if (!std::is_sorted(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count), byName))
        std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count), byName);
}

std::ostream& CXMLAttributes::writeAttributes(std::ostream& stream) const
{
    for (const TEntry& entry : *this) {
        stream << '\t' << entry.first << "=\"";
        // Only values are checked; names and tags are written as they stand and must already be
        // valid XML names.
        if (needsEscaping(entry.second))
            stream << escapeXMLText(entry.second);
        else
            stream << entry.second;
        stream << "\"\n";
    }
    return stream;
}

std::ostream& CXMLAttributes::writeOpenTag(std::ostream& stream, const std::string& tag) const
{
    stream << '<' << tag << '\n';
    writeAttributes(stream);
    return stream << ">\n";
}

std::ostream& CXMLAttributes::writeEmptyTag(std::ostream& stream, const std::string& tag) const
{
    stream << '<' << tag << '\n';
    writeAttributes(stream);
    // Closes the element within its own tag, so no writeCloseTag may follow; after writeOpenTag
    // one must.
    return stream << "\t/>\n";
}

std::ostream& CXMLAttributes::writeCloseTag(std::ostream& stream, const std::string& tag) const
{
    return stream << "</" << tag << ">\n";
}
