#pragma once
#include <initializer_list>

class CXMLAttributes;

// The first of the named attributes whose text is present but is not a whole
// number (ints) or a number (floats); null when all read cleanly. Readers that
// skip an element with a bad number ask this before they read it.
const char* findBadInt(const CXMLAttributes& attributes, std::initializer_list<const char*> names);
const char* findBadFloat(const CXMLAttributes& attributes, std::initializer_list<const char*> names);
