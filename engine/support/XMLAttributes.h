#pragma once
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Point.h"

class CXMLParser;

// The attributes of one element: names mapped to texts, kept sorted by name
// (byte-wise), each name at most once. A reader gets the set that the parser
// filled with the raw texts of a start tag (UTF-8); a writer fills its own set
// with the setters and prints it with the tag writers, so that every file the
// game writes lists the attributes of an element sorted by name.
//
// Getters never fail: a missing attribute gives the default. A text that is
// present but is not of the asked type is reported through logWarning with the
// file and line it came from, and reads as the C library would read it (atoi,
// atof, sscanf "%f"): garbage gives 0.
class CXMLAttributes {
public:
    using TEntry = std::pair<std::string, std::string>;

    CXMLAttributes() = default;
    // A copy outlives the parse it came from, so it does not say where it was read.
    CXMLAttributes(const CXMLAttributes& other);
    CXMLAttributes& operator=(const CXMLAttributes& other);

    // The converted text (utf8ToSingleByte), or the default when missing.
    std::string getString(const std::string& name, const std::string& defaultValue) const;
    // atoi of the text: "" and garbage give 0, "12abc" gives 12.
    int getInt(const char* name, int defaultValue) const;
    // atof of the text, in the "C" locale whatever the process locale is.
    float getFloat(const char* name, float defaultValue) const;
    // True for exactly "1", "yes", "YES", "Yes", "true", "TRUE", "True".
    bool getBool(const char* name, bool defaultValue) const;
    // "x y z"; missing or empty gives (0, 0, 0), numbers not given are 0.
    TPoint getPoint(const std::string& name) const;
    // "r g b [a]", 0..1 or whole numbers 0..255; missing or empty gives
    // (0, 0, 0, 1) or the given default.
    TColor getColor(const std::string& name) const;
    TColor getColor(const std::string& name, const TColor& defaultValue) const;

    bool hasAttribute(const std::string& name) const;
    // The raw text as read or set (not converted), or null when missing.
    const std::string* findText(const std::string& name) const;

    // Each setter adds the name or replaces its text.
    void setInt(const char* name, int value);
    void setBool(const char* name, bool value);
    // Six significant digits, no trailing zeros: 0.75, 10, 2.5.
    void setFloat(const char* name, float value);
    void setPoint(const char* name, const TPoint& value);
    // "%f %f %f %f": six decimals each.
    void setColor(const char* name, const TColor& value);
    void setString(const char* name, const std::string& text);

    // "<tag" and a line feed, the attribute lines, ">" and a line feed.
    std::ostream& writeOpenTag(std::ostream& stream, const std::string& tag) const;
    // "<tag" and a line feed, the attribute lines, a tab, "/>" and a line feed.
    std::ostream& writeEmptyTag(std::ostream& stream, const std::string& tag) const;
    // "</tag>" and a line feed; the set's attributes are not used.
    std::ostream& writeCloseTag(std::ostream& stream, const std::string& tag) const;
    // One line per attribute in name order: a tab, name="text" (escaped), a
    // line feed.
    std::ostream& writeAttributes(std::ostream& stream) const;

    using TIterator = std::vector<TEntry>::const_iterator;

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    TIterator begin() const { return entries.begin(); }
    TIterator end() const { return entries.begin() + static_cast<std::ptrdiff_t>(count); }
    void clear();

private:
    friend class CXMLParser;

    // Used by the parser: fill from expat's null-terminated name/value list,
    // reusing the storage of the previous element.
    void assignParsed(const char** pairs, const CXMLParser* source);
    void setText(const char* name, std::string text);
    TIterator find(std::string_view name) const;
    void reportBadText(const char* name, const std::string& text, const char* expected) const;

    // The first `count` entries, sorted by name. A handful of attributes per
    // element: a sorted vector is faster to fill and search than a tree, and the
    // parser refills the same strings element after element without
    // allocating. Entries past `count` are spare storage.
    std::vector<TEntry> entries;
    size_t count = 0;
    // The parser that filled the set, to say where a bad text came from.
    const CXMLParser* source = nullptr;
};
