/*
 * Converts between one member field and one attribute text for the rows of an attribute table.
 * CFieldRow calls these two names with its field, and the field's type alone picks the overload,
 * so a new field type needs a matching pair here.
 */
#include "engine/support/XMLClass.h"

// CEnumRow also reads through this overload, then casts. The default covers only a missing
// attribute: with default 5, a text of "abc" still gives 0.
void readAttribute(const CXMLAttributes& attributes, const char* name, int& field, int defaultValue)
{
    field = attributes.getInt(name, defaultValue);
}

void readAttribute(const CXMLAttributes& attributes, const char* name, float& field, float defaultValue)
{
    field = attributes.getFloat(name, defaultValue);
}

void readAttribute(const CXMLAttributes& attributes, const char* name, bool& field, bool defaultValue)
{
    field = attributes.getBool(name, defaultValue);
}

void readAttribute(const CXMLAttributes& attributes, const char* name, std::string& field,
                   const std::string& defaultValue)
{
    field = attributes.getString(name, defaultValue);
}

void readAttribute(const CXMLAttributes& attributes, const char* name, TPoint& field, const TPoint& defaultValue)
{
    // An empty text reads as (0, 0, 0), like the getter; only a missing one
    // takes the row's default.
    field = attributes.hasAttribute(name) ? attributes.getPoint(name) : defaultValue;
}

void writeAttribute(CXMLAttributes& attributes, const char* name, int value)
{
    attributes.setInt(name, value);
}

// Keeps six significant digits, so 0.1234567 reads back as 0.123457.
void writeAttribute(CXMLAttributes& attributes, const char* name, float value)
{
    attributes.setFloat(name, value);
}

// A string literal passed as the value would land here, since pointer to bool outranks the
// conversion to std::string.
void writeAttribute(CXMLAttributes& attributes, const char* name, bool value)
{
    attributes.setBool(name, value);
}

void writeAttribute(CXMLAttributes& attributes, const char* name, const std::string& value)
{
    attributes.setString(name, value);
}

void writeAttribute(CXMLAttributes& attributes, const char* name, const TPoint& value)
{
    attributes.setPoint(name, value);
}
